// The settings page as the host shows it: keys typed into the panel's window reach the page, and every move,
// toggle, choice and shortcut recording makes its interface cue.
#include "app/AppSettings.h"
#include "GameViewServices.h"
#include "panel/GameView.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainQueue.h"
#include "support/RecordedSounds.h"
#include "support/TempDir.h"
#include "support/TestViewHost.h"

#include <gtest/gtest.h>

namespace lumetto {
namespace {

using Screen = GameView::Screen;
namespace k = keys;

// Types keys into a GameView that shows the settings page and compares the sound cues of each key
// with a table. SetUp opens the panel, sizes it for the page and gives the host view the focus, so
// the keys travel from the window through the host to the page. press sends a full key stroke and
// then lets time pass, and the recorded cues are taken before the next one. The settings are
// checked after the walk.
class GameViewSettingsTest : public ::testing::Test, protected testing::GameViewServices {
protected:
    void SetUp() override {
        view = std::make_unique<GameView>(Rect(0, 0, 288, 32), settings, [] { return 1; }, nullptr, nullptr);
        host = std::make_unique<testing::TestViewHost>(view.get());
        view->setNotchSize(200, 32);
        view->setFocused(true);
        view->setScreen(Screen::settings);
        // Sized after the screen is set, since the content height is that of the settings page; 32
        // is the notch height.
        view->setFrame(Rect(0, 0, view->contentWidth(), view->contentHeight() + 32));
        host->makeFirstResponder(view.get());
        view->tick(clock.monotonicNow());
    }
    void TearDown() override {
        host.reset();
        view.reset();
    }
    void press(k::KeyCode code, k::ModifierFlags modifiers = 0) {
        host->dispatchKey(testing::keyDown(code, "", modifiers));
        host->dispatchKey(testing::keyEvent(KeyEvent::Type::keyUp, code, "", modifiers));
        // Sets the strokes 0.2 s apart and runs what has come due, so one step's delayed work does
        // not fall into the next.
        clock.advance(0.2);
        queue.drain();
    }

    std::unique_ptr<GameView> view;
    std::unique_ptr<testing::TestViewHost> host;
};

TEST_F(GameViewSettingsTest, EveryMoveToggleChoiceAndRecordingIsHeard) {
    testing::RecordedSounds sounds;
    using C = SoundCue;
    // The rows form one continuous walk: each starts on the row and in the mode the one before
    // left, so a row cannot be moved or dropped alone.
    struct Step {
        const char* what;
        k::KeyCode key;
        k::ModifierFlags modifiers;
        std::vector<SoundCue> cues;
    } steps[] = {
        {"Down onto the shortcut row", k::down, 0, {C::navigate}},
        {"Return starts recording", k::returnKey, 0, {C::select}},
        {"a plain key is refused silently", k::k, 0, {}},
        {"Ctrl+K is saved", k::k, k::controlFlag, {C::select}},
        {"Down onto the sounds row", k::down, 0, {C::navigate}},
        {"Down onto the farm row", k::down, 0, {C::navigate}},
        {"Return toggles it", k::returnKey, 0, {C::select}},
        {"Down onto the buddy row", k::down, 0, {C::navigate}},
        {"Right picks the next colour", k::right, 0, {C::select}},
        {"Left picks the first again", k::left, 0, {C::select}},
        {"Left at the first colour still answers", k::left, 0, {C::select}},
        {"Up on a row moves", k::up, 0, {C::navigate}},
    };
    for (const Step& step : steps) {
        press(step.key, step.modifiers);
        // take hands over the cues since the last call, so a step with an empty list proves that
        // its key was silent.
        EXPECT_EQ(sounds.take(), step.cues) << step.what;
    }
    EXPECT_EQ(settings.openShortcut(), (OpenShortcut{k::controlFlag, k::k, false}));
    EXPECT_FALSE(settings.farmNotifications());
    // Right goes to the second colour, Left back to orange, and the second Left stays there
    // although it sounds.
    EXPECT_EQ(settings.buddyColor(), BuddyColor::orange);
}

}  // namespace
}  // namespace lumetto
