// The control bar and the score badges: the primary command table, the messages, the abbreviation and the
// column width, the count-up, and what the bar and a badge put on screen.
#include <gtest/gtest.h>

#include <limits>

#include "platform/base/Clock.h"
#include "platform/base/MainQueue.h"
#include "platform/gfx/ImageSurface.h"
#include "support/Fonts.h"
#include "support/TestViewHost.h"
#include "ui/GameControlBar.h"

namespace lumetto {
namespace {

using S = GameState;
using A = GameControlAction;

// Numbers below 10'000 keep all their digits. Above that the text is cut and not rounded, so
// 999'999 gives "999K" and never "1000K", which keeps it within three digits and a letter.
TEST(AbbreviatedScore, DigitsThenThousandsMillionsAndBillions) {
    const std::vector<std::pair<std::int64_t, const char*>> table{
        {0, "0"},           {9'999, "9999"},      {10'000, "10K"},         {12'345, "12K"},
        {999'999, "999K"},  {1'000'000, "1M"},    {999'999'999, "999M"},   {1'000'000'000, "1B"},
        {-42, "-42"},       {largestShownScore, "999B"},
        // Beyond what a badge shows the text stays short.
        {std::numeric_limits<std::int64_t>::max(), "999B"},
    };
    for (auto [n, text] : table) EXPECT_EQ(abbreviatedScore(n), text) << n;
}

TEST(ScoreBadgeWidth, FitsTheWiderNumberAndNeverANegativeOrOverflowingOne) {
    // Widths come from font metrics, so the fonts are fixed before the first measurement to make
    // the comparisons repeatable.
    testing::pinFonts();
    const double small = ScoreBadge::scoreBadgeWidth(9, 9);
    EXPECT_GT(small, 18);
    // 10'000 is measured as its short text "10K", which is still wider than "9".
    EXPECT_GT(ScoreBadge::scoreBadgeWidth(9, 10'000), small);
    // The wider of the two numbers decides, whichever argument holds it.
    EXPECT_EQ(ScoreBadge::scoreBadgeWidth(9, 10'000), ScoreBadge::scoreBadgeWidth(10'000, 9));
    EXPECT_EQ(ScoreBadge::scoreBadgeWidth(-5'000'000, 0), small) << "a negative score reads as zero";
    EXPECT_EQ(ScoreBadge::scoreBadgeWidth(std::numeric_limits<std::int64_t>::max(), 0),
              ScoreBadge::scoreBadgeWidth(largestShownScore, 0));
}

TEST(GameControlBar, PrimaryCommandAndRestartButtonTable) {
    struct Case {
        S state;
        // Whether Space pauses a running game, and whether a separate pause key does. Space wins
        // when both are true.
        bool spacePauses, pauseKey;
        const char *key, *caption;
        A action;
        bool restart;
    };
    // With neither way to pause, running and paused games fall back to R. The restart button
    // accompanies a P or a resume command; it stays away where the primary command restarts
    // already, before the start, and while Space pauses a running game.
    const std::vector<Case> table{
        {S::idle, false, true, "Space", "to start", A::start, false},
        {S::idle, true, false, "Space", "to start", A::start, false},
        {S::running, true, true, "Space", "to pause", A::pause, false},
        {S::running, false, true, "P", "to pause", A::pause, true},
        {S::running, false, false, "R", "to restart", A::restart, false},
        {S::paused, true, true, "Space", "to resume", A::resume, true},
        {S::paused, false, true, "P", "to resume", A::resume, true},
        {S::paused, false, false, "R", "to restart", A::restart, false},
        {S::dead, false, true, "R", "to retry", A::restart, false},
        {S::dead, true, false, "R", "to retry", A::restart, false},
    };
    for (const Case& c : table) {
        // The table holds spacePauses before pauseKey, while both functions take pauseKey first.
        // Both are bools, so a swapped order would compile without complaint.
        const auto command = GameControlBar::primaryCommand(c.state, c.pauseKey, c.spacePauses);
        EXPECT_EQ(command, (GameControlBar::Command{c.key, c.caption, c.action})) << toString(c.state);
        EXPECT_EQ(GameControlBar::showsRestart(c.state, c.pauseKey, c.spacePauses), c.restart) << toString(c.state);
    }
}

// Fixes the fonts as well as the time, because the tests below depend on text widths and on drawn
// glyphs.
class ControlBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::pinFonts();
        Clock::setShared(&clock);
        MainQueue::setShared(&queue);
    }
    // Clears the shared pointers while the clock and queue they refer to still exist.
    void TearDown() override {
        Clock::setShared(nullptr);
        MainQueue::setShared(nullptr);
    }
    ManualClock clock;
    ManualQueue queue{clock};
};

TEST_F(ControlBarTest, MessagesByStateOverrideAndClicks) {
    GameControlBar bar;
    bar.setFrame(Rect(0, 0, 300, 22));
    std::vector<A> actions;
    bar.onAction = [&](A action) { actions.push_back(action); };

    // Fields that are not named keep their defaults, so each call spells out only what its check
    // is about.
    bar.update({.state = S::idle, .message = "↑ ↓ ← → to move"}, 0, 0);
    EXPECT_EQ(bar.messageText(), "↑ ↓ ← → to move");
    bar.update({.state = S::running}, 10, 0);
    EXPECT_EQ(bar.messageText(), "");
    bar.update({.state = S::dead}, 10, 0);
    EXPECT_EQ(bar.messageText(), "Game over");
    EXPECT_EQ(bar.messageColor(), gfx::Color::white(0.5));
    // The state is still dead; the flag alone replaces "Game over" and turns the text gold.
    bar.update({.state = S::dead, .isNewBest = true}, 10, 0);
    EXPECT_EQ(bar.messageText(), "New best!");
    EXPECT_EQ(bar.messageColor(), GameControlBar::gold);
    bar.setMessageOverride("Top 10 worldwide");
    EXPECT_EQ(bar.messageText(), "Top 10 worldwide");
    // The override stays through an update and has to be cleared explicitly. After that the idle
    // state shows its own message, which is empty here.
    bar.update({.state = S::idle}, 0, 0);
    EXPECT_EQ(bar.messageColor(), GameControlBar::gold) << "an override shows in gold whatever the state";
    bar.setMessageOverride(std::nullopt);
    EXPECT_EQ(bar.messageText(), "");

    // A click on the primary button runs the command of the stored presentation; the restart button restarts.
    bar.update({.state = S::paused, .pauseKeyFlag = false}, 0, 0);
    bar.primary.onClick();
    // Calls the handler directly although the button is hidden at this point. The primary command
    // is restart too, since a paused game without a pause key offers only that, so both calls
    // report the same action.
    bar.restart.onClick();
    EXPECT_EQ(actions, (std::vector<A>{A::restart, A::restart}));
    EXPECT_TRUE(bar.restart.isHidden());
    // The pause key is back at its default, so the primary command becomes pause and restarting
    // needs its own button again.
    bar.update({.state = S::running}, 0, 0);
    EXPECT_FALSE(bar.restart.isHidden());
}

// A celebration message during a run shares the bar with the primary and the restart button: in a bar as narrow
// as the panel's it stays hidden instead of writing over "to restart", and shows where there is room.
TEST_F(ControlBarTest, AMessageNeverCoversAShownButton) {
    struct Case {
        S state;
        double width;
        bool shown;
    };
    // A running or paused game shows two buttons, which leaves no room for the message at 300
    // points. A dead one shows only the primary button, so the message fits at either width.
    const std::vector<Case> table{
        {S::running, 300, false}, {S::paused, 300, false}, {S::dead, 300, true},
        {S::running, 600, true},  {S::paused, 600, true},  {S::dead, 600, true},
    };
    for (const Case& c : table) {
        GameControlBar bar;
        bar.setFrame(Rect(0, 0, c.width, 22));
        bar.update({.state = c.state}, 0, 0);
        bar.setMessageOverride("New best!");
        testing::TestViewHost host(&bar);
        gfx::ImageSurface surface(bar.bounds().size, 1);
        auto context = surface.context();
        host.displayRoot(context, bar.bounds());
        EXPECT_EQ(bar.messageShown(), c.shown) << toString(c.state) << " " << c.width;
        // Without a restart button there is no frame to inspect; the visibility check above is
        // then the whole test.
        if (bar.restart.isHidden()) continue;
        // No gold ink inside the restart button's frame.
        const Rect button = bar.restart.frame();
        bool gold = false;
        for (double x = button.minX(); x < button.maxX() && !gold; x += 1) {
            for (double y = 0; y < 22 && !gold; y += 1) {
                auto p = surface.pixelAt({x, y});
                // Gold has clearly more red and green than blue. The grey of key caps and captions
                // has nearly equal channels and cannot match.
                gold = p.alpha > 100 && p.red > p.blue + 60 && p.green > p.blue + 30;
            }
        }
        EXPECT_FALSE(gold) << toString(c.state) << " " << c.width;
    }
}

TEST_F(ControlBarTest, AScoreCountsUpWhenItGrowsAndJumpsOtherwise) {
    ScoreBadge badge("medal-fill", "Best score", GameControlBar::gold);
    testing::TestViewHost host(&badge);  // counting needs a window
    // The second argument is the current time in seconds. The result tells whether the value
    // changed, so the same 120 given again below returns false.
    EXPECT_TRUE(badge.updateValue(120, 0)) << "the first value always counts as a change";
    EXPECT_EQ(badge.number.shownValue(), 120) << "the first value shows at once";
    EXPECT_EQ(badge.accessibilityLabel(), "Best score 120");
    EXPECT_FALSE(badge.updateValue(120, 0));
    badge.updateValue(150, 0);
    EXPECT_TRUE(badge.number.isCounting());
    // advance takes the time now, not the time passed, and returns true while the count is under
    // way. The count began at 0, so 0.05 s falls inside it.
    EXPECT_TRUE(badge.advance(0.05));
    EXPECT_GT(badge.number.shownValue(), 120);
    EXPECT_LT(badge.number.shownValue(), 150);
    // Steps in frames until the count reports its end; the limit of 5 s keeps a count that never
    // ends from hanging the test.
    double t = 0.05;
    while (badge.advance(t) && t < 5) t += 1.0 / 60;
    EXPECT_EQ(badge.number.shownValue(), 150);
    EXPECT_FALSE(badge.number.isCounting());
    badge.updateValue(100, t);
    EXPECT_EQ(badge.number.shownValue(), 100) << "a fall jumps";
    // The value is raised to zero when it is stored, not just when it is drawn, so lastValue reads
    // 0 as well.
    badge.updateValue(-7, t);
    EXPECT_EQ(badge.lastValue(), 0) << "never below zero";

    // Outside a window nothing counts: the value is there at once.
    ScoreBadge loose("medal-fill", "Best score", GameControlBar::gold);
    loose.updateValue(5, 0);
    loose.updateValue(500, 0);
    EXPECT_EQ(loose.number.shownValue(), 500);
}

TEST_F(ControlBarTest, PixelsOfTheBarAndItsScore) {
    for (double scale : {1.0, 2.0}) {
        GameControlBar bar;
        bar.setFrame(Rect(0, 0, 300, 22));
        bar.update({.state = S::dead, .isNewBest = true}, 0, 0);
        // A four-digit score is shown in full, which gives the scan of the score column enough ink
        // to find.
        bar.score.setValue(8888);
        testing::TestViewHost host(&bar);
        host.scale = scale;
        gfx::ImageSurface surface(bar.bounds().size, scale);
        auto context = surface.context();
        host.displayRoot(context, bar.bounds());
        // The "R" cap of "R to retry" is the dark grey key fill at its left edge.
        auto cap = surface.pixelAt({3, 11});
        EXPECT_GT(cap.alpha, 20) << scale;
        // Somewhere in the middle the gold "New best!" is drawn.
        bool gold = false;
        // Steps of half a point visit each pixel column at scale 2 and each one twice at scale 1.
        for (double x = 110; x < 190 && !gold; x += 0.5) {
            for (double y = 6; y < 16 && !gold; y += 0.5) {
                auto p = surface.pixelAt({x, y});
                gold = p.alpha > 150 && p.red > p.blue + 60 && p.green > p.blue + 30;
            }
        }
        EXPECT_TRUE(gold) << scale;
        // The score column at the right edge carries light grey digits.
        bool digits = false;
        // The scan starts at x = 280 and accepts only pixels with three equal channels, so the
        // gold message cannot be taken for digits.
        for (double x = 300 - 38 + 18; x < 300 && !digits; x += 0.5) {
            for (double y = 4; y < 18 && !digits; y += 0.5) {
                auto p = surface.pixelAt({x, y});
                digits = p.alpha > 120 && p.red == p.green && p.green == p.blue && p.red > 100;
            }
        }
        EXPECT_TRUE(digits) << scale;
    }
}

}  // namespace
}  // namespace lumetto
