#include "platform/host/GLibMainQueue.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include "platform/base/Guarded.h"

namespace lumetto {

struct GLibMainQueue::State {
    std::mutex mutex;
    TaskId nextId = 1;
    // Sources attached and not yet dispatched or cancelled; each entry holds a reference.
    std::map<TaskId, GSource*> sources;
};

namespace {

struct Pending {
    std::weak_ptr<GLibMainQueue::State> state;
    MainQueue::TaskId id;
    MainQueue::Task task;
    // The timer a sleep-counting task waits on; closed with the source.
    int timerFd = -1;
};

gboolean runPending(gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    if (auto state = pending->state.lock()) {
        GSource* source = nullptr;
        {
            std::lock_guard lock(state->mutex);
            auto found = state->sources.find(pending->id);
            if (found == state->sources.end()) return G_SOURCE_REMOVE;  // cancelled while waiting to run
            source = found->second;
            state->sources.erase(found);
        }
        g_source_unref(source);
    } else {
        return G_SOURCE_REMOVE;
    }
    // Moved out first: the task may post or cancel other tasks, and the source frees `pending` after return.
    MainQueue::Task task = std::move(pending->task);
    guarded("main queue task", task);
    return G_SOURCE_REMOVE;
}

gboolean runPendingOnTimer(gint, GIOCondition, gpointer data) { return runPending(data); }

void freePending(gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    if (pending->timerFd >= 0) ::close(pending->timerFd);
    delete pending;
}

// Hands the source its task and attaches it to the main context; the queue keeps the source's reference.
MainQueue::TaskId attach(const std::shared_ptr<GLibMainQueue::State>& state, GSource* source, MainQueue::Task task,
                         int timerFd) {
    std::lock_guard lock(state->mutex);
    MainQueue::TaskId id = state->nextId++;
    auto* pending = new Pending{state, id, std::move(task), timerFd};
    if (timerFd >= 0) {
        g_source_set_callback(source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(runPendingOnTimer)),
                              pending, freePending);
    } else {
        g_source_set_callback(source, runPending, pending, freePending);
    }
    state->sources.emplace(id, source);  // keeps the reference g_*_source_new gave
    g_source_attach(source, g_main_context_default());
    return id;
}

}  // namespace

GLibMainQueue::GLibMainQueue() : state_(std::make_shared<State>()) {}

GLibMainQueue::~GLibMainQueue() {
    std::map<TaskId, GSource*> left;
    {
        std::lock_guard lock(state_->mutex);
        left.swap(state_->sources);
    }
    for (auto& [id, source] : left) {
        g_source_destroy(source);
        g_source_unref(source);
    }
}

MainQueue::TaskId GLibMainQueue::post(Task task) { return postAfter(0, std::move(task)); }

MainQueue::TaskId GLibMainQueue::postAfter(double seconds, Task task) {
    GSource* source;
    if (seconds > 0) {
        // Rounded up so a task never runs before its delay; capped where GLib's millisecond count ends, which
        // is also where an endless delay waits.
        double ms = std::ceil(seconds * 1000.0);
        source = g_timeout_source_new(
            static_cast<guint>(std::min(ms, static_cast<double>(std::numeric_limits<guint>::max()))));
    } else {
        // Ahead of redraws and frame ticks: a posted task runs before the next frame shows its effect.
        source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
    }
    return attach(state_, source, std::move(task), -1);
}

MainQueue::TaskId GLibMainQueue::postAfterCountingSleep(double seconds, Task task) {
    if (!(seconds > 0)) return post(std::move(task));
    const int fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) return postAfter(seconds, std::move(task));
    // Capped as postAfter caps it: far beyond any wait the program asks for.
    const double capped = std::min(seconds, 4.0e6);
    itimerspec due{};
    due.it_value.tv_sec = static_cast<time_t>(capped);
    due.it_value.tv_nsec = static_cast<long>((capped - static_cast<double>(due.it_value.tv_sec)) * 1e9);
    if (due.it_value.tv_sec == 0 && due.it_value.tv_nsec == 0) due.it_value.tv_nsec = 1;
    if (::timerfd_settime(fd, 0, &due, nullptr) != 0) {
        ::close(fd);
        return postAfter(seconds, std::move(task));
    }
    return attach(state_, g_unix_fd_source_new(fd, G_IO_IN), std::move(task), fd);
}

void GLibMainQueue::cancel(TaskId id) {
    GSource* source = nullptr;
    {
        std::lock_guard lock(state_->mutex);
        auto found = state_->sources.find(id);
        if (found == state_->sources.end()) return;
        source = found->second;
        state_->sources.erase(found);
    }
    g_source_destroy(source);
    g_source_unref(source);
}

std::size_t GLibMainQueue::pendingCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->sources.size();
}

}  // namespace lumetto
