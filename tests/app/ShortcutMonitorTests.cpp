// The monitor's double-tap rule over key transitions, and its registration bookkeeping without a display.
#include <gtest/gtest.h>

#include "app/ShortcutMonitor.h"
#include "platform/base/Clock.h"
#include "platform/base/MainQueue.h"
#include "support/TestViewHost.h"

using namespace lumetto;
using Kind = hotkey::KeyTransition::Kind;

namespace {

class ShortcutMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The monitor posts its open action to the shared main queue, so a test decides when that
        // action runs by draining this one.
        MainQueue::setShared(&queue);
        monitor.onOpen = [this] { ++opened; };
    }
    void TearDown() override { MainQueue::setShared(nullptr); }

    // held is the set of modifiers after the transition, so it includes the key's own flag on a
    // press and lacks it on the release.
    void send(Kind kind, keys::KeyCode key, keys::ModifierFlags held, double time) {
        monitor.handle({kind, key, held, time});
    }
    // A full tap of one modifier key with nothing else held.
    void tap(keys::KeyCode key, keys::ModifierFlags flag, double time, keys::ModifierFlags alsoHeld = 0) {
        // Each tap lasts 0.1 s, so two taps started 0.2 s apart leave a gap of 0.1 s between
        // release and press.
        send(Kind::modifierDown, key, flag | alsoHeld, time);
        send(Kind::modifierUp, key, alsoHeld, time + 0.1);
    }
    int openedAfterDrain() {
        // The count runs over the whole test and is not reset, so a second successful double tap
        // gives 2.
        queue.drain();
        return opened;
    }

    ManualClock clock;
    ManualQueue queue{clock};
    // The factory returns null, as where there is no display. Double taps still work because the
    // tests feed transitions to handle themselves.
    ShortcutMonitor monitor{[] { return std::unique_ptr<hotkey::HotKeyService>(); }};
    int opened = 0;
};

}  // namespace

TEST_F(ShortcutMonitorTest, DoubleTapOfEitherAltOpensThroughTheQueue) {
    monitor.start(OpenShortcut::defaultShortcut());
    tap(keys::option, keys::optionFlag, 0);
    tap(keys::option, keys::optionFlag, 0.2);
    EXPECT_EQ(opened, 0) << "the open action never runs inside the key event";
    EXPECT_EQ(openedAfterDrain(), 1);
    tap(keys::rightOption, keys::optionFlag, 1);
    tap(keys::rightOption, keys::optionFlag, 1.2);
    EXPECT_EQ(openedAfterDrain(), 2);
}

TEST_F(ShortcutMonitorTest, InterruptedOrSlowTapsDoNotOpen) {
    monitor.start(OpenShortcut::defaultShortcut());
    // A key pressed between the taps.
    tap(keys::option, keys::optionFlag, 0);
    // Falls between the first release at 0.1 and the second press at 0.2.
    send(Kind::otherKeyDown, 0, 0, 0.15);
    tap(keys::option, keys::optionFlag, 0.2);
    // Shift held during the second tap.
    tap(keys::option, keys::optionFlag, 1);
    tap(keys::option, keys::optionFlag, 1.2, keys::shiftFlag);
    // A tap of Shift in between.
    tap(keys::option, keys::optionFlag, 2);
    // Lasts from 2.12 to 2.22 and so fits between the two Alt taps, which end at 2.1 and start at
    // 2.24.
    tap(keys::shift, keys::shiftFlag, 2.12);
    tap(keys::option, keys::optionFlag, 2.24);
    // The first press held half a second.
    send(Kind::modifierDown, keys::option, keys::optionFlag, 3);
    // Half a second is too long for a tap, so the one at 3.6 counts as a first tap at most. The
    // next group starts late enough not to pair with it.
    send(Kind::modifierUp, keys::option, 0, 3.5);
    tap(keys::option, keys::optionFlag, 3.6);
    // A single drain covers all four sequences, so an open from any one of them would show up
    // here.
    EXPECT_EQ(openedAfterDrain(), 0);
    // What follows a broken sequence still works.
    tap(keys::option, keys::optionFlag, 5);
    tap(keys::option, keys::optionFlag, 5.2);
    EXPECT_EQ(openedAfterDrain(), 1);
}

TEST_F(ShortcutMonitorTest, InertWhilePausedOrForAKeyCombination) {
    monitor.start(OpenShortcut::defaultShortcut());
    monitor.isPaused = true;
    tap(keys::option, keys::optionFlag, 0);
    tap(keys::option, keys::optionFlag, 0.2);
    EXPECT_EQ(openedAfterDrain(), 0);
    monitor.isPaused = false;
    // The shortcut is now a key combination, so taps of Alt no longer mean anything even though
    // the monitor is running.
    monitor.update({keys::controlFlag | keys::optionFlag, keys::f5, false});
    tap(keys::option, keys::optionFlag, 1);
    tap(keys::option, keys::optionFlag, 1.2);
    EXPECT_EQ(openedAfterDrain(), 0);
}

