/*
 * Checks the rules of the falling-piece game by writing its public fields directly and then
 * driving it in one of two ways: step() runs a single fixed step, while advance() takes a frame
 * time, cuts it into steps and also moves the buddy. Most cases begin with runningWith(), which
 * starts a seeded game and swaps in a chosen piece, and then compare the well, score, timers and
 * state afterwards. The static functions for spawning, speeds and scores are checked on their own.
 * Where "nothing happened" must be shown, the encoded game is compared before and after.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "games/arcade/blocks/BlocksGame.h"

namespace lumetto {
namespace {

using Cell = BlocksGame::Cell;
using Piece = BlocksGame::Piece;
// At 240 steps a second, the delays below turn into step counts: 0.05 s is 12 steps and 0.45 s is
// 108.
constexpr double step = 1.0 / 240;

// A running game with an empty well and the given piece falling.
BlocksGame runningWith(Piece piece, std::uint64_t seed = 7) {
    // The order matters: newGame() spawns a piece of its own, so the wanted one has to be written
    // afterwards. The well stays empty and the seed still decides which pieces follow.
    BlocksGame game(seed);
    game.newGame();
    game.piece = piece;
    return game;
}

// The default gap of -1 matches no column, so the row comes out full. With a gap of 0, columns 1
// to 9 are filled and one cell in column 0 completes the row.
void fillRow(BlocksGame& game, std::int64_t y, std::int64_t gapColumn = -1) {
    for (std::int64_t x = 0; x < BlocksGame::wellWidth; ++x)
        if (x != gapColumn) game.well[Cell{x, y}] = Tetromino::z;
}

TEST(BlocksModel, FirstBagGivesNextThenPiece) {
    for (std::uint64_t seed : {0ull, 1ull, 42ull, 0xFFFFFFFFFFFFFFFFull}) {
        SplitMix64 rng(seed);
        std::vector<Tetromino> bag(allTetrominoes.begin(), allTetrominoes.end());
        rng.shuffle(bag);
        BlocksGame game(seed);
        // Pieces are drawn from the back of the shuffled bag. The constructor draws the preview
        // first (bag[6]) and the falling piece second (bag[5]), which leaves five.
        EXPECT_EQ(game.next, bag[6]) << seed;
        ASSERT_TRUE(game.piece) << seed;
        EXPECT_EQ(*game.piece, BlocksGame::spawnPiece(bag[5])) << seed;
        EXPECT_EQ(game.bag, std::vector<Tetromino>(bag.begin(), bag.begin() + 5)) << seed;
        EXPECT_EQ(game.state, GameState::idle);

        // A new game empties the bag and shuffles a fresh one from where the generator stands.
        SplitMix64 later = game.rng;
        std::vector<Tetromino> second(allTetrominoes.begin(), allTetrominoes.end());
        // The shuffle runs on a copy, so the game's own generator is still at the same place when
        // newGame() makes its shuffle.
        later.shuffle(second);
        game.newGame();
        // Here the order is the reverse of the constructor's: the falling piece takes the last
        // entry and the preview the one before it.
        EXPECT_EQ(*game.piece, BlocksGame::spawnPiece(second[6])) << seed;
        EXPECT_EQ(game.next, second[5]) << seed;
        EXPECT_EQ(game.bag.size(), 5u);
        EXPECT_EQ(game.state, GameState::running);
    }
}

TEST(BlocksModel, SpawnPutsTheTopRowOnRowSeventeen) {
    struct Case {
        Tetromino kind;
        Cell origin;
    };
    // The origin is the corner of the piece's box, not a cell. The i and t pieces reach two rows
    // above it, so 15 + 2 = 17; the o piece reaches one, so it starts at 16.
    for (const auto& c : {Case{Tetromino::i, {3, 15}}, Case{Tetromino::o, {4, 16}}, Case{Tetromino::t, {3, 15}},
                          Case{Tetromino::l, {3, 15}}}) {
        const Piece p = BlocksGame::spawnPiece(c.kind);
        EXPECT_EQ(p.origin, c.origin) << toString(c.kind);
        std::int64_t top = 0;
        for (const Cell& cell : BlocksGame::pieceCells(p)) top = std::max(top, cell.y);
        EXPECT_EQ(top, 17) << toString(c.kind);
    }
}

TEST(BlocksModel, QuarterTurnsAreClockwiseAndTheOPieceTurnsInPlace) {
    // The t piece points up at rotation 0; a clockwise turn points it right.
    const auto turned = BlocksGame::pieceCells(Tetromino::t, 1, Cell{0, 0});
    // The order of the cells is kept through a turn. In a box three cells wide, (x, y) goes to (y,
    // 2 - x): the left arm (0, 1) becomes (1, 2), and the tip (1, 2) becomes (2, 1).
    EXPECT_EQ(turned[0], (Cell{1, 2}));
    EXPECT_EQ(turned[3], (Cell{2, 1}));
    for (int r = 0; r < 4; ++r) {
        auto cells = BlocksGame::pieceCells(Tetromino::o, r, Cell{0, 0});
        // Sorting makes the check independent of cell order. Cells compare by row first and then
        // by column, which is why (1, 0) comes before (0, 1) in the expected list.
        std::sort(cells.begin(), cells.end());
        EXPECT_EQ(cells, (std::array<Cell, 4>{Cell{0, 0}, Cell{1, 0}, Cell{0, 1}, Cell{1, 1}})) << r;
    }
}

TEST(BlocksModel, LevelCurves) {
    struct Case {
        std::int64_t level;
        double fall, lock;
    };
    // The cases sit at the bends of both curves. Fall speed gains 0.7 a level up to level 10, then
    // 0.25: 8.2 + 47 * 0.25 = 19.95 at level 57, and level 58 would give 20.2 but is held at 20.
    // The lock delay loses 0.01 a level up to 10, then 0.008, so level 29 would give 0.198 and is
    // held at 0.2.
    for (const auto& c : {Case{0, 1.2, 0.45}, Case{10, 8.2, 0.35}, Case{28, 12.7, 0.206}, Case{29, 12.95, 0.2},
                          Case{57, 19.95, 0.2}, Case{58, 20, 0.2}, Case{500, 20, 0.2}}) {
        EXPECT_NEAR(BlocksGame::fallSpeed(c.level), c.fall, 1e-9) << c.level;
        EXPECT_NEAR(BlocksGame::lockDelay(c.level), c.lock, 1e-9) << c.level;
    }
}

TEST(BlocksModel, LineScores) {
    struct Case {
        std::int64_t rows, level, points;
    };
    // Points are 1, 3, 5 or 8 for one to four rows, times level + 1: four rows at level 2 give 8 *
    // 3 = 24. Counts outside the table are clamped, so 7 rows score as 4 and -1 as none.
    for (const auto& c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{2, 0, 3}, Case{3, 0, 5}, Case{4, 0, 8}, Case{4, 2, 24},
                          Case{1, 9, 10}, Case{7, 0, 8}, Case{-1, 3, 0}})
        EXPECT_EQ(BlocksGame::lineScore(c.rows, c.level), c.points) << c.rows << " rows at level " << c.level;
}

TEST(BlocksModel, HeldKeyShiftsAtOnceThenAfterTheDelayThenSteadily) {
    BlocksGame game = runningWith(Piece{Tetromino::o, 0, Cell{0, 10}});
    game.setMoveDirection(1);
    EXPECT_EQ(game.piece->origin.x, 1) << "at once";
    std::vector<int> shiftSteps;
    // The 80 steps take a third of a second, in which the piece falls only 0.4 of a row. It cannot
    // land and lock while the shifts are being recorded.
    for (int n = 1; n <= 80; ++n) {
        const auto before = game.piece->origin.x;
        game.advance(step);
        if (game.piece->origin.x != before) shiftSteps.push_back(n);
    }
    // 0.17 s is 40.8 steps; then every 12 steps.
    EXPECT_EQ(shiftSteps, (std::vector<int>{41, 53, 65, 77}));

    // Releasing and pressing again shifts at once and waits the full delay again.
    game.setMoveDirection(0);
    game.setMoveDirection(1);
    // One shift at once and four repeats had brought the piece to column 5, so the new press makes
    // it 6.
    EXPECT_EQ(game.piece->origin.x, 6);
    for (int n = 1; n <= 40; ++n) game.advance(step);
    EXPECT_EQ(game.piece->origin.x, 6);
    game.advance(step);
    EXPECT_EQ(game.piece->origin.x, 7);
    // Setting the same value again does nothing.
    game.setMoveDirection(1);
    EXPECT_EQ(game.piece->origin.x, 7);
}

TEST(BlocksModel, RotationKicks) {
    struct Case {
        const char* name;
        Piece piece;
        std::vector<Cell> blocked;
        bool turns;
        Cell origin;
    };
    // A vertical i in the rightmost column (cells x = origin.x + 2).
    const Piece rightI{Tetromino::i, 1, Cell{7, 5}};
    std::vector<Cell> cage;  // every cell around a t piece at (3, 5) rotation 0, so no offset fits
    for (std::int64_t y = 4; y <= 9; ++y)
        for (std::int64_t x = 0; x < 10; ++x)
            if (!(y == 6 && x >= 3 && x <= 5) && !(y == 7 && x == 4)) cage.push_back(Cell{x, y});
    // A t at (3, 0) on the floor whose right turn would put a cell at (4, 0); blocking it and the sideways
    // places leaves only the lift.
    const std::vector<Cell> floorBlocks = {{4, 0}, {2, 0}, {3, 0}, {5, 0}, {6, 0}, {1, 0}};
    for (const auto& c : {
             Case{"kick left off the wall", rightI, {}, true, Cell{6, 5}},
             Case{"no offset fits", Piece{Tetromino::t, 0, Cell{3, 5}}, cage, false, Cell{3, 5}},
             Case{"lifted a row", Piece{Tetromino::t, 0, Cell{3, 0}}, floorBlocks, true, Cell{3, 1}},
         }) {
        BlocksGame game = runningWith(c.piece);
        for (const Cell& b : c.blocked) game.well[b] = Tetromino::o;
        // The starting place must be free, or a refused turn would say nothing about the kicks.
        ASSERT_TRUE(game.fits(c.piece.kind, c.piece.rotation, c.piece.origin)) << c.name;
        EXPECT_EQ(game.rotate(true), c.turns) << c.name;
        EXPECT_EQ(game.piece->origin, c.origin) << c.name;
        EXPECT_EQ(game.piece->rotation, c.turns ? (c.piece.rotation + 1) % 4 : c.piece.rotation) << c.name;
        // Draining hands over the waiting cues and empties the list. A refused turn must add no
        // cue, and starting the game must not have left one behind.
        EXPECT_EQ(game.drainCues(), c.turns ? std::vector{BlocksGame::Cue::rotated} : std::vector<BlocksGame::Cue>{})
            << c.name;
        EXPECT_TRUE(game.cues.empty());
    }
}

TEST(BlocksModel, ActionsOutsideARunningGameDoNothing) {
    BlocksGame ready(3);
    const std::string before = ready.encode();
    EXPECT_FALSE(ready.move(1));
    EXPECT_FALSE(ready.rotate(true));
    ready.hardDrop();
    EXPECT_EQ(ready.encode(), before);

    BlocksGame held = runningWith(Piece{Tetromino::o, 0, Cell{4, 10}});
    // A positive hold timer blocks input even though the game is running and a piece is present.
    held.holdTimer = 0.3;
    EXPECT_FALSE(held.move(1));
    EXPECT_FALSE(held.rotate(false));
}

TEST(BlocksModel, FallsAtTheLevelSpeedAndSoftDropsAtTwenty) {
    BlocksGame game = runningWith(Piece{Tetromino::o, 0, Cell{4, 16}});
    // The 0.2 row left after this second is carried on. The soft drop then adds 10 rows in half a
    // second, and 10.2 makes ten whole rows, from 15 down to 5.
    for (int n = 0; n < 240; ++n) game.step(step);
    EXPECT_EQ(game.piece->origin.y, 15) << "1.2 rows in a second: one whole row";
    game.isSoftDropping = true;
    for (int n = 0; n < 120; ++n) game.step(step);
    EXPECT_EQ(game.piece->origin.y, 5) << "20 rows a second";
}

TEST(BlocksModel, RestingPieceLocksAfterTheDelayAndMovingResetsIt) {
    BlocksGame game = runningWith(Piece{Tetromino::o, 0, Cell{0, 0}});
    // 0.45 s is 108 steps, and the sum of 108 steps falls a hair short of it; moving at step 100 starts the
    // timer again.
    for (int n = 0; n < 100; ++n) game.step(step);
    // The timer is optional and is read through a pointer-like access below, so the test has to
    // stop here if it is empty.
    ASSERT_TRUE(game.lockTimer);
    EXPECT_TRUE(game.move(1));
    EXPECT_EQ(*game.lockTimer, 0);
    for (int n = 0; n < 108; ++n) game.step(step);
    EXPECT_EQ(game.piece->origin, (Cell{1, 0}));
    // Step 109 carries the timer past the delay. No row is full, so locking and spawning the next
    // piece both happen within this one step.
    game.step(step);
    EXPECT_TRUE(game.well.contains(Cell{1, 0}));
    EXPECT_TRUE(game.well.contains(Cell{2, 1}));
    EXPECT_NE(game.piece->origin, (Cell{1, 0})) << "the next piece spawned";
    EXPECT_DOUBLE_EQ(game.buddy.squash, 0.25);
}

TEST(BlocksModel, HardDropLocksAtTheGhostWithoutPoints) {
    BlocksGame game = runningWith(Piece{Tetromino::i, 0, Cell{3, 10}});
    // The flat i lies two rows above its origin, so an origin at y = -2 is what puts its cells on
    // the floor.
    EXPECT_EQ(game.dropPosition()->origin, (Cell{3, -2}));
    game.hardDrop();
    for (std::int64_t x = 3; x <= 6; ++x) EXPECT_EQ(game.well.at(Cell{x, 0}), Tetromino::i);
    EXPECT_EQ(game.score, 0);
}

TEST(BlocksModel, ClearingRowsScoresDropsTheRestAndFlashes) {
    struct Case {
        std::int64_t linesBefore;
        std::int64_t points;
        bool banner;
    };
    // Scoring uses the level from before the clear: going from 6 to 10 lines still pays 8 * 1,
    // while 20 lines means level 2 and pays 8 * 3. The banner appears when the clear crosses a
    // multiple of ten, as from 6 to 10 or 9 to 13, but not from 20 to 24.
    for (const auto& c : {Case{0, 8, false}, Case{20, 24, false}, Case{6, 8, true}, Case{9, 8, true}}) {
        BlocksGame game = runningWith(Piece{Tetromino::i, 1, Cell{-2, 10}});
        game.lines = c.linesBefore;
        for (std::int64_t y = 0; y < 4; ++y) fillRow(game, y, 0);
        game.well[Cell{5, 4}] = Tetromino::t;
        game.hardDrop();
        EXPECT_EQ(game.score, c.points) << c.linesBefore;
        EXPECT_EQ(game.lines, c.linesBefore + 4);
        EXPECT_EQ(game.lastClear, 4);
        EXPECT_EQ(game.pops.size(), 4u);
        EXPECT_EQ(game.pops[3].row, 3);
        EXPECT_EQ(game.buddy.hop, 0.0);
        EXPECT_EQ(game.phaseBannerAge.has_value(), c.banner) << c.linesBefore;
        // One cell in total also shows that the locked piece's own four cells left with the rows.
        ASSERT_EQ(game.well.size(), 1u) << "the cell above fell four rows";
        EXPECT_EQ(game.well.begin()->first, (Cell{5, 0}));
        EXPECT_EQ(game.well.begin()->second, Tetromino::t);
    }
}

TEST(BlocksModel, LockingAboveTheTopEndsTheRunEvenWhenRowsClear) {
    BlocksGame game = runningWith(Piece{Tetromino::i, 1, Cell{-2, 15}});
    for (std::int64_t y = 0; y < 15; ++y) game.well[Cell{0, y}] = Tetromino::j;
    fillRow(game, 15, 0);
    std::int64_t told = 0;
    // A best of 0 lets the single point from row 15 count as a new best, so the callback must fire
    // although the run ends in the same lock.
    game.best = 0;
    game.onNewBest = [&](std::int64_t b) { told = b; };
    // Cells at rows 15…18 of column 0: row 15 becomes full, row 18 lies above the well.
    game.hardDrop();
    EXPECT_EQ(game.state, GameState::dead);
    EXPECT_EQ(game.lives, 0);
    EXPECT_EQ(game.lines, 1);
    EXPECT_TRUE(game.didBeatBest);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(game.piece);
}

TEST(BlocksModel, APieceThatCannotEnterEndsTheRun) {
    BlocksGame game(11);
    game.newGame();
    game.piece.reset();
    // A spawning t needs (4, 17), which this row blocks. The gap in column 9 keeps the row from
    // being full without making room for the piece.
    fillRow(game, 17, 9);
    game.best = 5;
    int calls = 0;
    game.onNewBest = [&](std::int64_t) { ++calls; };
    game.next = Tetromino::t;
    game.holdTimer = step / 2;  // the hold runs out in the next step and spawns
    game.step(step);
    EXPECT_EQ(game.state, GameState::dead);
    EXPECT_FALSE(game.didBeatBest);
    EXPECT_EQ(calls, 0);
    EXPECT_DOUBLE_EQ(game.buddy.squint, 0.7);
}

TEST(BlocksModel, FrameTimesThatMoveNothing) {
    // NaN and infinity are covered as well as zero and negative times. Comparing the whole encoded
    // game also shows that the buddy's blink clock did not move.
    for (double dt : {0.0, -0.1, std::nan(""), std::numeric_limits<double>::infinity()}) {
        BlocksGame game(5);
        game.newGame();
        const std::string before = game.encode();
        game.advance(dt);
        EXPECT_EQ(game.encode(), before) << dt;
    }
}

TEST(BlocksModel, LongFrameRunsAtMostATenthOfASecond) {
    BlocksGame game(5);
    game.newGame();
    game.buddy.squint = 0.7;
    game.advance(0.5);
    // A frame of 0.5 s is cut to 0.1 s for the game, which is 24 steps, while the buddy's squint
    // loses the full 0.5 and drops from 0.7 to 0.2.
    EXPECT_NEAR(game.time, 24 * step, 1e-12);
    EXPECT_NEAR(game.buddy.squint, 0.2, 1e-12) << "the buddy moves by the whole frame";
    EXPECT_NEAR(game.buddy.blink, 0.5, 1e-12);
}

TEST(BlocksModel, PauseAndResumeOnlyMoveTheirOwnStates) {
    BlocksGame game(5);
    game.pause();
    EXPECT_EQ(game.state, GameState::idle);
    game.newGame();
    game.resume();
    EXPECT_EQ(game.state, GameState::running);
    game.pause();
    EXPECT_EQ(game.state, GameState::paused);
    const double t = game.time;
    // In a running game this frame would be 12 steps.
    game.advance(0.05);
    EXPECT_EQ(game.time, t) << "paused games do not step";
    game.resume();
    EXPECT_EQ(game.state, GameState::running);
}

}  // namespace
}  // namespace lumetto
