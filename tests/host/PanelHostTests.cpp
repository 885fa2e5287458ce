// The panel window on a real X server: monitors, the closed strip's place, the navigation-key filter on real
// key events, and handing the keyboard back under a real window manager.
#include <gtest/gtest.h>

#include "ui/HighlightAnimator.h"
#include "app/AppSettings.h"
#include "app/FocusController.h"
#include "app/ShortcutMonitor.h"
#include "app/desktop/DesktopServices.h"
#include "app/desktop/PanelWindow.h"
#include "platform/base/Clock.h"
#include "platform/base/MainQueue.h"
#include "platform/host/Application.h"
#include "platform/host/Screens.h"
#include "platform/keys/KeyTable.h"
#include "platform/workspace/ActiveWindow.h"
#include "support/TestApplication.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
// After gtest: Xlib's None and Bool macros would break its headers.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace lumetto;

namespace {

using lumetto::testing::application;

bool pumpUntil(const std::function<bool()>& done, double seconds = 3) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void pumpFor(double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    pumpUntil([&] { return std::chrono::steady_clock::now() > until; }, seconds + 1);
}

// Another client of the display: reads window geometry as the server has it and types through XTest.
class Observer {
public:
    Observer() : display_(XOpenDisplay(nullptr)) {}
    ~Observer() {
        if (display_) XCloseDisplay(display_);
    }
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    // The window's rectangle in root coordinates, or an empty one when it is not viewable.
    Rect onScreen(workspace::WindowId id) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, id, &attributes) || attributes.map_state != IsViewable) return {};
        int x = 0, y = 0;
        ::Window child;
        XTranslateCoordinates(display_, id, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return Rect(x, y, attributes.width, attributes.height);
    }
    void key(keys::KeyCode code, bool down) {
        XTestFakeKeyEvent(display_, *keys::toX11Keycode(code), down ? True : False, CurrentTime);
        XSync(display_, False);
    }
    bool hasWindowManager() { return XGetSelectionOwner(display_, XInternAtom(display_, "WM_S0", False)) != None; }
    // Whether the window manager lists the window among those it manages.
    bool isManaged(workspace::WindowId id) {
        const auto clients = rootWindows("_NET_CLIENT_LIST", 4096);
        return std::find(clients.begin(), clients.end(), id) != clients.end();
    }
    // The manager has finished starting once it names its check window on the root.
    bool windowManagerReady() { return hasWindowManager() && rootWindows("_NET_SUPPORTING_WM_CHECK", 1).size() == 1; }

private:
    // A window-list property of the root window; empty when it is not set.
    std::vector<unsigned long> rootWindows(const char* name, long most) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> windows;
        if (XGetWindowProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, name, False), 0, most,
                               False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            type == XA_WINDOW && format == 32) {
            auto* values = reinterpret_cast<unsigned long*>(data);
            windows.assign(values, values + count);
        }
        if (data) XFree(data);
        return windows;
    }

    Display* display_;
};

// The host view's side, as the panel window and the focus controller see it.
class CountingView final : public View {
public:
    bool acceptsFirstResponder() const override { return true; }
    bool keyDown(const KeyEvent&) override {
        ++keyDowns;
        return true;
    }
    int keyDowns = 0;
};

class HostContent final : public PanelContent {
public:
    View& contentView() override { return view; }
    double notchWidth() const override { return notchWidth_; }
    double notchHeight() const override { return notchHeight_; }
    void setNotchSize(double width, double height) override {
        notchWidth_ = width;
        notchHeight_ = height;
    }
    bool focused() const override { return focused_; }
    void setFocused(bool focused) override { focused_ = focused; }
    double contentWidth() const override { return 520; }
    double contentHeight() const override { return 300; }
    bool showsNavigationPage() const override { return true; }
    void layoutChrome(double) override {}
    void applySettings() override {}
    void wake() override {}
    void releaseAllKeys() override {}
    void pauseAllAndSave() override {}
    void dismissCelebration() override {}
    void stopShortcutRecording() override {}
    void focusEmbeddedPage() override {}

