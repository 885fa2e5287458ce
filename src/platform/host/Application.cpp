/*
 * Ties the toolkit's start, a GLib main loop and two Unix signals together through one Impl. A
 * signal travels from its GLib source to onSignal, then to the owner's callback or to quit(). The
 * quitting flag is kept beside the loop because GLib forgets a quit made before the loop runs.
 */
#include "platform/host/Application.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace lumetto {

struct Application::Impl {
    Application* owner = nullptr;
    GMainLoop* loop = nullptr;
    bool quitting = false;
    guint termSource = 0;
    guint intSource = 0;

    static gboolean onSignal(gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        if (impl->owner->onTerminationSignal) {
            impl->owner->onTerminationSignal();
        } else {
            impl->owner->quit();
        }
        return G_SOURCE_CONTINUE;  // a second signal while shutting down must not kill the save
    }
};

Application::Application(int& argc, char**& argv) : impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
    // GDK reads GDK_GL during its start, so this must precede gtk_init_check.
    prepareEnvironment();
    g_set_prgname("lumetto");
    gdk_set_allowed_backends("x11");
    // Throwing here skips the destructor, so the loop and signal sources are created only
    // afterwards.
    if (!gtk_init_check(&argc, &argv)) throw std::runtime_error("Cannot open the X display");
    impl_->loop = g_main_loop_new(nullptr, FALSE);
    // GLib dispatches these from the loop, not inside the signal handler, so the callback may
    // allocate and lock.
    impl_->termSource = g_unix_signal_add(SIGTERM, &Impl::onSignal, impl_.get());
    impl_->intSource = g_unix_signal_add(SIGINT, &Impl::onSignal, impl_.get());
}

void Application::prepareEnvironment() {
    // Written only when it differs, so that the constructor's call, once threads run, writes nothing.
    const char* gl = std::getenv("GDK_GL");
    if (!gl || std::string_view(gl) != "disable") ::setenv("GDK_GL", "disable", 1);
}

Application::~Application() {
    // The sources hold a raw Impl pointer and must go before it is freed.
    if (impl_->termSource) g_source_remove(impl_->termSource);
    if (impl_->intSource) g_source_remove(impl_->intSource);
    g_main_loop_unref(impl_->loop);
}

void Application::run() {
    if (impl_->quitting) return;
    g_main_loop_run(impl_->loop);
}

void Application::quit() {
    impl_->quitting = true;
    g_main_loop_quit(impl_->loop);
}

bool Application::isQuitting() const { return impl_->quitting; }

bool Application::setIcon(const std::filesystem::path& file) {
    GError* error = nullptr;
    bool loaded = gtk_window_set_default_icon_from_file(file.c_str(), &error);
    if (error) g_error_free(error);
    return loaded;
}

}  // namespace lumetto
