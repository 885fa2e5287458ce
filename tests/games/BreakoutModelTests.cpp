/*
 * Checks the brick-breaking game by placing the ball a fraction of a point from a wall, brick or
 * paddle and running a single step. inPlay() builds most of these positions by starting a game,
 * skipping the serve and replacing the bricks and the ball. At 100 points a second the ball covers
 * about 0.42 of a point in a step, which is why the starting places lie so close to what they hit.
 * Layouts, curves and brick rectangles are checked directly, and the serve is compared with a copy
 * of the game's generator.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "games/arcade/breakout/BreakoutGame.h"

namespace lumetto {
namespace {

using Brick = BreakoutGame::Brick;
constexpr double step = 1.0 / 240;

// A running board-0 game past its serve, with the given bricks standing and the ball placed.
BreakoutGame inPlay(std::set<Brick> bricks, Point ball, Point velocity) {
    BreakoutGame game(9);
    // newGame() comes first, as it sets up the board and the serve that the following lines
    // replace.
    game.newGame();
    game.serveTimer = 0;
    game.bricks = std::move(bricks);
    // Remaining hits are kept by brick, and on a real board each entry belongs to a standing
    // brick. Clearing them avoids entries for bricks that were just taken away; a test that wants
    // a tough brick adds it afterwards.
    game.hits.clear();
    game.ballCenter = ball;
    game.ballVelocity = velocity;
    return game;
}

TEST(BreakoutModel, BoardLayouts) {
    struct Case {
        std::int64_t board;
        std::size_t rows, bricks, tough;
    };
    // The counts follow four shapes in turn: full, half, pyramid and columns. On board 2 the
    // pyramid has 12 + 10 + 8 + 6 + 4 = 40 bricks. The tough counts equal the top row on boards 2
    // to 4 and the top two rows from board 5 on: on board 6 that is 2 + 4 = 6.
    for (const auto& c : {Case{0, 4, 48, 0}, Case{1, 4, 24, 0}, Case{2, 5, 40, 4}, Case{3, 5, 40, 8},
                          Case{4, 6, 72, 12}, Case{5, 6, 36, 12}, Case{6, 6, 42, 6}, Case{7, 6, 48, 16},
                          Case{8, 6, 72, 24}, Case{9, 6, 36, 12}, Case{10, 6, 42, 6}, Case{11, 6, 48, 16}}) {
        const auto bricks = BreakoutGame::layout(c.board);
        const auto hits = BreakoutGame::toughHits(c.board, bricks);
        EXPECT_EQ(static_cast<std::size_t>(BreakoutGame::rowCount(c.board)), c.rows) << c.board;
        EXPECT_EQ(bricks.size(), c.bricks) << c.board;
        EXPECT_EQ(hits.size(), c.tough) << c.board;
        for (const auto& [brick, left] : hits) {
            EXPECT_EQ(left, 2);
            EXPECT_TRUE(bricks.contains(brick));
        }
    }
    // The pyramid's rows narrow by one column on each side; the columns board leaves 1, 4, 7 and 10 empty.
    const auto pyramid = BreakoutGame::layout(6);
    // With six rows, row 5 has lost five columns on each side, which leaves columns 5 and 6. Row 1
    // has lost one, so column 0 is empty there.
    EXPECT_TRUE(pyramid.contains(Brick{5, 5}) && pyramid.contains(Brick{6, 5}));
    EXPECT_FALSE(pyramid.contains(Brick{4, 5}) || pyramid.contains(Brick{0, 1}));
    const auto columns = BreakoutGame::layout(3);
    EXPECT_FALSE(columns.contains(Brick{4, 0}));
    EXPECT_TRUE(columns.contains(Brick{5, 0}));
}

TEST(BreakoutModel, Curves) {
    struct Case {
        std::int64_t board;
        double paddle, speed, angle;
    };
    // The cases mark the bends. The paddle keeps 36 up to board 10, then loses 1 a board down to
    // 24 at board 22. Speed gains 11 a board up to 10 and then 4, stopping at 420: 260 + 39 * 4 =
    // 416 on board 49. The angle gains 0.02 and then 0.01, and stops at 0.8.
    for (const auto& c : {Case{0, 36, 150, 0.45}, Case{10, 36, 260, 0.65}, Case{11, 35, 264, 0.66},
                          Case{22, 24, 308, 0.77}, Case{25, 24, 320, 0.8}, Case{49, 24, 416, 0.8},
                          Case{50, 24, 420, 0.8}, Case{90, 24, 420, 0.8}}) {
        EXPECT_DOUBLE_EQ(BreakoutGame::paddleWidth(c.board), c.paddle) << c.board;
        EXPECT_NEAR(BreakoutGame::launchSpeed(c.board), c.speed, 1e-9) << c.board;
        EXPECT_NEAR(BreakoutGame::launchAngleLimit(c.board), c.angle, 1e-9) << c.board;
    }
}

TEST(BreakoutModel, BrickRectanglesHangFromTheTopWall) {
    BreakoutGame game(1);
    // 320 / 12 = 26.67: cells of 26 with 4 points left over on each side.
    EXPECT_EQ(game.brickRect(Brick{0, 3}), Rect(4, 108, 25, 8));
    EXPECT_EQ(game.brickRect(Brick{11, 0}), Rect(290, 81, 25, 8));
    game.court = Size{441, 120};
    // Cells are rounded down to whole points: 441 / 12 gives 36, and the 9 left over are split
    // into 4.5 on each side.
    EXPECT_EQ(game.brickRect(Brick{0, 0}), Rect(4.5, 81, 35, 8));
}

TEST(BreakoutModel, ServeHoldsTheBallOnThePaddleUntilStep169) {
    BreakoutGame game(1234);
    game.newGame();
    game.moveDirection = 1;
    // The copy is taken after newGame(), so it stands where the game's generator will be when the
    // serve draws its angle.
    SplitMix64 expected = game.rng;
    // The serve lasts 0.7 s, which is 168 steps, but the ball is still held after the last of them
    // and leaves on the next.
    for (int n = 1; n <= 168; ++n) {
        game.advance(step);
        ASSERT_EQ(game.ballVelocity, (Point{0, 0})) << n;
        ASSERT_EQ(game.ballCenter, (Point{game.paddleX, 13})) << n;
    }
    // The paddle moves one point a step, so it would reach 160 + 168 = 328. It stops at 302, where
    // its half width of 18 touches the wall at 320.
    EXPECT_DOUBLE_EQ(game.paddleX, 302) << "the paddle moved to the wall";
    game.advance(step);
    const double theta = expected.nextReal(-0.45, 0.45);
    EXPECT_EQ(game.serveTimer, 0);
    EXPECT_DOUBLE_EQ(game.ballVelocity.x, 150 * std::sin(theta));
    EXPECT_DOUBLE_EQ(game.ballVelocity.y, 150 * std::cos(theta));
    // Equal generators show that the serve drew exactly one number.
    EXPECT_EQ(game.rng, expected);
}

TEST(BreakoutModel, PaddleBounceAngles) {
    struct Case {
        double ballX, ballY;
        Point velocity;
        double angle;  // off the vertical, towards +x
        double speed;
    };
    // Paddle at 160, 36 wide: its top edge is y = 10, its ends x = 142 and 178; the ball's radius is 3.
    for (const auto& c : {Case{160, 13.2, {0, -100}, 0, 102}, Case{181, 8.4, {0, -100}, std::numbers::pi / 3, 102},
                          Case{139, 8.4, {0, -100}, -std::numbers::pi / 3, 102},
                          Case{169, 13.2, {0, -194}, 9.0 / 21 * std::numbers::pi / 3, 195}}) {
        BreakoutGame game = inPlay({Brick{0, 3}}, Point{c.ballX, c.ballY}, c.velocity);
        game.step(step);
        EXPECT_EQ(game.rally, 1) << c.ballX;
        EXPECT_DOUBLE_EQ(game.buddy.squash, 0.3);
        // The ball is lifted until it rests on the paddle's top edge, 10 + 3, even when it was
        // caught as low as 8.4.
        EXPECT_GE(game.ballCenter.y, 13);
        // The arguments are x and then y on purpose, which measures the angle from the vertical
        // and not from the x axis.
        EXPECT_NEAR(std::atan2(game.ballVelocity.x, game.ballVelocity.y), c.angle, 1e-9) << c.ballX;
        EXPECT_NEAR(std::hypot(game.ballVelocity.x, game.ballVelocity.y), c.speed, 1e-9) << c.ballX;
    }
}

TEST(BreakoutModel, BallsThePaddleDoesNotCatch) {
    // Moving up through the paddle, or already below its bottom edge.
    for (const auto& [ball, velocity] : {std::pair{Point{160, 9}, Point{0, 100}}, std::pair{Point{160, 5.9}, Point{0, -1}}}) {
        BreakoutGame game = inPlay({Brick{0, 3}}, ball, velocity);
        game.step(step);
        EXPECT_EQ(game.rally, 0);
        EXPECT_EQ(game.ballVelocity, velocity);
    }
}

TEST(BreakoutModel, ToughBrickCracksThenScoresDouble) {
    // The top of the ball is at 107.8, just under the brick's lower edge at 108, so one step makes
    // them touch.
    BreakoutGame game = inPlay({Brick{5, 4}, Brick{0, 0}}, Point{146, 104.8}, Point{0, 100});
    game.boardsCleared = 2;  // five rows: row 4 is the top one, (134, 108, 25, 8)
    game.hits = {{Brick{5, 4}, 2}};
    game.step(step);
    EXPECT_EQ(game.hits.at(Brick{5, 4}), 1);
    EXPECT_EQ(game.score, 0);
    EXPECT_LT(game.ballVelocity.y, 0) << "bounced down";
    // The first hit sent the ball downwards, so it is put back to strike the brick again.
    game.ballCenter = Point{146, 104.8};
    game.ballVelocity = Point{0, 100};
    game.step(step);
    EXPECT_FALSE(game.bricks.contains(Brick{5, 4}));
    EXPECT_FALSE(game.hits.contains(Brick{5, 4}));
    // A brick is worth its row + 1 + boards cleared, here 4 + 1 + 2 = 7, and a tough one pays
    // double, 14. The first hit paid nothing.
    EXPECT_EQ(game.score, 2 * (4 + 1 + 2));
    ASSERT_EQ(game.pops.size(), 1u);
    EXPECT_EQ(game.pops[0].rect, Rect(134, 108, 25, 8));
}

TEST(BreakoutModel, BrickBounceSides) {
    struct Case {
        Point ball, velocity, after;
    };
    // The brick (5, 0) of board 0 is (134, 81, 25, 8).
    for (const auto& c : {Case{{146, 77.8}, {0, 100}, {0, -100}},      // from below
                          Case{{146, 92.2}, {0, -100}, {0, 100}},      // from above
                          Case{{130.8, 85}, {100, 0}, {-100, 0}},      // from the left
                          Case{{131.6, 78.6}, {100, 100}, {-100, -100}}}) {  // from the lower-left corner
        // The second brick stays standing so the board is not finished; otherwise the new serve
        // would replace the velocity being checked.
        BreakoutGame game = inPlay({Brick{5, 0}, Brick{0, 3}}, c.ball, c.velocity);
        game.step(step);
        EXPECT_FALSE(game.bricks.contains(Brick{5, 0})) << c.ball.x << "," << c.ball.y;
        // In the corner case the step brings the centre to about (132.02, 79.02), 2.8 from the
        // corner (134, 81) and so within the radius of 3. Both parts of the velocity turn round.
        EXPECT_EQ(game.ballVelocity, c.after) << c.ball.x << "," << c.ball.y;
    }
}

TEST(BreakoutModel, LastBrickStartsTheNextBoard) {
    BreakoutGame game = inPlay({Brick{5, 0}}, Point{146, 77.8}, Point{0, 100});
    game.step(step);
    EXPECT_EQ(game.boardsCleared, 1);
    EXPECT_EQ(game.bricks, BreakoutGame::layout(1));
    EXPECT_EQ(game.bricks.size(), 24u);
    EXPECT_EQ(game.phaseBannerAge, 0.0);
    EXPECT_EQ(game.buddy.hop, 0.0);
    EXPECT_DOUBLE_EQ(game.serveTimer, 0.7);
    // The brick is scored before the board count goes up: row 0 on board 0 gives 0 + 1 + 0 = 1,
    // where the new count would have given 2.
    EXPECT_EQ(game.score, 1);
    EXPECT_EQ(game.lives, 3);
}

TEST(BreakoutModel, WallsBounceAndCueButTheCueIsNeverSaved) {
    // The centre may go no further right than 320 - 3 = 317, so the ball is already touching the
    // wall when the step begins.
    BreakoutGame game = inPlay({Brick{0, 0}}, Point{318, 50}, Point{100, 0});
    game.step(step);
    EXPECT_LT(game.ballVelocity.x, 0);
    EXPECT_EQ(game.cues, std::vector{BreakoutGame::Cue::wallBounce});
    EXPECT_EQ(game.encode().find("wallBounce"), std::string::npos);
    EXPECT_EQ(game.encode().find("cue"), std::string::npos);
    EXPECT_EQ(game.drainCues().size(), 1u);
    EXPECT_TRUE(game.cues.empty());
}

TEST(BreakoutModel, ThirdLostBallEndsTheRun) {
    BreakoutGame game = inPlay({Brick{0, 3}}, Point{160, -3.2}, Point{0, -100});
    game.lives = 1;
    game.score = 5;
    game.best = 3;
    std::vector<std::int64_t> told;
    game.onNewBest = [&](std::int64_t b) { told.push_back(b); };
    // The frame holds 12 steps, but the ball is lost in the first one and the run stops there.
    game.advance(0.05);
    EXPECT_EQ(game.state, GameState::dead);
    EXPECT_EQ(game.lives, 0);
    EXPECT_EQ(game.ballVelocity, (Point{0, 0}));
    EXPECT_EQ(told, std::vector<std::int64_t>{5});
    EXPECT_DOUBLE_EQ(game.buddy.squint, 0.7) << "set by the step, after the frame's decay";
    EXPECT_GT(game.accumulatedTime, 0) << "the rest of the frame stays unspent";
}

TEST(BreakoutModel, LostBallWithLivesLeftServesAgain) {
    BreakoutGame game = inPlay({Brick{0, 3}}, Point{160, -3.2}, Point{0, -100});
    game.step(step);
    EXPECT_EQ(game.lives, 2);
    EXPECT_DOUBLE_EQ(game.serveTimer, 0.7);
    // The ball returns to the paddle at once, without waiting for the next step.
    EXPECT_EQ(game.ballCenter, (Point{game.paddleX, 13}));
}

TEST(BreakoutModel, PaddleInputs) {
    BreakoutGame game = inPlay({Brick{0, 3}}, Point{100, 60}, Point{0, 10});
    // A pointer target moves the paddle there in one step, limited to where the paddle still fits
    // in the court: 320 - 18 = 302 on the right and 18 on the left.
    game.pointerTarget = 1000;
    game.step(step);
    EXPECT_EQ(game.paddleX, 302);
    game.pointerTarget = -50;
    game.step(step);
    EXPECT_EQ(game.paddleX, 18);
    // A held direction wins over the pointer and clears its target, so the direction must go back
    // to 0 before a pointer target can work again below.
    game.moveDirection = 1;
    game.step(step);
    EXPECT_FALSE(game.pointerTarget);
    EXPECT_DOUBLE_EQ(game.paddleX, 19);
    game.boardsCleared = 22;  // 24 wide
    game.moveDirection = 0;
    game.pointerTarget = -50;
    game.step(step);
    EXPECT_EQ(game.paddleX, 12);
}

TEST(BreakoutModel, ResetToReadyLeavesTheBallOnThePaddle) {
    BreakoutGame game(3);
    // A court width other than the default shows that the reset centres the paddle from the
    // current court, 400 / 2 = 200.
    game.court = Size{400, 120};
    game.newGame();
    game.advance(0.1);
    game.resetToReady();
    EXPECT_EQ(game.state, GameState::idle);
    EXPECT_EQ(game.serveTimer, 0);
    EXPECT_EQ(game.paddleX, 200);
    EXPECT_EQ(game.ballCenter, (Point{200, 13}));
    const std::string before = game.encode();
    game.advance(0.05);
    EXPECT_EQ(game.ballCenter, (Point{200, 13})) << "nothing advances while ready";
    EXPECT_NE(game.encode(), before) << "but the buddy still blinks";
}

}  // namespace
}  // namespace lumetto