TEST_F(ShortcutMonitorTest, UpdateBeforeStartDoesNothingAndADoubleTapUpdateResets) {
    OpenShortcut superTwice{keys::commandFlag, keys::command, true};
    monitor.update(superTwice);
    // An update before start is ignored completely and is not remembered for later.
    EXPECT_EQ(monitor.shortcut(), OpenShortcut::defaultShortcut());
    monitor.start(OpenShortcut::defaultShortcut());
    tap(keys::option, keys::optionFlag, 0);
    EXPECT_TRUE(monitor.detector().lastTapTime);
    // Even an update to the same shortcut forgets the half-finished pair, so a tap before it
    // cannot combine with one after it.
    monitor.update(OpenShortcut::defaultShortcut());
    EXPECT_FALSE(monitor.detector().lastTapTime);
    monitor.update(superTwice);
    EXPECT_EQ(monitor.shortcut(), superTwice);
    tap(keys::command, keys::commandFlag, 1);
    tap(keys::command, keys::commandFlag, 1.2);
    EXPECT_EQ(openedAfterDrain(), 1);
}

TEST_F(ShortcutMonitorTest, WithoutADisplayTheHotKeyIsReportedUnavailable) {
    monitor.start({keys::controlFlag, keys::k, false});
    // With no service there is nothing to register with, and the monitor reports that as a status
    // instead of failing in start.
    EXPECT_EQ(monitor.hotKeyStatus(), hotkey::Registration::unavailable);
    EXPECT_FALSE(monitor.hasHotKey());
    monitor.update(OpenShortcut::defaultShortcut());
    // A double tap needs no hot key, so the status is cleared and the earlier failure does not
    // linger.
    EXPECT_EQ(monitor.hotKeyStatus(), std::nullopt);
    monitor.stop();
    EXPECT_FALSE(monitor.isInstalled());
}

TEST_F(ShortcutMonitorTest, QueuedOpenIsDroppedWhenTheMonitorIsGone) {
    // Held by pointer so that the test can destroy it between the last key event and the drain.
    auto shortLived = std::make_unique<ShortcutMonitor>([] { return std::unique_ptr<hotkey::HotKeyService>(); });
    shortLived->onOpen = [this] { ++opened; };
    shortLived->start(OpenShortcut::defaultShortcut());
    shortLived->handle({Kind::modifierDown, keys::option, keys::optionFlag, 0});
    shortLived->handle({Kind::modifierUp, keys::option, 0, 0.1});
    shortLived->handle({Kind::modifierDown, keys::option, keys::optionFlag, 0.2});
    // This release completes the double tap and queues the open action.
    shortLived->handle({Kind::modifierUp, keys::option, 0, 0.3});
    // The counter belongs to the fixture and outlives the monitor, so an open that still ran would
    // be counted below.
    shortLived.reset();
    EXPECT_EQ(openedAfterDrain(), 0);
}

namespace {

// A service that sees only what its test says about every program's keys.
class SightService final : public hotkey::HotKeyService {
public:
    explicit SightService(bool seesAll) : seesAll_(seesAll) {}
    // Registration succeeds in both variants, so they differ only in what observesAllKeys returns.
    hotkey::Registration registerHotKey(keys::KeyCode, keys::ModifierFlags) override {
        return hotkey::Registration::registered;
    }
    void unregisterHotKey() override {}
    bool hasHotKey() const override { return false; }
    bool observesAllKeys() const override { return seesAll_; }

private:
    bool seesAll_;
};

KeyEvent windowKey(KeyEvent::Type type, keys::KeyCode code, keys::ModifierFlags modifiers, double time) {
    KeyEvent event = lumetto::testing::keyEvent(type, code, "", modifiers);
    // Taps are judged by their timestamps, and the builder is given no time, so it is set here.
    event.timestamp = time;
    return event;
}

}  // namespace

// Without raw keys from every program, the window's own key events make the double tap; with them, the
// window's events are the same keys seen twice and are left out.
TEST_F(ShortcutMonitorTest, OwnWindowKeysFeedTheDoubleTapOnlyWhereRawKeysAreMissing) {
    using T = KeyEvent::Type;
    for (bool seesAll : {false, true}) {
        // A new monitor for each pass, so no tap state carries over from one to the other.
        ShortcutMonitor own{[seesAll] { return std::make_unique<SightService>(seesAll); }};
        int ownOpened = 0;
        own.onOpen = [&] { ++ownOpened; };
        own.start(OpenShortcut::defaultShortcut());
        auto tapInWindow = [&](keys::KeyCode key, double time) {
            // flagsChanged is sent for press and release alike. The option flag tells them apart:
            // set when the key goes down, gone when it comes up.
            own.handleWindowKey(windowKey(T::flagsChanged, key, keys::optionFlag, time));
            own.handleWindowKey(windowKey(T::flagsChanged, key, 0, time + 0.05));
        };
        tapInWindow(keys::option, 0);
        tapInWindow(keys::option, 0.2);
        queue.drain();
        // With raw keys the expected count is 0 because nothing here calls handle, and the
        // window's events are left out.
        EXPECT_EQ(ownOpened, seesAll ? 0 : 1) << (seesAll ? "with raw keys" : "without raw keys");
        // The remaining steps need window events to count, so they make sense only for the pass
        // without raw keys.
        if (seesAll) continue;
        // A key typed between the taps breaks the double tap, as in other programs.
        tapInWindow(keys::option, 1);
        own.handleWindowKey(windowKey(T::keyDown, keys::a, 0, 1.1));
        own.handleWindowKey(windowKey(T::keyUp, keys::a, 0, 1.12));
        tapInWindow(keys::option, 1.2);
        queue.drain();
        // Still the one open from before: the typed key at 1.1 lies between the taps at 1 and 1.2.
        EXPECT_EQ(ownOpened, 1);
        tapInWindow(keys::rightOption, 2);
        tapInWindow(keys::rightOption, 2.2);
        queue.drain();
        EXPECT_EQ(ownOpened, 2);
    }
}
