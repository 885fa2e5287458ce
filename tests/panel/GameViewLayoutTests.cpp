// The host's layout pass: header buttons in the band, the control bar and the best badge with the game on
// screen, the score column's spring, and the bar's presentation for the runner and 2048.
#include <gtest/gtest.h>

#include "app/AppSettings.h"
#include "GameViewServices.h"
#include "panel/GameView.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainQueue.h"
#include "support/Fonts.h"
#include "support/HostGames.h"
#include "support/TempDir.h"
#include "support/TestViewHost.h"
#include "games/arcade/pong/PongSession.h"

namespace lumetto {
namespace {

using Screen = GameView::Screen;
using testing::runnerOf;

// The tests change a game or the view, run a frame so that the tick carries the change into the
// header and the bar, then read the frames, captions and numbers straight from the view's parts.
// Nothing is drawn, so a check made without a frame after the change would still read the previous
// layout.
class GameViewLayoutTest : public ::testing::Test, protected testing::GameViewServices {
protected:
    void SetUp() override {
        testing::pinFonts();
        view = std::make_unique<GameView>(Rect(0, 0, 288, 32), settings, [] { return 1; }, nullptr, nullptr);
        view->setNotchSize(200, 32);
        view->setFocused(true);
    }
    void TearDown() override {
        view.reset();
    }
    // The panel open at the current screen's size, past the cross-fade.
    void openFully() {
        // The band takes 32 points on top of the content's height; without them the lower part of
        // the layout would have too little room.
        view->setFrame(Rect(0, 0, view->contentWidth(), view->contentHeight() + 32));
        frame(0.3);
    }
    void frame(double dt = 1.0 / 60) {
        clock.advance(dt);
        view->tick(clock.monotonicNow());
    }

