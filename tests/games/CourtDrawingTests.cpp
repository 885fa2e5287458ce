// Pixel probes of the breakout and pong pictures, and of the heart both draw their lives with.
#include <gtest/gtest.h>

#include "games/arcade/blocks/BlocksDrawing.h"
#include "games/arcade/breakout/BreakoutDrawing.h"
#include "games/arcade/pong/PongDrawing.h"
#include "platform/gfx/ImageSurface.h"
#include "support/Fonts.h"

namespace lumetto {
namespace {

// The suite's set-up runs once, before its first test, so the banners in all these tests are drawn
// with the pinned fonts.
class CourtDrawing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { lumetto::testing::pinFonts(); }
};

// Half a point is added to land in the middle of a one-point square instead of on its edge, where
// rounding would choose the pixel.
gfx::Pixel probe(const gfx::ImageSurface& s, double x, double y) { return s.pixelAt(Point{x + 0.5, y + 0.5}); }

// Rounds a grey of 0 to 1 as a byte: 0.92 × 255 = 234.6 gives 235, and 0.34 gives 87.
std::uint8_t level(double white) { return static_cast<std::uint8_t>(std::lround(white * 255)); }

TEST_F(CourtDrawing, HeartPattern) {
    for (double scale : {1.0, 2.0}) {
        gfx::ImageSurface surface(Size{30, 30}, scale);
        {
            // The context ends with this block, so drawing is over before the pixels are read.
            gfx::Context context = surface.context();
            drawLifeHeart(context, gfx::Color::white(), 10, 20, 2);
        }
        // Rows from the top: .X.X. XXXXX .XXX. ..X..
        const char* rows[] = {".X.X.", "XXXXX", ".XXX.", "..X.."};
        int lit = 0;
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 30; ++x) {
                const bool on = probe(surface, x, y).alpha > 0;
                const bool inside = x >= 10 && x < 20 && y >= 12 && y < 20;
                // The y axis points up and 20 is the heart's top edge, so y = 19 and 18 read row 0
                // and y = 13 and 12 read row 3. The test for inside comes first and keeps both
                // indices within the pattern.
                const bool expected = inside && rows[(19 - y) / 2][(x - 10) / 2] == 'X';
                EXPECT_EQ(on, expected) << x << "," << y << " at " << scale;
                lit += on;
            }
        }
        // The rows hold 2, 5, 3 and 1 squares. Probes are taken once per point, so the count is 44
        // at either scale.
        EXPECT_EQ(lit, 11 * 4) << "eleven 2 × 2 squares";
    }
}

struct BreakoutScreen {
    // A 320 × 120 court in a 440-point view: drawn from x = 60, its bottom 6 points up.
    gfx::ImageSurface surface{Size{440, 166}};
    BreakoutGame game{8};
    gfx::Color heart = gfx::Color::rgb(1, 0, 0);

    // Draws over whatever the surface already holds; a test that draws twice and wants a clean
    // picture must replace the surface in between.
    void draw() {
        gfx::Context context = surface.context();
        drawBreakout(context, game, 440, heart);
    }
    gfx::Pixel at(double courtX, double courtY) const { return probe(surface, 60 + courtX, 6 + courtY); }
};

TEST_F(CourtDrawing, BreakoutHeartsFollowTheLives) {
    struct Case {
        std::int64_t lives;
        bool lit[3];
    };
    for (const auto& c : {Case{3, {true, true, true}}, Case{1, {true, false, false}}, Case{0, {false, false, false}}}) {
        BreakoutScreen screen;
        screen.game.lives = c.lives;
        screen.draw();
        // Hearts 10 points wide and 16 apart take x = 139 to 181, centred on the court's middle at
        // 160. With one life, the probe at 140 is in the heart colour, and those at 156 and 172
        // are grey.
        for (int i = 0; i < 3; ++i) {
            // The second pixel row of each heart is solid: court y 127…129, from x = 139 + 16 i.
            const gfx::Pixel p = screen.at(139 + 16 * i + 1, 128);
            if (c.lit[i]) {
                EXPECT_EQ(p, (gfx::Pixel{255, 0, 0, 255})) << c.lives << " heart " << i;
            } else {
                EXPECT_EQ(p, (gfx::Pixel{level(0.22), level(0.22), level(0.22), 255})) << c.lives << " heart " << i;
            }
        }
        EXPECT_EQ(screen.at(138, 128).alpha, 0);
    }
}

