// The global shortcut against a real X server: the hot key grab, a key taken by another client, raw modifier
// taps typed through XTest, and key names from the server's keyboard layout.
#include <gtest/gtest.h>

#include "platform/keys/OpenShortcut.h"
#include "app/ShortcutMonitor.h"
#include "app/desktop/DesktopServices.h"
#include "platform/base/Clock.h"
#include "platform/base/MainQueue.h"
#include "platform/host/Application.h"
#include "platform/hotkey/HotKeyService.h"
#include "platform/hotkey/KeyLayout.h"
#include "platform/keys/KeyTable.h"
#include "support/TestApplication.h"
// After gtest: Xlib's None and Bool macros would break its headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <glib.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace lumetto;

namespace {

using lumetto::testing::application;

// A second client of the display: types through XTest and can hold grabs of its own.
class OtherClient {
public:
    OtherClient() : display_(XOpenDisplay(nullptr)) {}
    ~OtherClient() {
        if (display_) XCloseDisplay(display_);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool isOpen() const { return display_ != nullptr; }

    void key(keys::KeyCode code, bool down) {
        auto hardware = keys::toX11Keycode(code);
        ASSERT_TRUE(hardware);
        XTestFakeKeyEvent(display_, *hardware, down ? True : False, CurrentTime);
        XSync(display_, False);
    }
    void tap(keys::KeyCode code) {
        key(code, true);
        key(code, false);
    }
    void chord(std::initializer_list<keys::KeyCode> codes) {
        for (auto code : codes) key(code, true);
        for (auto it = std::rbegin(codes); it != std::rend(codes); ++it) key(*it, false);
    }

    // The X error code of grabbing the key with these X modifier bits; 0 when granted.
    int grab(keys::KeyCode code, unsigned mods) {
        errorCode() = 0;
        XSync(display_, False);
        auto previous = XSetErrorHandler([](Display*, XErrorEvent* event) {
            errorCode() = event->error_code;
            return 0;
        });
        XGrabKey(display_, static_cast<int>(*keys::toX11Keycode(code)), mods, DefaultRootWindow(display_), False,
                 GrabModeAsync, GrabModeAsync);
        XSync(display_, False);
        XSetErrorHandler(previous);
        return errorCode();
    }

private:
    static int& errorCode() {
        static int code = 0;
        return code;
    }
    Display* display_;
};

// Runs the main loop until the condition holds or two seconds pass.
bool pumpUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Lets events already on their way arrive, for checks that something did not happen.
void pumpBriefly() {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    pumpUntil([&] { return std::chrono::steady_clock::now() > until; });
}

class HotKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(other.isOpen());
        service = hotkey::makeHotKeyService();
        ASSERT_TRUE(service);
        service->onHotKey = [this] { ++fired; };
    }

    OtherClient other;
    std::unique_ptr<hotkey::HotKeyService> service;
    int fired = 0;
};

}  // namespace

TEST_F(HotKeyTest, FiresOncePerPressWhateverLockKeysAreOn) {
    // Not an F-key: the server's layout keeps Ctrl+Alt+F1…F12 for switching consoles.
    ASSERT_EQ(service->registerHotKey(keys::k, keys::controlFlag | keys::optionFlag), hotkey::Registration::registered);
    EXPECT_TRUE(service->hasHotKey());
    other.chord({keys::control, keys::option, keys::k});
    ASSERT_TRUE(pumpUntil([&] { return fired == 1; }));

    other.tap(keys::capsLock);
    other.tap(keys::keypadClear);  // Num Lock
    other.chord({keys::control, keys::option, keys::k});
    EXPECT_TRUE(pumpUntil([&] { return fired == 2; }));
    other.tap(keys::capsLock);
    other.tap(keys::keypadClear);

    // Held down, the server repeats the press; it still counts once.
    other.key(keys::control, true);
    other.key(keys::option, true);
    for (int i = 0; i < 3; ++i) other.key(keys::k, true);
    other.key(keys::k, false);
    other.key(keys::option, false);
    other.key(keys::control, false);
    pumpBriefly();
    EXPECT_EQ(fired, 3);

    // Without its modifiers the key is not ours.
    other.chord({keys::control, keys::k});
    pumpBriefly();
    EXPECT_EQ(fired, 3);
}

