// The seam of blocks, breakout and pong: held keys, starting keys, clicks, the frame step, the layout, the run
// report and the danger glow.
#include <gtest/gtest.h>

#include "ArcadeSaveFixtures.h"
#include "games/GameTable.h"
#include "games/arcade/blocks/BlocksSession.h"
#include "games/arcade/breakout/BreakoutSession.h"
#include "games/arcade/pong/PongSession.h"

namespace lumetto {
namespace {

using testing::keyDownEvent;
using testing::keyUpEvent;

// Each session is made through its row's factory, so the table checks the wiring as well as the
// session itself. Clock and random word are both fixed, so the two pong models at the end see
// identical readings and their seeds must differ by something else.
TEST(CourtSessions, RowsSlotKeysAndHeights) {
    struct Case {
        ArcadeGame game;
        const char* slot;
        double height;
    };
    GameEnvironment environment;
    // 1'700'000'000.123 seconds is 1'700'000'000'123 in whole milliseconds, the lower bound
    // checked for the first seed below.
    environment.now = [] { return Date::fromUnix(1'700'000'000.123); };
    environment.randomWord = [] { return std::uint64_t{5}; };
    for (const auto& c : {Case{ArcadeGame::pong, "pong", 142}, Case{ArcadeGame::breakout, "breakout", 166},
                          Case{ArcadeGame::fallingBlocks, "fallingBlocks", 212}}) {
        const GameRow* row = findGameRow(c.game);
        ASSERT_TRUE(row) << c.slot;
        EXPECT_EQ(row->slotKey, c.slot);
        EXPECT_EQ(row->topMargin, 0);
        auto session = row->make(environment);
        session->setLayoutWidth(300);
        // The width is the one handed to setLayoutWidth; the height is the game's own and the only
        // part that varies between the cases.
        EXPECT_EQ(session->preferredSize(), (Size{300, c.height})) << c.slot;
        EXPECT_EQ(session->state(), GameState::idle);
        EXPECT_EQ(session->difficulty(), "normal");
    }
    // Seeded with the wall clock in whole milliseconds, distinct for models made in the same millisecond.
    auto pong = findGameRow(ArcadeGame::pong)->make(environment);
    auto again = findGameRow(ArcadeGame::pong)->make(environment);
    // The cast is unchecked, so it relies on the pong row really making a PongSession.
    const auto first = static_cast<PongSession&>(*pong).game().rng.state;
    const auto second = static_cast<PongSession&>(*again).game().rng.state;
    // A lower bound, not an exact match, leaves room for whatever tells models of the same
    // millisecond apart.
    EXPECT_GE(first, 1'700'000'000'123u);
    EXPECT_NE(first, second);
}

// Direction follows from the keys held now, not from the last one pressed: one side counts -1, the
// other +1, and both together give 0. Releasing one key of a pair must therefore bring back the
// other's direction without a new press.
TEST(CourtSessions, OppositeKeysCancel) {
    BreakoutSession breakout(1);
    (void)breakout.keyDown(keyDownEvent(keys::left));
    EXPECT_EQ(breakout.state(), GameState::running) << "a steering key starts a ready game";
    EXPECT_EQ(breakout.game().moveDirection, -1);
    (void)breakout.keyDown(keyDownEvent(keys::d));
    EXPECT_EQ(breakout.game().moveDirection, 0);
    breakout.keyUp(keyUpEvent(keys::left));
    EXPECT_EQ(breakout.game().moveDirection, 1);

    PongSession pong(1);
    (void)pong.keyDown(keyDownEvent(keys::w));
    // Up is +1 because the court's y grows upward.
    EXPECT_EQ(pong.game().moveDirection, 1);
    (void)pong.keyDown(keyDownEvent(keys::down));
    EXPECT_EQ(pong.game().moveDirection, 0);
    pong.releaseAllKeys();
    // The direction was already 0 with both keys held, so the empty key set is what shows that the
    // release took effect.
    EXPECT_TRUE(pong.heldKeys().empty());
    EXPECT_EQ(pong.game().moveDirection, 0);

    BlocksSession blocks(1);
    (void)blocks.keyDown(keyDownEvent(keys::right));
    (void)blocks.keyDown(keyDownEvent(keys::a));
    EXPECT_EQ(blocks.game().moveDirection(), 0);
    (void)blocks.keyDown(keyDownEvent(keys::s));
    // Soft drop is tracked apart from steering: it switches on while right and A still cancel each
    // other.
    EXPECT_TRUE(blocks.game().isSoftDropping);
    blocks.keyUp(keyUpEvent(keys::a));
    EXPECT_EQ(blocks.game().moveDirection(), 1);
    blocks.releaseAllKeys();
    EXPECT_EQ(blocks.game().moveDirection(), 0);
    EXPECT_FALSE(blocks.game().isSoftDropping);
}

// Runs the same key through all three sessions, as they must agree on starting and resuming. The
// repeat case expects the key to be taken (keyDown returns true) yet the idle game to stay idle,
// and Return must leave a running game running instead of pausing it.
TEST(CourtSessions, ReturnAndSpaceStartResumeAndDrop) {
    struct Case {
        GameState before;
        keys::KeyCode key;
        bool repeat;
        GameState after;
    };
    for (const auto& c : {Case{GameState::idle, keys::returnKey, false, GameState::running},
                          Case{GameState::idle, keys::space, true, GameState::idle},
                          Case{GameState::dead, keys::space, false, GameState::running},
                          Case{GameState::paused, keys::returnKey, false, GameState::running},
                          Case{GameState::running, keys::returnKey, false, GameState::running}}) {
        PongSession pong(2);
        BreakoutSession breakout(2);
        BlocksSession blocks(2);
        for (GameSession* s : std::initializer_list<GameSession*>{&pong, &breakout, &blocks}) {
            // Non-idle cases go through the real start and pause first, so the session has been
            // through the same steps as in play.
            if (c.before != GameState::idle) s->perform(GameControlAction::start);
            if (c.before == GameState::paused) s->perform(GameControlAction::pause);
        }
        // No control action leads to a dead game, so the state is written directly; for the other
        // cases this only confirms what the actions set.
        pong.game().state = breakout.game().state = blocks.game().state = c.before;
        for (GameSession* s : std::initializer_list<GameSession*>{&pong, &breakout, &blocks}) {
            EXPECT_TRUE(s->keyDown(keyDownEvent(c.key, c.repeat)));
            EXPECT_EQ(s->state(), c.after) << toString(c.before) << " " << c.key;
        }
    }
    // Space drops the falling piece of a running game; Return does not.
    BlocksSession blocks(3);
    blocks.perform(GameControlAction::start);
    // A copy, so that the comparison after Return is with the piece as it was and not with the
    // live one.
    const auto piece = *blocks.game().piece;
    (void)blocks.keyDown(keyDownEvent(keys::returnKey));
    EXPECT_EQ(*blocks.game().piece, piece);
    (void)blocks.keyDown(keyDownEvent(keys::space));
    // No tick runs in between: the drop itself must already have locked the piece into the well.
    EXPECT_FALSE(blocks.game().well.empty());
}

// Rotations count quarter turns from 0 to 3. Up, W and X add one; Z takes one away, and from 0
// that wraps round to 3.
TEST(CourtSessions, BlocksRotateKeysAndIgnoredRepeats) {
    struct Case {
        keys::KeyCode key;
        std::int64_t rotation;
    };
    for (const auto& c : {Case{keys::up, 1}, Case{keys::w, 1}, Case{keys::x, 1}, Case{keys::z, 3}}) {
        BlocksSession blocks(4);
        blocks.perform(GameControlAction::start);
        // A piece placed by hand keeps the result independent of what seed 4 deals.
        blocks.game().piece = BlocksGame::Piece{Tetromino::t, 0, BlocksGame::Cell{3, 10}};
        EXPECT_TRUE(blocks.keyDown(keyDownEvent(c.key)));
        EXPECT_EQ(blocks.game().piece->rotation, c.rotation) << c.key;
        // The repeat is still reported as handled, so the return value alone can't tell whether
        // the piece turned.
        EXPECT_TRUE(blocks.keyDown(keyDownEvent(c.key, true)));
        EXPECT_EQ(blocks.game().piece->rotation, c.rotation) << "a repeat does nothing";
    }
    BlocksSession ready(4);
    EXPECT_TRUE(ready.keyDown(keyDownEvent(keys::left, true)));
    EXPECT_EQ(ready.state(), GameState::idle) << "a repeat does not start the game";
    // A key the game has no use for returns false, unlike an ignored repeat, which returns true.
    EXPECT_FALSE(ready.keyDown(keyDownEvent(keys::q)));
}

TEST(CourtSessions, RestartLeavesAFreshReadyBoard) {
    BlocksSession blocks(6);
    blocks.perform(GameControlAction::start);
    (void)blocks.keyDown(keyDownEvent(keys::space));
    // The dropped piece has left cells in the well, so the restart has something to clear. It ends
    // in the idle state with a piece already dealt, and a new start is needed to play on.
    blocks.perform(GameControlAction::restart);
    EXPECT_EQ(blocks.state(), GameState::idle);
    EXPECT_TRUE(blocks.game().well.empty());
    EXPECT_TRUE(blocks.game().piece);

    BreakoutSession breakout(6);
    breakout.perform(GameControlAction::start);
    breakout.tick(0.05, true);
    breakout.perform(GameControlAction::restart);
    EXPECT_EQ(breakout.state(), GameState::idle);
    EXPECT_EQ(breakout.game().serveTimer, 0);
}

// View points are turned into court points before they steer: pong uses the height, breakout the
// distance from the left. The areas are wider than the 320 layout, so a missing offset would show
// up in the numbers.
TEST(CourtSessions, ClicksStartResumeAndSteer) {
    // A 440 × 142 pong area: its court's bottom is 6 points up.
    PongSession pong(7);
    pong.setLayoutWidth(320);
    pong.mouseDown(Point{100, 130}, Size{440, 142});
    // With y counted from the bottom, a 96-point court starting at 6 ends at 102, so a click at
    // 130 lies outside it.
    EXPECT_EQ(pong.state(), GameState::idle) << "the strip under the band belongs to the control bar";
    pong.mouseDown(Point{100, 50}, Size{440, 142});
    EXPECT_EQ(pong.state(), GameState::running);
    pong.mouseDown(Point{100, 50}, Size{440, 142});
    // 50 up the area less the 6 points below the court gives 44.
    EXPECT_EQ(pong.game().pointerTarget, 44.0);
    pong.mouseMoved(Point{0, 20}, Size{440, 142});
    // 20 - 6 = 14. The x changed from 100 to 0 as well and has no effect on the target.
    EXPECT_EQ(pong.game().pointerTarget, 14.0);

    BreakoutSession breakout(7);
    breakout.setLayoutWidth(320);
    // A tick sizes the court to the layout width; a step of 0 does so without letting game time
    // pass.
    breakout.tick(0, true);
    breakout.perform(GameControlAction::start);
    breakout.perform(GameControlAction::pause);
    breakout.mouseDown(Point{100, 50}, Size{440, 166});
    EXPECT_EQ(breakout.state(), GameState::running) << "a click resumes";
    breakout.mouseMoved(Point{100, 50}, Size{440, 166});
    // (440 - 320) / 2 = 60 points lie left of the court, so x 100 becomes 40.
    EXPECT_EQ(breakout.game().pointerTarget, 40.0) << "the 320 court starts 60 points in";

    // Blocks: clicks left or right of the piece shift it, on it they turn it. The well starts at 110.
    BlocksSession blocks(7);
    blocks.perform(GameControlAction::start);
    // All three clicks share y 50, so x alone decides between shifting and turning. The piece
    // starts at column 4, goes to 3, and comes back to 4 before it is turned.
    blocks.game().piece = BlocksGame::Piece{Tetromino::o, 0, BlocksGame::Cell{4, 10}};
    blocks.mouseDown(Point{110 + 12, 50}, Size{320, 212});
    EXPECT_EQ(blocks.game().piece->origin.x, 3);
    blocks.mouseDown(Point{110 + 95, 50}, Size{320, 212});
    EXPECT_EQ(blocks.game().piece->origin.x, 4);
    blocks.mouseDown(Point{110 + 45, 50}, Size{320, 212});
    // The rotation count rises even for the square piece, which looks the same after a turn.
    EXPECT_EQ(blocks.game().piece->rotation, 1);
}

TEST(CourtSessions, TickSizesTheCourtAndEasesThePongBuddy) {
    PongSession pong(8);
    pong.setLayoutWidth(360);
    pong.perform(GameControlAction::start);
    pong.tick(1.0 / 60, true);
    // The width is the layout's. The heights, 96 here and 120 for breakout, are both 46 less than
    // the preferred heights of 142 and 166.
    EXPECT_EQ(pong.game().court, (Size{360, 96}));
    pong.game().playerY = 80;
    const double before = pong.buddyY();
    pong.tick(1.0 / 60, false);
    // The step covers 18 / 60 = 0.3 of the remaining distance: from 48 the buddy would move to 48
    // + 0.3 × 32 = 57.6. It eases even though the tick's second argument is false.
    EXPECT_NEAR(pong.buddyY(), before + 0.3 * (80 - before), 1e-9) << "18 dt of the way";

    BreakoutSession breakout(8);
    breakout.setLayoutWidth(360);
    breakout.tick(1.0 / 60, true);
    // Breakout was never started here, so the court is sized in the ready state too.
    EXPECT_EQ(breakout.game().court, (Size{360, 120}));
}

// Each game measures progress in its own way: pong by score, breakout by boards cleared, blocks by
// full tens of lines, so 9 lines are still phase 0 and 10 are phase 1.
TEST(CourtSessions, RunReportPhases) {
    PongSession pong(9);
    pong.game().score = 14;
    EXPECT_EQ(pong.phase(), 2);
    BreakoutSession breakout(9);
    breakout.game().boardsCleared = 3;
    EXPECT_EQ(breakout.phase(), 3);
    BlocksSession blocks(9);
    blocks.game().lines = 9;
    EXPECT_EQ(blocks.phase(), 0);
    blocks.game().lines = 10;
    EXPECT_EQ(blocks.phase(), 1);
}

// Strength is a base, 0.75 for the last life or 0.55 for a long rally, plus 0.0625 times a pulse
// between 0 and 1. The last life wins when both apply, as the paused case shows. A rally's glow
// outlasts the game, while the last life's ends with it.
TEST(CourtSessions, DangerGlow) {
    struct Case {
        const char* name;
        std::int64_t lives;
        GameState state;
        std::optional<double> rallyAge;
        std::optional<gfx::Color> color;
        double strength;
    };
    const gfx::Color red = gfx::Color::rgb(0.95, 0.18, 0.18), gold = gfx::Color::rgb(0.9, 0.69, 0.28);
    // At time 0 the pulses sit at their middle: 0.5.
    for (const auto& c : {
             Case{"three lives", 3, GameState::running, std::nullopt, std::nullopt, 0},
             Case{"last life", 1, GameState::running, std::nullopt, red, 0.75 + 0.0625 * 0.5},
             Case{"last life paused", 1, GameState::paused, 0.6, red, 0.75 + 0.0625 * 0.5},
             Case{"last life over", 1, GameState::dead, std::nullopt, std::nullopt, 0},
             Case{"rally fading in", 2, GameState::running, 0.15, gold, (0.55 + 0.0625 * 0.5) * 0.5},
             Case{"rally", 2, GameState::running, 0.6, gold, 0.55 + 0.0625 * 0.5},
             Case{"rally after the game", 2, GameState::dead, 0.6, gold, 0.55 + 0.0625 * 0.5},
             Case{"rally in the ready state", 2, GameState::idle, 0.6, std::nullopt, 0},
         }) {
        PongSession pong(10);
        pong.game().lives = c.lives;
        pong.game().state = c.state;
        pong.game().longRallyAge = c.rallyAge;
        const auto glow = pong.dangerGlow();
        // Asserting that both are present or both absent makes it sound to dereference c.color
        // below.
        ASSERT_EQ(glow.has_value(), c.color.has_value()) << c.name;
        if (glow) {
            EXPECT_EQ(glow->color, *c.color) << c.name;
            EXPECT_NEAR(glow->strength, c.strength, 1e-12) << c.name;
        }
    }
    BreakoutSession breakout(10);
    breakout.perform(GameControlAction::start);
    EXPECT_FALSE(breakout.dangerGlow());
    breakout.game().lives = 1;
    // The pulse runs 0.9 times a second, so a quarter of a cycle takes 0.25 / 0.9 seconds and
    // brings it to 1: 0.75 + 0.0625 = 0.8125.
    breakout.game().time = 0.25 / 0.9;  // the pulse's top
    ASSERT_TRUE(breakout.dangerGlow());
    EXPECT_NEAR(breakout.dangerGlow()->strength, 0.8125, 1e-12);
    EXPECT_FALSE(BlocksSession(10).dangerGlow()) << "blocks shows none";
}

// The callback is set once and must outlive a restore. The final list also shows that restoring
// does not report the old best of 3 again.
TEST(CourtSessions, NewBestReachesTheHostOnceAndAfterARestore) {
    PongSession pong(11);
    std::vector<std::int64_t> told;
    pong.onNewBest = [&](std::int64_t b) { told.push_back(b); };
    pong.perform(GameControlAction::start);
    pong.game().score = 3;
    pong.game().lives = 1;
    pong.game().serveTimer = 0;
    // The ball is already past the left edge and moves on by 100 / 60, about 1.7 points, in the
    // tick. With one life left and no serve pending, that loss ends the game and settles the best
    // score.
    pong.game().ballCenter = Point{-4.5, 48};
    pong.game().ballVelocity = Point{-100, 0};
    pong.tick(1.0 / 60, true);
    EXPECT_EQ(told, std::vector<std::int64_t>{3});
    pong.restore(pong.saveData());
    pong.perform(GameControlAction::start);
    // The second score must beat the restored best of 3, or nothing would be reported.
    pong.game().score = 5;
    pong.game().lives = 1;
    pong.game().serveTimer = 0;
    pong.game().ballCenter = Point{-4.5, 48};
    pong.game().ballVelocity = Point{-100, 0};
    pong.tick(1.0 / 60, true);
    EXPECT_EQ(told, (std::vector<std::int64_t>{3, 5}));
}

}  // namespace
}  // namespace lumetto