TEST_F(CourtDrawing, BreakoutBricksToughAndCracked) {
    BreakoutScreen screen;
    // One plain brick and two tough ones. A count of 2 is a tough brick not yet hit, 1 a cracked
    // one, and a brick without a count is drawn in its row's colour.
    screen.game.bricks = {BreakoutGame::Brick{0, 0}, BreakoutGame::Brick{1, 3}, BreakoutGame::Brick{2, 3}};
    screen.game.hits = {{BreakoutGame::Brick{1, 3}, 2}, {BreakoutGame::Brick{2, 3}, 1}};
    screen.draw();
    // Board 0 bricks: (4 + 26 c, 81 + 9 r, 25, 8).
    const gfx::Color row0 = brickPalette()[0];
    const gfx::Pixel body = screen.at(4 + 12, 81 + 4);
    EXPECT_NEAR(body.blue, row0.blue * 255, 2);
    EXPECT_NEAR(body.red, row0.red * 255, 2);
    // Tough brick (30, 108, 25, 8): body at 0.34, rivets at 0.92, no crack.
    EXPECT_NEAR(screen.at(30 + 12, 108 + 2).red, level(0.34), 1);
    EXPECT_NEAR(screen.at(30 + 3, 108 + 3).red, level(0.92), 1) << "left rivet";
    EXPECT_NEAR(screen.at(30 + 12, 108 + 7).red, level(0.62), 1) << "top line";
    EXPECT_NEAR(screen.at(30 + 24, 108 + 4).red, level(0.16), 1) << "right line";
    // The cracked one (56, 108, 25, 8) is lighter and carries the zigzag.
    int crack = 0, lighter = 0;
    // The window of 11 × 6 points leaves out the left rivet and the lines along the top and right
    // edges, so a bright pixel found here belongs to the crack.
    for (int x = 56 + 7; x < 56 + 18; ++x) {
        for (int y = 108 + 1; y < 108 + 7; ++y) {
            const auto red = screen.at(x, y).red;
            crack += red > level(0.6);
            lighter += std::abs(red - level(0.42)) <= 1;
        }
    }
    EXPECT_GT(crack, 6);
    EXPECT_GT(lighter, 10);
}

TEST_F(CourtDrawing, BreakoutFlashAndServingBall) {
    BreakoutScreen screen;
    screen.game.bricks.clear();
    // An age of 0.06 s is half the flash's life, so its opacity should be one half. With the wall
    // cleared, nothing else lies under the probe.
    screen.game.pops = {BreakoutGame::Pop{Rect(100, 60, 25, 8), 1, 0.06}};
    screen.game.serveTimer = 0.5;
    screen.game.time = 0.25;  // sin(1.5 π) = −1: the pulse's low point
    screen.draw();
    EXPECT_NEAR(screen.at(112, 64).alpha, 0.5 * 255, 2) << "half-way through its life";
    // The ball (157, 10, 6, 6) at the pulse's 55 %.
    EXPECT_NEAR(screen.at(160, 13).alpha, 0.55 * 255, 2);
    screen.game.serveTimer = 0;
    // A fresh surface, since the first picture would otherwise show through: 55 % over 55 %
    // already gives about 80 %.
    screen.surface = gfx::ImageSurface(Size{440, 166});
    screen.draw();
    EXPECT_EQ(screen.at(160, 13).alpha, 255);
}

TEST_F(CourtDrawing, BreakoutPhaseBannerCentredAt42Percent) {
    BreakoutScreen screen;
    screen.game.bricks.clear();
    screen.game.boardsCleared = 1;
    screen.game.phaseBannerAge = 0.5;
    screen.draw();
    // Averages the positions of the lit points to find the banner's centre. The window starts at y
    // = 30, which keeps the waiting ball at y = 10 to 16 out of the sum.
    double sumX = 0, sumY = 0;
    int count = 0;
    for (int y = 30; y < 70; ++y)
        for (int x = 100; x < 220; ++x)
            if (screen.at(x, y).alpha > 0) sumX += x, sumY += y, ++count;
    // Must hold before the divisions below, as a missing banner would leave a count of 0.
    ASSERT_GT(count, 30) << "\"Phase 2\"";
    EXPECT_NEAR(sumX / count, 160, 6);
    EXPECT_NEAR(sumY / count, 0.42 * 120, 4);
}

struct PongScreen {
    // A view as wide as the 320 × 96 court.
    explicit PongScreen(double scale = 1) : surface(Size{320, 142}, scale) {}
    gfx::ImageSurface surface;
    PongGame game{5};
    RunnerAppearance look;
    // Half of the court's height of 96, level with the paddles as the tests probe them.
    double buddyY = 48;

    void draw() {
        gfx::Context context = surface.context();
        drawPong(context, game, PongScene{320, 32, buddyY}, look);
    }
    gfx::Pixel at(double courtX, double courtY) const { return probe(surface, courtX, 6 + courtY); }
};