    CountingView view;
    double notchWidth_ = 0, notchHeight_ = 0;
    bool focused_ = false;
};

class PanelHostTest : public ::testing::Test {
protected:
    // On a fresh machine the manager's first start builds its caches; waiting costs nothing once it is up.
    std::unique_ptr<lumetto::testing::ChildProcess> startWindowManager() {
        if (observer.hasWindowManager()) {
            ADD_FAILURE() << "another window manager runs on this display";
            return nullptr;
        }
        auto openbox = std::make_unique<lumetto::testing::ChildProcess>(
            "/usr/bin/openbox", std::vector<std::string>{"--sm-disable"}, std::map<std::string, std::string>{});
        if (!pumpUntil([&] { return observer.windowManagerReady(); }, 30)) {
            ADD_FAILURE() << "openbox did not finish starting";
            return nullptr;
        }
        // The strip was mapped before the manager started, which takes it over only after announcing itself;
        // until then it ignores what the strip asks. The strip is off the screen in Quiet Mode.
        if (window->isVisible() && !pumpUntil([&] { return observer.isManaged(window->windowId()); }, 30)) {
            ADD_FAILURE() << "openbox did not take over the strip";
            return nullptr;
        }
        pumpFor(0.2);
        return openbox;
    }

    void SetUp() override {
        application();
        Clock::setShared(&clock);
        MainQueue::setShared(&queue);
        setReduceMotionQuery([] { return true; });
        window = std::make_unique<PanelWindow>(content, Rect(0, 0, 288, 32));
        window->onResignKey = [this] { ++resigned; };
        controller = std::make_unique<FocusController>(desktopPanelDesktop(), &settings);
        controller->setWindow(window.get());
        window->onBecomeKey = [this] { controller->windowBecameKey(); };
        controller->captureAnchor();
        controller->setView(&content);
        controller->attach();
        controller->reposition();
    }
    void TearDown() override {
        controller.reset();
        window.reset();
        pumpFor(0.05);
        setReduceMotionQuery({});
        MainQueue::setShared(nullptr);
        Clock::setShared(nullptr);
    }

    ManualClock clock;
    ManualQueue queue{clock};
    TempDir dir;
    Defaults defaults{dir.path() / "defaults.json"};
    AppSettings settings{defaults};
    HostContent content;
    std::unique_ptr<PanelWindow> window;
    std::unique_ptr<FocusController> controller;
    Observer observer;
    int resigned = 0;
};

}  // namespace

TEST(Screens, XvfbShowsOneExternalMonitorAtTheOrigin) {
    application();
    auto screens = currentScreens();
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(screens[0].frame.origin, (Point{0, 0}));
    EXPECT_GT(screens[0].frame.width(), 0);
    EXPECT_FALSE(screens[0].isBuiltIn) << screens[0].connector;
    EXPECT_EQ(screens[0].scaleFactor, 1);
    EXPECT_EQ(notchSize(screens[0]), (NotchSize{32, 200}));
}

TEST_F(PanelHostTest, ClosedStripIsCentredAtTheTopOfTheScreen) {
    double screenWidth = currentScreens().at(0).frame.width();
    Rect expected((screenWidth - 288) / 2, 0, 288, 32);
    EXPECT_EQ(window->frame(), expected);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(pumpUntil([&] { return observer.onScreen(window->windowId()) == expected; }))
        << observer.onScreen(window->windowId()).x() << " " << observer.onScreen(window->windowId()).width();
    if (screenWidth == 1920) {
        EXPECT_EQ(expected.x(), 816);
    }

    controller->open();
    Rect open((screenWidth - 520) / 2, 0, 520, 332);
    EXPECT_EQ(window->frame(), open);
    EXPECT_TRUE(pumpUntil([&] { return observer.onScreen(window->windowId()) == open; }));
    controller->close();
    EXPECT_TRUE(pumpUntil([&] { return observer.onScreen(window->windowId()) == expected; }));

    settings.setQuietMode(true);
    controller->applyFrame();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(pumpUntil([&] { return observer.onScreen(window->windowId()).isEmpty(); }));
}

