/*
 * Checks the rules of PongGame by placing the ball, scores and timers directly and running the
 * model in small fixed steps. The player's paddle is on the left and the opponent's on the right
 * of a court 320 by 96, so a negative horizontal velocity heads for the player. inPlay() skips the
 * serve for tests that start in mid-rally. Random results are checked by copying game.rng
 * beforehand and drawing the same numbers from the copy, which also shows how much randomness a
 * step used.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "games/arcade/pong/PongGame.h"

namespace lumetto {
namespace {

constexpr double step = 1.0 / 240;

// A running game past its serve with the ball placed.
PongGame inPlay(Point ball, Point velocity) {
    PongGame game(21);
    game.newGame();
    // newGame() starts a serve with the ball waiting in the centre, so it must run before the
    // placement. With the timer at 0 no serve follows to overwrite the ball.
    game.serveTimer = 0;
    game.ballCenter = ball;
    game.ballVelocity = velocity;
    return game;
}

// The rows sit at the bends and limits of each curve. Ball speed gains 15 a phase up to phase 15
// (170 + 5 × 15 = 245), then 6 a phase (395 + 5 × 6 = 425), and stops at 700, just short of the
// 701 that phase 66 would give. The falling curves end at a floor, such as 3 for the ball size, so
// that they never reach zero or below.
TEST(PongModel, Curves) {
    struct Case {
        std::int64_t phase;
        double speed, size, opponent, error, reaction, spread;
    };
    for (const auto& c : {Case{0, 170, 8, 95, 16, 0.3, 0.5}, Case{5, 245, 6.5, 170, 10.5, 0.2, 0.575},
                          Case{10, 320, 5, 245, 5, 0.1, 0.65}, Case{14, 380, 3.8, 305, 1, 0.02, 0.71},
                          Case{15, 395, 3.5, 320, 1, 0.02, 0.725}, Case{20, 425, 3, 345, 1, 0.02, 0.775},
                          Case{33, 503, 3, 410, 1, 0.02, 0.9}, Case{63, 683, 3, 560, 1, 0.02, 0.9},
                          Case{66, 700, 3, 560, 1, 0.02, 0.9}, Case{200, 700, 3, 560, 1, 0.02, 0.9}}) {
        EXPECT_NEAR(PongGame::ballSpeed(c.phase), c.speed, 1e-9) << c.phase;
        EXPECT_NEAR(PongGame::ballSizeFor(c.phase), c.size, 1e-9) << c.phase;
        EXPECT_NEAR(PongGame::opponentSpeed(c.phase), c.opponent, 1e-9) << c.phase;
        EXPECT_NEAR(PongGame::aimingError(c.phase), c.error, 1e-9) << c.phase;
        EXPECT_NEAR(PongGame::reactionDelay(c.phase), c.reaction, 1e-9) << c.phase;
        EXPECT_NEAR(PongGame::serveAngleSpread(c.phase), c.spread, 1e-9) << c.phase;
    }
}

TEST(PongModel, PlayerPaddleShrinksLate) {
    struct Case {
        std::int64_t score;
        double height;
    };
    // A phase lasts five points. The paddle keeps its 24 through phase 15 and then loses 0.5 a
    // phase: score 80 is phase 16 with 23.5, and score 155 is phase 31 with 24 - 16 × 0.5 = 16,
    // the minimum.
    for (const auto& c : {Case{0, 24}, Case{79, 24}, Case{80, 23.5}, Case{154, 16.5}, Case{155, 16}, Case{999, 16}}) {
        PongGame game(1);
        game.score = c.score;
        EXPECT_DOUBLE_EQ(game.playerPaddleRect().height(), c.height) << c.score;
    }
}

TEST(PongModel, NewGameWaitsThenServesTowardsThePlayer) {
    PongGame game(77);
    game.newGame();
    game.opponentY = 80;
    // A copy taken before the serve, to predict the one angle it will draw.
    SplitMix64 expected = game.rng;
    // 168 steps of 1/240 are the 0.7 seconds of waiting, and the serve comes with the step after
    // them.
    for (int n = 1; n <= 168; ++n) {
        game.advance(step);
        ASSERT_EQ(game.ballCenter, (Point{160, 48})) << n;
        ASSERT_EQ(game.ballVelocity, (Point{0, 0})) << n;
        if (n == 24) {
            // After 24 steps, 0.1 seconds, half of the speed 95 has moved the opponent by 4.75,
            // from 80 to 75.25. The 0.7 seconds allow 33.25, enough for the 32 to the middle,
            // where it stops exactly.
            EXPECT_NEAR(game.opponentY, 80 - 95.0 / 2 / 10, 1e-9) << "back to the middle at half speed";
        }
    }
    EXPECT_DOUBLE_EQ(game.opponentY, 48);
    game.advance(step);
    const double theta = expected.nextReal(-0.5, 0.5);
    EXPECT_DOUBLE_EQ(game.ballVelocity.x, -170 * std::cos(theta));
    EXPECT_DOUBLE_EQ(game.ballVelocity.y, 170 * std::sin(theta));
    EXPECT_EQ(game.rng, expected) << "a serve towards the player does not aim";
}

TEST(PongModel, PaddleBounceAngles) {
    struct Case {
        Point ball;
        double angle;  // off the horizontal, upwards positive
    };
    // The player's paddle is (30, 36, 5, 24) and the ball's radius 4: f = (y − 48) / 16.
    for (const auto& c : {Case{{39, 48}, 0}, Case{{39, 54}, 6.0 / 16 * std::numbers::pi / 3},
                          Case{{35, 64}, std::numbers::pi / 3}, Case{{35, 32}, -std::numbers::pi / 3}}) {
        PongGame game = inPlay(c.ball, Point{-120, 0});
        game.step(step);
        EXPECT_EQ(game.rally, 1) << c.ball.y;
        EXPECT_NEAR(std::atan2(game.ballVelocity.y, game.ballVelocity.x), c.angle, 1e-9) << c.ball.y;
        // Each hit speeds the ball up by 4.5 percent, here from 120 to 125.4, whatever the angle.
        EXPECT_NEAR(std::hypot(game.ballVelocity.x, game.ballVelocity.y), 120 * 1.045, 1e-9);
        EXPECT_DOUBLE_EQ(game.opponentReactionTimer, 0.3);
        EXPECT_DOUBLE_EQ(game.buddy.squash, 0.3);
        // The paddle's face at 35 plus the radius of 4. Left inside, the ball could hit the same
        // paddle again in the next step.
        EXPECT_EQ(game.ballCenter.x, 39) << "pushed out of the paddle";
    }
}

TEST(PongModel, OpponentReactsAfterTheDelay) {
    PongGame game = inPlay(Point{39, 48}, Point{-120, 0});
    game.court = Size{800, 96};
    game.step(step);
    ASSERT_GT(game.ballVelocity.x, 0);
    // The delay of 0.3 seconds is 72 steps. For the first 71 after the bounce the opponent keeps
    // its old target, the middle.
    for (int n = 1; n < 72; ++n) {
        game.step(step);
        ASSERT_EQ(game.opponentTarget, 48) << n;
    }
    // The aim comes before the ball moves in the step, so it sees the ball where it is now.
    const double predicted = game.predictedCrossingY();
    game.step(step);
    // The ball flies level at 48, so only the random aiming error can move the target away from
    // the middle. The 32 allowed is twice the phase 0 error of 16.
    EXPECT_NE(game.opponentTarget, 48);
    EXPECT_LE(std::abs(game.opponentTarget - predicted), 32);
}

TEST(PongModel, PredictionFoldsThePathAtTheWalls) {
    struct Case {
        Size court;
        double ballSize;
        Point velocity;
        double predicted;
    };
    // Ball at (100, 48); the paddle face less the radius is at x = 281 on a 320 court, 1.81 s away at 100/s.
    for (const auto& c : {Case{{320, 96}, 8, {100, 0}, 48}, Case{{320, 96}, 8, {100, 100}, 53},
                          Case{{320, 96}, 8, {100, -100}, 43}, Case{{320, 96}, 8, {100, 50}, 45.5},
                          // No room to fold into: the middle, never NaN.
                          Case{{320, 96}, 96, {100, 30}, 48}, Case{{320, 50}, 99, {100, 30}, 25},
                          Case{{320, 96}, 8, {5e-324, 30}, 48}}) {
        PongGame game = inPlay(Point{100, 48}, c.velocity);
        game.court = c.court;
        game.ballSize = c.ballSize;
        EXPECT_NEAR(game.predictedCrossingY(), c.predicted, 1e-9) << c.ballSize << " " << c.velocity.y;
    }
}

TEST(PongModel, AimingWithABallAsTallAsTheCourtStaysFinite) {
    PongGame game = inPlay(Point{100, 25}, Point{-100, 10});
    game.court = Size{100, 50};
    game.ballSize = 60;
    // Half a step is left on the timer, so the aim surely falls within the single step below, with
    // a ball of 60 in a court only 50 high.
    game.opponentReactionTimer = step / 2;  // aims in the next step
    game.ballVelocity = Point{100, 10};
    game.step(step);
    EXPECT_TRUE(std::isfinite(game.opponentTarget));
    EXPECT_NO_THROW((void)game.encode());
    EXPECT_TRUE(game.isPlausible());
}

TEST(PongModel, LongRallyBannerFromTheFifteenthHitToTheNextServe) {
    PongGame game = inPlay(Point{39, 48}, Point{-120, 0});
    // The hit in the next step is the fifteenth and starts the banner's age at 0.
    game.rally = 14;
    game.step(step);
    EXPECT_EQ(game.longRallyAge, 0.0);
    EXPECT_TRUE(game.showsRallyBanner());
    game.advance(0.1);
    EXPECT_NEAR(*game.longRallyAge, 0.1, 1e-12);
    game.pause();
    game.advance(0.1);
    EXPECT_NEAR(*game.longRallyAge, 0.1, 1e-12) << "ages only while running";
    game.resume();
    // A point won ends the rally: the serve removes the banner.
    game.ballCenter = Point{330, 48};
    // At x = 330 the whole ball is past the right edge at 320, so the next step gives the point to
    // the player.
    game.ballVelocity = Point{100, 0};
    game.step(step);
    EXPECT_EQ(game.score, 1);
    EXPECT_FALSE(game.longRallyAge);
    EXPECT_FALSE(game.showsRallyBanner());
}

TEST(PongModel, FifthPointStartsTheNextPhase) {
    PongGame game = inPlay(Point{330, 48}, Point{100, 0});
    // One point short of the next phase, so a single step scores the fifth and changes everything
    // that depends on the phase at once.
    game.score = 4;
    game.step(step);
    EXPECT_EQ(game.score, 5);
    EXPECT_EQ(game.phase(), 1);
    EXPECT_EQ(game.phaseBannerAge, 0.0);
    EXPECT_EQ(game.buddy.hop, 0.0);
    EXPECT_EQ(game.serveDirection, 1);
    // Size, angle and speed already follow phase 1: 8 - 0.3 = 7.7, a spread of 0.515 and a speed
    // of 185.
    EXPECT_DOUBLE_EQ(game.ballSize, 7.7);
    SplitMix64 expected = game.rng;
    while (game.serveTimer > 0) game.step(step);
    const double theta = expected.nextReal(-0.515, 0.515);
    EXPECT_NEAR(game.ballVelocity.x, 185 * std::cos(theta), 1e-9);
    EXPECT_NEAR(game.ballVelocity.y, 185 * std::sin(theta), 1e-9);
    // Aiming draws from the generator too, so it has moved on beyond the one draw for the angle.
    EXPECT_NE(game.rng, expected) << "a serve towards the opponent aims at once";
}

// The hint needs both a score of 25 and a serve still waiting, so setting the timer to 0 hides it
// at any score.
TEST(PongModel, ServeHintFromTwentyFivePoints) {
    for (const auto& [score, shows] : {std::pair{24, false}, std::pair{25, true}, std::pair{60, true}}) {
        PongGame game(1);
        game.newGame();
        game.score = score;
        EXPECT_EQ(game.showsServeHint(), shows) << score;
        game.serveTimer = 0;
        EXPECT_FALSE(game.showsServeHint());
    }
}

TEST(PongModel, PaddlesStayInsideTheCourt) {
    PongGame game = inPlay(Point{160, 48}, Point{-10, 0});
    // Both targets lie far outside the court. The ball moves only 10 a second, so it stays in
    // midcourt and no hit or point disturbs the paddles.
    game.pointerTarget = 500;
    game.opponentTarget = 500;
    game.opponentReactionTimer = 0;
    game.ballVelocity = Point{10, 0};
    for (int n = 0; n < 240; ++n) game.step(step);
    // The centre of a paddle 24 high stops 12 from either wall, at 84 and 12.
    EXPECT_EQ(game.playerY, 84);
    EXPECT_EQ(game.opponentY, 84);
    // Moving by key drops the pointer's target, otherwise the paddle would be pulled back to it.
    // In one step it covers 170 / 240.
    game.moveDirection = -1;
    game.step(step);
    EXPECT_FALSE(game.pointerTarget);
    EXPECT_NEAR(game.playerY, 84 - 170.0 / 240, 1e-9);
    // The direction is cleared first, as it would drop the new pointer target again.
    game.moveDirection = 0;
    game.pointerTarget = -20;
    game.opponentTarget = -20;
    for (int n = 0; n < 240; ++n) game.step(step);
    EXPECT_EQ(game.playerY, 12);
    EXPECT_EQ(game.opponentY, 12);
}

TEST(PongModel, ThirdLostPointEndsTheRunWithTheBallOutside) {
    // At -4.5 a ball of radius 4 is wholly past the left edge, so the step counts it as lost.
    PongGame game = inPlay(Point{-4.5, 48}, Point{-120, 0});
    game.lives = 1;
    game.score = 7;
    // The best equals the score, so the end of the run ties it and must neither set didBeatBest
    // nor call onNewBest.
    game.best = 7;
    int calls = 0;
    game.onNewBest = [&](std::int64_t) { ++calls; };
    game.step(step);
    EXPECT_EQ(game.state, GameState::dead);
    EXPECT_EQ(game.ballVelocity, (Point{0, 0}));
    EXPECT_LT(game.ballCenter.x, 0);
    EXPECT_FALSE(game.didBeatBest);
    EXPECT_EQ(calls, 0) << "a tie is not a new best";
}

TEST(PongModel, LostPointWithLivesLeftServesTowardsThePlayer) {
    PongGame game = inPlay(Point{-4.5, 48}, Point{-120, 0});
    game.step(step);
    // A run starts with three lives, so one lost point leaves two and play goes on.
    EXPECT_EQ(game.lives, 2);
    EXPECT_DOUBLE_EQ(game.buddy.squint, 0.7);
    EXPECT_EQ(game.serveDirection, -1);
    EXPECT_EQ(game.ballCenter, (Point{160, 48}));
}

TEST(PongModel, WallBouncesCueWithoutBeingSaved) {
    // The ball's centre can rise to 96 - 4 = 92, so at 93 and moving up it must bounce in the
    // first step.
    PongGame game = inPlay(Point{160, 93}, Point{0, 100});
    game.step(step);
    EXPECT_LT(game.ballVelocity.y, 0);
    EXPECT_EQ(game.drainCues(), std::vector{PongGame::Cue::wallBounce});
    // A second bounce leaves a cue that is not drained, so the save is made while one is waiting.
    // The decoded game must have none, or the sound would play again after loading.
    game.ballVelocity = Point{0, 100};
    game.ballCenter = Point{160, 93};
    game.step(step);
    EXPECT_EQ(PongGame::decode(game.encode()).cues.size(), 0u);
}

TEST(PongModel, ResetToReadyWaitsInTheCentre) {
    PongGame game(4);
    game.newGame();
    game.advance(0.1);
    // Set by hand so that the reset has a banner to remove.
    game.longRallyAge = 0.2;
    game.resetToReady();
    EXPECT_EQ(game.state, GameState::idle);
    EXPECT_EQ(game.serveTimer, 0);
    EXPECT_FALSE(game.showsRallyBanner());
    EXPECT_EQ(game.ballCenter, (Point{160, 48}));
}

}  // namespace
}  // namespace lumetto