TEST_F(CourtDrawing, PongCourtPaddlesAndCentreLine) {
    for (double scale : {1.0, 2.0}) {
        PongScreen screen(scale);
        // Moved off the middle, where the ball would cover the dashes probed below.
        screen.game.ballCenter = Point{200, 70};
        screen.draw();
        EXPECT_EQ(screen.at(32, 48).red, level(0.92)) << "player's paddle " << scale;
        EXPECT_EQ(screen.at(287, 48).red, level(0.62)) << "opponent's paddle " << scale;
        EXPECT_EQ(screen.at(200, 70).red, level(0.92)) << "ball " << scale;
        // The dashes run from y = 2 to H − 2, 3 on, 3 off.
        EXPECT_GT(screen.at(159.5, 3).alpha, 0) << scale;
        // With dashes of 3 points from y = 2, the first covers 2 to 5 and the gap 5 to 8. The
        // probes read y = 3.5 in the dash, 1.5 below it, 6.5 in the gap and 95 beyond the end at
        // 94.
        EXPECT_EQ(screen.at(159.5, 1).alpha, 0) << scale;
        EXPECT_EQ(screen.at(159.5, 6).alpha, 0) << "a gap " << scale;
        EXPECT_EQ(screen.at(159.5, 94.5).alpha, 0) << scale;
    }
}

TEST_F(CourtDrawing, PongBuddyStandsUnderTheCabinetIcon) {
    EXPECT_DOUBLE_EQ(pongBuddyCentreX(PongScene{320, 32, 48}, 320), 18);
    // A view 120 points wider starts the court 60 points further right, so the buddy's court
    // position drops from 18 to -42 and its place in the view stays the same.
    EXPECT_DOUBLE_EQ(pongBuddyCentreX(PongScene{440, 32, 48}, 320), -42);
    PongScreen screen;
    screen.look.bodyColor = gfx::Color::rgb(0, 1, 0);
    screen.buddyY = 30;
    screen.draw();
    const gfx::Pixel body = screen.at(14, 28);
    EXPECT_GT(body.green, 150);
    EXPECT_LT(body.red, 80);
    EXPECT_EQ(screen.at(18, 45).alpha, 0) << "14 points high around y = 30";
    // Squashed just after a hit: 18.2 wide and 9.8 high.
    PongScreen squashed;
    squashed.game.buddy.squash = 0.3;
    squashed.draw();
    // A squash of 0.3 makes 14 × 1.3 = 18.2 wide and 14 × 0.7 = 9.8 high. The probe at x = 10 is
    // inside the wider body but outside a round one, which starts at 11; the one at y = 54.5 is
    // above the flattened body but would hit the round one.
    EXPECT_GT(squashed.at(18 - 8.5, 48).alpha, 0);
    EXPECT_EQ(squashed.at(18, 48 + 6).alpha, 0);
}

TEST_F(CourtDrawing, PongServeHintFromTwentyFivePoints) {
    for (const auto& [score, shows] : {std::pair{24, false}, std::pair{25, true}}) {
        PongScreen screen;
        screen.game.newGame();
        screen.game.score = score;
        // The serve goes to the right, so the chevron is looked for beyond the ball's right edge
        // at 164.
        screen.game.serveDirection = 1;
        screen.draw();
        // Ball (156, 44, 8, 8): the chevron's tip at x = 173, its back at 170.
        EXPECT_EQ(screen.at(171.5, 48).alpha > 0, shows) << score;
    }
}

TEST_F(CourtDrawing, PongRallyBannerYieldsToThePhaseBanner) {
    // Counts points clearly redder than blue. The greys of the court have equal channels and drop
    // out, whatever their brightness.
    auto goldPixels = [](const PongScreen& s) {
        int gold = 0;
        for (int y = 50; y < 80; ++y)
            for (int x = 120; x < 200; ++x) {
                const gfx::Pixel p = s.at(x, y);
                gold += p.alpha > 100 && p.red > p.blue + 60;
            }
        return gold;
    };
    PongScreen rally;
    rally.game.newGame();
    rally.game.serveTimer = 0;
    // Puts the ball outside the window that is searched for gold.
    rally.game.ballCenter = Point{260, 10};
    rally.game.longRallyAge = 0.5;
    rally.draw();
    EXPECT_GT(goldPixels(rally), 10) << "\"Rally!\"";

    PongScreen both;
    both.game.newGame();
    both.game.serveTimer = 0;
    both.game.ballCenter = Point{260, 10};
    both.game.longRallyAge = 0.5;
    // Both banners have the same age here, so the missing gold comes from the phase banner taking
    // precedence and not from the rally banner having faded.
    both.game.phaseBannerAge = 0.5;
    both.draw();
    EXPECT_EQ(goldPixels(both), 0);

    // Without newGame the model stays in its ready state, where the same rally age must draw
    // nothing.
    PongScreen ready;
    ready.game.longRallyAge = 0.5;
    ready.draw();
    EXPECT_EQ(goldPixels(ready), 0) << "never in the ready state";
}

}  // namespace
}  // namespace lumetto