TEST_F(PanelHostTest, HeldArrowOnTheMenuActsOnce) {
    controller->open();
    ASSERT_TRUE(pumpUntil([&] { return window->hostWindow().isKeyWindow(); }));
    // The second press without a release is what the server sends for a held key.
    observer.key(keys::down, true);
    observer.key(keys::down, true);
    observer.key(keys::down, true);
    observer.key(keys::down, false);
    observer.key(keys::down, true);
    observer.key(keys::down, false);
    EXPECT_TRUE(pumpUntil([&] { return content.view.keyDowns == 2; }));
    pumpFor(0.1);
    EXPECT_EQ(content.view.keyDowns, 2);
    EXPECT_TRUE(window->keyFilter().pressedNavigationKeys().empty());
}

TEST_F(PanelHostTest, UnderAWindowManagerTheKeyboardGoesBackToTheWindowThatHadIt) {
    auto openbox = startWindowManager();
    ASSERT_TRUE(openbox);

    HostWindow editor(Size{300, 200});
    editor.setTitle("editor");
    editor.setFrame(Rect(100, 300, 300, 200));
    editor.present();
    // Until it has its keyboard the editor's own map handling may still present it again, taking the focus back
    // from a panel opened meanwhile.
    ASSERT_TRUE(pumpUntil(
        [&] { return workspace::activeWindow() == editor.xid() && editor.xid() != 0 && editor.isKeyWindow(); }, 10))
        << "the editor never became the active window";
    pumpFor(0.2);

    controller->open();
    EXPECT_EQ(controller->previousWindow(), editor.xid());
    EXPECT_TRUE(pumpUntil([&] { return workspace::activeWindow() == window->windowId(); }, 10))
        << "the open panel never became the active window";
    EXPECT_TRUE(pumpUntil([&] { return window->hostWindow().isKeyWindow(); }, 10)) << "the panel has no keyboard";

    controller->close();
    EXPECT_TRUE(pumpUntil([&] { return workspace::activeWindow() == editor.xid(); }, 10))
        << "the keyboard did not go back to the editor";
    EXPECT_TRUE(pumpUntil([&] { return resigned > 0; }, 10)) << "the panel never heard it lost the keyboard";
    // The window manager keeps the closed strip where it was put.
    double screenWidth = currentScreens().at(0).frame.width();
    Rect strip((screenWidth - 288) / 2, 0, 288, 32);
    EXPECT_TRUE(pumpUntil([&] { return observer.onScreen(window->windowId()) == strip; }, 10))
        << observer.onScreen(window->windowId()).x() << "," << observer.onScreen(window->windowId()).y() << " "
        << observer.onScreen(window->windowId()).width() << "x" << observer.onScreen(window->windowId()).height();

    openbox->signal(SIGTERM);
    openbox->waitForExit(5);
}

// With no window to hand the keyboard back to, the closed strip lets go of it, and the window manager's
// fallback does not give it back to the strip.
TEST_F(PanelHostTest, UnderAWindowManagerClosingWithNoWindowToGoBackToLetsGoOfTheKeyboard) {
    auto openbox = startWindowManager();
    ASSERT_TRUE(openbox);

    for (int round = 0; round < 2; ++round) {
        controller->open();
        ASSERT_TRUE(pumpUntil([&] { return window->hostWindow().isKeyWindow(); }, 10)) << "round " << round;
        controller->close();
        EXPECT_TRUE(pumpUntil([&] { return !window->hostWindow().isKeyWindow(); }, 10)) << "round " << round;
        pumpFor(0.3);
        EXPECT_FALSE(window->hostWindow().isKeyWindow()) << "the keyboard came back to the closed strip";
        EXPECT_NE(workspace::activeWindow(), window->windowId()) << "round " << round;
    }

    openbox->signal(SIGTERM);
    openbox->waitForExit(5);
}