    std::unique_ptr<GameView> view;
};

// A screen change shows the new game's numbers at once: neither badge counts from the old game's, and the
// score column takes the new width without its spring.
TEST_F(GameViewLayoutTest, AScreenChangeShowsTheNewGamesScoreAndBestWithoutCounting) {
    testing::TestViewHost host(view.get());
    auto& pong = static_cast<PongSession&>(*view->roster().session(ArcadeGame::pong));
    // Pong gets its numbers before its screen opens, so they differ from the runner's at the
    // moment of the change.
    pong.setBest(5000);
    pong.game().score = 300;
    view->setScreen(Screen::runner);
    openFully();
    // The starting point matters: a badge that counted would have to climb from 0 to 5000, which
    // the checks below would catch.
    ASSERT_EQ(view->bestBadge().number.shownValue(), 0);

    view->setScreen(Screen::pong);
    // A single frame of 1/60 second, so the full values below can only have been set outright.
    frame();
    EXPECT_EQ(view->bestBadge().number.shownValue(), 5000);
    EXPECT_FALSE(view->bestBadge().number.isCounting());
    EXPECT_EQ(view->controlBar().score.number.shownValue(), 300);
    EXPECT_FALSE(view->controlBar().score.number.isCounting());
    // The column's width comes from the score and the best together, here 300 and 5000.
    EXPECT_EQ(view->controlBar().scoreColumnWidth, ScoreBadge::scoreBadgeWidth(300, 5000));

    // Within a game a new best still counts up.
    pong.setBest(6000);
    frame();
    EXPECT_TRUE(view->bestBadge().number.isCounting());
}

TEST_F(GameViewLayoutTest, HeaderButtonsAndTheBarSitWhereTheBandSays) {
    view->setScreen(Screen::runner);
    openFully();
    const double W = view->bounds().width(), H = view->bounds().height();
    // The origin is at the bottom left, so the button spans H - 26 to H - 6 and leaves 6 points
    // free above and below it in the 32-point band.
    EXPECT_EQ(view->settingsButton().frame(), Rect(W - 30, H - 26, 20, 20));
    EXPECT_EQ(view->leaderboardButton().frame().minX(), W - 56);
    // Back and settings share one place in the band, so moving one means moving the other.
    EXPECT_EQ(view->backButton().frame(), view->settingsButton().frame());
    EXPECT_EQ(view->controlBar().frame().minX(), 8);
    EXPECT_EQ(view->controlBar().frame().maxY(), H - 32 + 4) << "the bar reaches 4 points into the band";
    EXPECT_FALSE(view->controlBar().isHidden());
    EXPECT_FALSE(view->bestBadge().isHidden());

    // Less than 26 points open below the band: no bar.
    view->setFrame(Rect(0, 0, W, 32 + 25));
    frame();
    EXPECT_TRUE(view->controlBar().isHidden());
    view->setFocused(false);
    frame();
    EXPECT_TRUE(view->bestBadge().isHidden()) << "the best badge never shows on the closed panel";
}

TEST_F(GameViewLayoutTest, TheScoreColumnWidensAtOnceAndNarrowsOnTheSpring) {
    view->setScreen(Screen::runner);
    openFully();
    // Writes the score into the running view's game directly; the next frame measures the column
    // for it.
    runnerOf(*view).score = 9;
    frame();
    const double narrow = view->controlBar().scoreColumnWidth;
    runnerOf(*view).score = 10'000;
    frame();
    const double wide = view->controlBar().scoreColumnWidth;
    EXPECT_GT(wide, narrow + 7);
    // Equality after one frame shows that widening skips the spring: a column still growing would
    // cut off the five digits.
    EXPECT_EQ(wide, ScoreBadge::scoreBadgeWidth(10'000, runnerOf(*view).best)) << "no frame clips the digits";

    // Restarting puts the score back to 0, which asks for a narrower column than 10,000 did.
    view->perform(GameControlAction::restart);
    frame();
    // After one frame the width must lie strictly between the two: below the wide one because it
    // has begun to move, above the narrow one because it has not jumped.
    const double shrinking = view->controlBar().scoreColumnWidth;
    EXPECT_LT(shrinking, wide);
    EXPECT_GT(shrinking, narrow) << "a narrower column animates";
    for (int i = 0; i < 120; ++i) frame();
    // 120 frames are two seconds. The comparison is exact, so the spring has to end on its target
    // and not merely come near it. The best is read again here because the run may have changed
    // it.
    EXPECT_EQ(view->controlBar().scoreColumnWidth, ScoreBadge::scoreBadgeWidth(0, runnerOf(*view).best));
}

TEST_F(GameViewLayoutTest, TheBarSaysWhatEachStateOfTheRunnerAnd2048Needs) {
    view->setScreen(Screen::runner);
    openFully();
    // The reference is used again after the switch to 2048, so the view has to keep one bar for
    // all its screens.
    auto& bar = view->controlBar();
    EXPECT_EQ(bar.primary.shortcut, "Space");
    EXPECT_EQ(bar.primary.caption, "to start");
    view->perform(GameControlAction::start);
    frame();
    EXPECT_EQ(bar.primary.shortcut, "P");
    EXPECT_FALSE(bar.restart.isHidden());
    // One touch ends the run.
    for (int i = 0; i < 60 * 120 && runnerOf(*view).state != GameState::dead; ++i) frame();
    // The loop gives up after 7200 frames, two minutes of game time; this tells a run that ended
    // from one that ran out of time.
    ASSERT_EQ(runnerOf(*view).state, GameState::dead);
    // One more frame, so the bar is laid out with the game already dead, whichever the tick does
    // first.
    frame();
    EXPECT_EQ(bar.primary.caption, "to retry");
    // The test does not fix how far the run gets, so the expected message follows the game's own
    // flag.
    EXPECT_EQ(bar.messageText(), runnerOf(*view).didBeatBest ? "New best!" : "Game over");
    EXPECT_EQ(view->bestBadge().lastValue(), runnerOf(*view).best);

    view->setScreen(Screen::twenty48);
    openFully();
    EXPECT_EQ(bar.messageText(), "↑ ↓ ← → to move");
    view->perform(GameControlAction::start);
    frame();
    EXPECT_EQ(bar.primary.shortcut, "R") << "2048 cannot pause: R restarts";
    // The primary button already offers the restart, so a second one would repeat it.
    EXPECT_TRUE(bar.restart.isHidden());
}

// Word scramble takes P and R as letters and pauses on Space: the bar offers the key that does it.
TEST_F(GameViewLayoutTest, TheWordScrambleBarOffersSpaceForPauseAndResume) {
    view->setScreen(Screen::wordScramble);
    openFully();
    GameSession& game = *view->roster().session(ArcadeGame::wordScramble);
    auto& bar = view->controlBar();
    KeyEvent space;
    space.keyCode = keys::space;
    space.characters = " ";
    // The same key does two jobs here: the first press starts the idle game, the second one pauses
    // it.
    view->keyDown(space);
    frame();
    ASSERT_EQ(game.state(), GameState::running);
    EXPECT_EQ(bar.primary.shortcut, "Space");
    EXPECT_EQ(bar.primary.caption, "to pause");
    // Unlike the runner's bar, this one offers restart only once the game is paused.
    EXPECT_TRUE(bar.restart.isHidden());
    view->keyDown(space);
    frame();
    ASSERT_EQ(game.state(), GameState::paused) << "Space pauses, as the bar said";
    EXPECT_EQ(bar.primary.shortcut, "Space");
    EXPECT_EQ(bar.primary.caption, "to resume");
    EXPECT_FALSE(bar.restart.isHidden());
}

TEST_F(GameViewLayoutTest, AClickOnTheBarRunsTheGamesAction) {
    view->setScreen(Screen::runner);
    openFully();
    // Calls the button's handler directly, so this covers the action behind the click and not the
    // hit testing.
    view->controlBar().primary.onClick();
    EXPECT_EQ(runnerOf(*view).state, GameState::running);
    // The frame between the clicks lets the bar follow the new state, as the same button starts
    // the game first and pauses it next.
    frame();
    view->controlBar().primary.onClick();
    EXPECT_EQ(runnerOf(*view).state, GameState::paused);
}

}  // namespace
}  // namespace lumetto