TEST_F(HotKeyTest, GrabsEveryLockVariantAndReleasesThemAll) {
    ASSERT_EQ(service->registerHotKey(keys::f6, keys::controlFlag), hotkey::Registration::registered);
    for (unsigned locks : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
        EXPECT_EQ(other.grab(keys::f6, ControlMask | locks), BadAccess) << locks;
    service->unregisterHotKey();
    EXPECT_FALSE(service->hasHotKey());
    for (unsigned locks : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
        EXPECT_EQ(other.grab(keys::f6, ControlMask | locks), 0) << locks;
}

TEST_F(HotKeyTest, AKeyTakenByAnotherClientIsReportedAndLeavesNoPartialGrab) {
    // The other client holds only the Num Lock variant, so some of ours would succeed before one is refused.
    ASSERT_EQ(other.grab(keys::f7, ShiftMask | Mod2Mask), 0);
    EXPECT_EQ(service->registerHotKey(keys::f7, keys::shiftFlag), hotkey::Registration::taken);
    EXPECT_FALSE(service->hasHotKey());
    EXPECT_EQ(other.grab(keys::f7, ShiftMask), 0) << "a refused registration must not keep the variants it got";
    EXPECT_EQ(service->registerHotKey(keys::function, keys::shiftFlag), hotkey::Registration::refused);
}

TEST_F(HotKeyTest, MonitorReportsTheTakenShortcutAndRegistersOnceItIsFree) {
    ManualClock clock;
    ManualQueue queue(clock);
    MainQueue::setShared(&queue);
    ShortcutMonitor monitor(&hotkey::makeHotKeyService);
    int opened = 0;
    monitor.onOpen = [&] { ++opened; };
    {
        OtherClient holder;
        ASSERT_EQ(holder.grab(keys::f8, ControlMask | ShiftMask), 0);
        monitor.start({keys::controlFlag | keys::shiftFlag, keys::f8, false});
        EXPECT_EQ(monitor.hotKeyStatus(), hotkey::Registration::taken);
        EXPECT_FALSE(monitor.hasHotKey());
    }
    // The holder is gone; setting the shortcut again registers it.
    monitor.update({keys::controlFlag | keys::shiftFlag, keys::f8, false});
    EXPECT_EQ(monitor.hotKeyStatus(), hotkey::Registration::registered);
    other.chord({keys::control, keys::shift, keys::f8});
    EXPECT_TRUE(pumpUntil([&] {
        queue.drain();
        return opened == 1;
    }));
    monitor.stop();
    EXPECT_EQ(other.grab(keys::f8, ControlMask | ShiftMask), 0);
    MainQueue::setShared(nullptr);
}

TEST_F(HotKeyTest, DoubleTapOfAltTypedThroughXTestOpens) {
    ManualClock clock;
    ManualQueue queue(clock);
    MainQueue::setShared(&queue);
    ShortcutMonitor monitor(&hotkey::makeHotKeyService);
    int opened = 0;
    monitor.onOpen = [&] { ++opened; };
    monitor.start(OpenShortcut::defaultShortcut());
    ASSERT_TRUE(monitor.observesAllKeys());

    other.tap(keys::option);
    other.tap(keys::option);
    EXPECT_TRUE(pumpUntil([&] {
        queue.drain();
        return opened == 1;
    }));

    // A letter between the taps, or Shift held, breaks the sequence.
    other.tap(keys::option);
    other.tap(keys::a);
    other.tap(keys::option);
    other.key(keys::shift, true);
    other.tap(keys::option);
    other.tap(keys::option);
    other.key(keys::shift, false);
    pumpBriefly();
    queue.drain();
    EXPECT_EQ(opened, 1);

    other.tap(keys::rightOption);
    other.tap(keys::rightOption);
    EXPECT_TRUE(pumpUntil([&] {
        queue.drain();
        return opened == 2;
    }));

    // Typing tools release a modifier twice; the extra release is no key change.
    for (int i = 0; i < 2; ++i) {
        other.tap(keys::option);
        other.key(keys::option, false);
    }
    EXPECT_TRUE(pumpUntil([&] {
        queue.drain();
        return opened == 3;
    }));
    monitor.stop();
    MainQueue::setShared(nullptr);
}

TEST(KeyLayout, NamesKeysFromTheServersLayout) {
    application();
    installDesktopServices();
    // Xvfb starts with a US layout.
    EXPECT_EQ(hotkey::layoutKeyText(keys::a), "A");
    EXPECT_EQ(hotkey::layoutKeyText(keys::seven), "7");
    EXPECT_EQ(hotkey::layoutKeyText(keys::slash), "/");
    EXPECT_EQ(hotkey::layoutKeyText(keys::tab), std::nullopt);
    EXPECT_EQ(hotkey::layoutKeyText(keys::function), std::nullopt);
    OpenShortcut superA{keys::commandFlag, keys::a, false};
    EXPECT_EQ(superA.displayText(), "Super+A");
    EXPECT_EQ(superA.spokenText(), "Super-A");
    EXPECT_EQ(keyName(keys::capsLock), "Key 57");
}
