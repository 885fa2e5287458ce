// Every game on the host through its row: its screen opens at its size, Escape and the glow behave per game.
#include <gtest/gtest.h>

#include "app/AppSettings.h"
#include "games/arcade/pong/PongSession.h"
#include "GameViewServices.h"
#include "panel/GameView.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainQueue.h"
#include "platform/gfx/ImageSurface.h"
#include "support/Fonts.h"
#include "support/TempDir.h"
#include "support/TestViewHost.h"

namespace lumetto {
namespace {

using Screen = GameView::Screen;

KeyEvent key(keys::KeyCode code) {
    KeyEvent event;
    event.keyCode = code;
    return event;
}

// Each test starts with the view open (focused) on a 288 by 32 strip and moves time only through
// frame(), so what a game or a fade does depends on the steps the test takes and not on real time.
class GameViewGamesTest : public ::testing::Test, protected testing::GameViewServices {
protected:
    void SetUp() override {
        testing::pinFonts();
        view = std::make_unique<GameView>(Rect(0, 0, 288, 32), settings, [] { return 1; }, nullptr, nullptr);
        view->setNotchSize(200, 32);
        // Plays the window's part when the view asks to close: it counts the request and takes the
        // focus away. A test that goes on after a close has to focus the view again.
        view->panel.close = [this] {
            ++closes;
            view->setFocused(false);
        };
        view->setFocused(true);
    }
    void TearDown() override {
        view.reset();
    }
    // The clock moves before the tick, so the view sees dt seconds pass; a large dt is one long
    // step, not many short frames.
    void frame(double dt = 1.0 / 60) {
        clock.advance(dt);
        view->tick(clock.monotonicNow());
    }

    std::unique_ptr<GameView> view;
    int closes = 0;
};

TEST_F(GameViewGamesTest, EveryGameScreenHasItsSessionAndItsPanelSize) {
    struct Case {
        Screen screen;
        double minimumWidth, height;
    };
    // Heights are compared exactly, widths only as lower bounds: the miner must be 314 high but
    // may be wider than 500.
    const std::vector<Case> table{
        {Screen::runner, 320, 105}, {Screen::pong, 320, 142},    {Screen::snake, 320, 132},
        {Screen::breakout, 320, 166}, {Screen::shooter, 320, 152}, {Screen::blocks, 320, 212},
        {Screen::miner, 500, 314},
    };
    for (const Case& c : table) {
        view->setScreen(c.screen);
        ASSERT_NE(view->currentSession(), nullptr) << toString(c.screen);
        EXPECT_EQ(view->contentHeight(), c.height) << toString(c.screen);
        EXPECT_GE(view->contentWidth(), c.minimumWidth) << toString(c.screen);
    }
    // For these four only the session is checked; their sizes are not pinned here.
    for (Screen puzzle : {Screen::twenty48, Screen::solitaire, Screen::wordScramble, Screen::farm}) {
        view->setScreen(puzzle);
        EXPECT_NE(view->currentSession(), nullptr) << toString(puzzle);
    }
}

TEST_F(GameViewGamesTest, EscapeOnAnIdleGameClosesThePanelWhenTheGameDoesNotTakeIt) {
    view->setScreen(Screen::farm);
    frame(0.3);
    view->keyDown(key(keys::escape));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(view->screen(), Screen::farm);
    // Escape left the farm on screen but unfocused the view through the close hook, so it is
    // opened again before backtick, which leads to the menu instead of closing.
    view->setFocused(true);
    view->keyDown(key(keys::backtick));
    EXPECT_EQ(view->screen(), Screen::menu);
}

TEST_F(GameViewGamesTest, PongOnItsLastLifeLightsThePanelsEdgesRed) {
    view->setScreen(Screen::pong);
    // The fixture's frame is only as high as the band, so the court needs this: 142 points of
    // content plus 32 make 174.
    view->setFrame(Rect(0, 0, view->contentWidth(), view->contentHeight() + 32));
    frame(0.3);
    auto render = [&] {
        gfx::ImageSurface surface(view->bounds().size, 1);
        testing::TestViewHost host(view.get());
        auto context = surface.context();
        host.displayRoot(context, view->bounds());
        return surface;
    };
    // Just inside the left edge, half way up the court.
    const Point edge{2, view->contentHeight() / 2};
    const auto calm = render().pixelAt(edge);
    auto& pong = static_cast<PongSession&>(*view->currentSession());
    // No tick runs between the two renders, so these two fields alone account for the change in
    // the pixel.
    pong.game().state = GameState::paused;
    pong.game().lives = 1;
    const auto warned = render().pixelAt(edge);
    EXPECT_GT(warned.red, calm.red + 30);
    // A grey has equal channels and fails this at any brightness; a red of 60 needs a green below
    // 20.
    EXPECT_GT(warned.red, 3 * warned.green) << "red, not grey";
}

}  // namespace
}  // namespace lumetto