// A window manager that is slow with an opening's activation request can carry it out after the panel closed
// (under load it still holds the request when the close arrives): the closed strip gives the keyboard back.
TEST_F(PanelHostTest, UnderAWindowManagerALateActivationDoesNotLeaveTheKeyboardOnTheClosedStrip) {
    auto openbox = startWindowManager();
    ASSERT_TRUE(openbox);

    for (int round = 0; round < 3; ++round) {
        controller->open();
        ASSERT_TRUE(pumpUntil([&] { return window->hostWindow().isKeyWindow(); }, 10)) << "round " << round;
        // Queued before the close's own requests, so the manager still sees a strip that takes the keyboard.
        ASSERT_TRUE(workspace::activateWindow(window->windowId()));
        controller->close();
        pumpFor(0.5);
        EXPECT_FALSE(window->hostWindow().isKeyWindow()) << "round " << round;
        EXPECT_NE(workspace::activeWindow(), window->windowId()) << "round " << round;
    }

    openbox->signal(SIGTERM);
    openbox->waitForExit(5);
}

// Quiet Mode takes the closed strip off the screen; every opening still takes the keyboard, with a window
// manager and without one.
TEST_F(PanelHostTest, InQuietModeEveryOpeningTakesTheKeyboard) {
    settings.setQuietMode(true);
    controller->applyFrame();
    for (bool withWindowManager : {false, true}) {
        std::unique_ptr<lumetto::testing::ChildProcess> openbox;
        std::unique_ptr<HostWindow> editor;
        if (withWindowManager) {
            openbox = startWindowManager();
            ASSERT_TRUE(openbox);
            editor = std::make_unique<HostWindow>(Size{300, 200});
            editor->setTitle("editor");
            editor->setFrame(Rect(100, 300, 300, 200));
            editor->present();
            // As a pager asks: the panel's earlier openings make the window manager refuse a plain request.
            ASSERT_TRUE(pumpUntil(
                [&] {
                    if (editor->xid() != 0) workspace::activateWindow(editor->xid());
                    pumpFor(0.05);
                    return workspace::activeWindow() == editor->xid() && editor->xid() != 0;
                },
                5));
        }
        const char* where = withWindowManager ? "with a window manager" : "without a window manager";
        for (int opening = 1; opening <= 3; ++opening) {
            controller->open();
            EXPECT_TRUE(pumpUntil([&] { return window->hostWindow().isKeyWindow(); }, 5))
                << "opening " << opening << " " << where << " has no keyboard";
            controller->close();
            EXPECT_FALSE(window->isVisible());
            if (editor) {
                EXPECT_TRUE(pumpUntil([&] { return workspace::activeWindow() == editor->xid(); }, 5))
                    << "closing " << opening << " " << where;
            }
            pumpFor(0.2);
        }
        editor.reset();
        if (openbox) {
            openbox->signal(SIGTERM);
            openbox->waitForExit(5);
        }
    }
}

// Where the desktop shows no raw keys, a double tap of Alt typed into the open panel still opens: the window's
// own key events feed the monitor's detector.
TEST_F(PanelHostTest, ADoubleTapTypedIntoThePanelReachesTheShortcutMonitor) {
    ShortcutMonitor monitor{[] { return std::unique_ptr<hotkey::HotKeyService>(); }};
    int opened = 0;
    monitor.onOpen = [&] { ++opened; };
    monitor.start(OpenShortcut::defaultShortcut());
    ASSERT_FALSE(monitor.observesAllKeys());
    window->onKeyEvent = [&](const KeyEvent& event) { monitor.handleWindowKey(event); };
    controller->open();
    ASSERT_TRUE(pumpUntil([&] { return window->hostWindow().isKeyWindow(); }, 5));
    for (int tap = 0; tap < 2; ++tap) {
        observer.key(keys::option, true);
        pumpFor(0.03);
        observer.key(keys::option, false);
        pumpFor(0.06);
    }
    EXPECT_TRUE(pumpUntil([&] {
        queue.drain();
        return opened == 1;
    })) << "the double tap in the panel did not reach the monitor";
    window->onKeyEvent = nullptr;
}
