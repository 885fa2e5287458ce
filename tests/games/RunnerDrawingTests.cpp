#include <gtest/gtest.h>

#include <numbers>

#include "RunnerFixtures.h"
#include "panel/GameView.h"
#include "games/arcade/runner/RunnerDrawing.h"
#include "platform/gfx/ImageSurface.h"

namespace lumetto {
namespace {

// A court of 280 × 105 drawn at scale 1 with the L-shaped fixture sprites (left column and bottom row).
struct Court {
    gfx::ImageSurface surface{Size{280, 105}};
    Game game;
    RunnerAppearance look;

    Court() {
        game.sprites = &testing::lShapedSprites();
        game.runnerY = 60;  // out of the obstacles' way unless a test lowers it
    }
    void draw() {
        gfx::Context context = surface.context();
        drawRunnerCourt(context, Rect(0, 0, 280, 105), game, look);
    }
    // The pixel whose bottom-left corner is (x, y) in the court's y-up points.
    gfx::Pixel at(int x, int y) const { return surface.pixelAt(Point{x + 0.5, y + 0.5}); }
};

bool isWhite(const gfx::Pixel& p) { return p.alpha > 250 && p.red > 240 && p.green > 240 && p.blue > 240; }

TEST(RunnerDrawing, OnlyTheRunnerWithoutObstacles) {
    Court court;
    court.game.runnerY = 0;
    court.draw();
    EXPECT_GT(court.at(49, 4).alpha, 250) << "body";
    int lit = 0;
    for (int y = 0; y < 105; ++y)
        for (int x = 0; x < 280; ++x)
            if (court.at(x, y).alpha > 0) {
                ++lit;
                EXPECT_TRUE(x >= 39 && x <= 58 && y <= 18) << x << "," << y;
            }
    EXPECT_GT(lit, 250);
}

TEST(RunnerDrawing, ObstaclesSitOnWholePoints) {
    struct Case {
        double x;
        int firstLitColumn;
    };
    // The bench fixture's bottom row spans its 32 points; at −10.5 it starts at −11, so it ends at 21.
    for (const auto& c : {Case{10.5, 11}, Case{-10.5, -11}, Case{100.4, 100}}) {
        Court court;
        court.game.obstacles = {Obstacle{c.x, 32, 22, Obstacle::Kind::bench, 0}};
        court.draw();
        const int last = c.firstLitColumn + 31;
        if (c.firstLitColumn >= 1) {
            EXPECT_EQ(court.at(c.firstLitColumn - 1, 0).alpha, 0) << c.x;
        }
        if (c.firstLitColumn >= 0) {
            EXPECT_EQ(court.at(c.firstLitColumn, 0).alpha, 255) << c.x;
            EXPECT_EQ(court.at(c.firstLitColumn, 21).alpha, 255) << c.x << " left column";
            EXPECT_EQ(court.at(c.firstLitColumn + 1, 21).alpha, 0) << c.x << " clipped to the solid pixels";
        }
        EXPECT_EQ(court.at(last, 0).alpha, 255) << c.x;
        EXPECT_EQ(court.at(last + 1, 0).alpha, 0) << c.x;
        EXPECT_EQ(court.at(last, 1).alpha, 0) << c.x;
    }
}

TEST(RunnerDrawing, RollingBallTurnsAboutItsCentre) {
    // Upright, the fixture ball is lit on its left column and bottom row; turned by π on its right column and
    // top row. Other kinds ignore their rotation.
    Court upright;
    upright.game.obstacles = {Obstacle{100, 18, 18, Obstacle::Kind::rollingBall, 0}};
    upright.draw();
    EXPECT_EQ(upright.at(100, 10).alpha, 255);
    EXPECT_EQ(upright.at(117, 10).alpha, 0);
    EXPECT_EQ(upright.at(110, 0).alpha, 255);

    Court turned;
    turned.game.obstacles = {Obstacle{100, 18, 18, Obstacle::Kind::rollingBall, std::numbers::pi}};
    turned.draw();
    EXPECT_EQ(turned.at(100, 10).alpha, 0);
    EXPECT_GT(turned.at(117, 10).alpha, 250);
    EXPECT_GT(turned.at(110, 17).alpha, 250);
    EXPECT_EQ(turned.at(110, 0).alpha, 0);

    // A quarter turn is counter-clockwise with y up: the left column becomes the bottom row and the bottom
    // row the right column.
    Court quarter;
    quarter.game.obstacles = {Obstacle{100, 18, 18, Obstacle::Kind::rollingBall, std::numbers::pi / 2}};
    quarter.draw();
    EXPECT_GT(quarter.at(117, 10).alpha, 250) << "right column";
    EXPECT_GT(quarter.at(110, 0).alpha, 250) << "bottom row";
    EXPECT_EQ(quarter.at(100, 10).alpha, 0) << "left column";
    EXPECT_EQ(quarter.at(110, 17).alpha, 0) << "top row";

    Court cone;
    cone.game.obstacles = {Obstacle{100, 14, 18, Obstacle::Kind::cone, std::numbers::pi}};
    cone.draw();
    EXPECT_EQ(cone.at(100, 10).alpha, 255);
    EXPECT_EQ(cone.at(113, 10).alpha, 0);
}

TEST(RunnerDrawing, SquashShapesTheBody) {
    // Squash 0.35: 24.3 × 11.7 with its left edge at 36.85; squash −0.25: 13.5 × 22.5 from 42.25.
    Court flat;
    flat.game.runnerY = 10;
    flat.game.squash = 0.35;
    flat.draw();
    EXPECT_GT(flat.at(37, 15).alpha, 250);
    EXPECT_LT(flat.at(36, 15).alpha, 100);
    EXPECT_EQ(flat.at(35, 15).alpha, 0);
    EXPECT_GT(flat.at(60, 15).alpha, 250);
    EXPECT_LT(flat.at(61, 15).alpha, 100) << "right edge at 61.15";
    EXPECT_EQ(flat.at(62, 15).alpha, 0);
    EXPECT_EQ(flat.at(48, 22).alpha, 0) << "11.7 high";
    EXPECT_EQ(flat.at(48, 9).alpha, 0) << "feet on runnerY";

    Court tall;
    tall.game.runnerY = 10;
    tall.game.squash = -0.25;
    tall.draw();
    EXPECT_GT(tall.at(48, 31).alpha, 250);
    EXPECT_EQ(tall.at(48, 33).alpha, 0);
    EXPECT_EQ(tall.at(41, 20).alpha, 0);
    EXPECT_GT(tall.at(43, 20).alpha, 250);
}

TEST(RunnerDrawing, EyesCloseInTheLastPartOfTheBlink) {
    // Unsquashed at the ground: the left eye spans x 45.04…47.92, open from y 7.11 to 12.33, closed 9.22…10.22.
    Court open;
    open.game.runnerY = 0;
    open.game.blink = 2.9;
    open.draw();
    EXPECT_TRUE(isWhite(open.at(46, 11)));
    EXPECT_TRUE(isWhite(open.at(51, 8)));  // right eye: 51.6…54.5

    Court closed;
    closed.game.runnerY = 0;
    closed.game.blink = 3.1;
    closed.draw();
    EXPECT_FALSE(isWhite(closed.at(46, 11)));
    EXPECT_FALSE(isWhite(closed.at(46, 8)));
    EXPECT_GT(closed.at(46, 9).green, open.look.bodyColor.green * 255 + 20) << "a thin light line remains";
}

TEST(RunnerDrawing, OutlineCoversExactlyTheSolidPixels) {
    // Rows that repeat, rows that change, holes and a lone pixel.
    const char* rows[] = {
        "..##..#", "..##..#", "#######", "#.#.#.#", "#.#.#.#", ".......", "...#...",
    };
    SpriteBitmap picture(7, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
            if (rows[y][x] == '#') testing::setPixel(picture, x, y, 255);
    const gfx::Path outline = streetSpriteOutline(picture);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            const Point centre{(x + 0.5) / 7, (6 - y + 0.5) / 7};
            EXPECT_EQ(outline.contains(centre), rows[y][x] == '#') << x << "," << y;
        }
    EXPECT_LT(outline.elements().size(), 5u * 12u) << "merged into a handful of rectangles";
}

TEST(RunnerDrawing, TableBuiltWhereAnotherStoodDrawsItsOwnPictures) {
    // Two tables in one storage, one after the other: the second (solid blocks) must not be drawn with the
    // first one's L-shaped pictures.
    std::optional<StreetSprites> table;
    table.emplace([](Obstacle::Kind kind) { return std::optional(testing::lShapedPicture(kind)); });
    const StreetSprites* first = &*table;
    Court lShaped;
    lShaped.game.sprites = first;
    lShaped.game.obstacles = {Obstacle{100, 32, 22, Obstacle::Kind::bench, 0}};
    lShaped.draw();
    EXPECT_EQ(lShaped.at(110, 10).alpha, 0);

    table.emplace(StreetSprites::Loader());
    ASSERT_EQ(&*table, first);
    Court block;
    block.game.sprites = &*table;
    block.game.obstacles = {Obstacle{100, 32, 22, Obstacle::Kind::bench, 0}};
    block.draw();
    EXPECT_EQ(block.at(110, 10).alpha, 255) << "a missing picture is a solid block";
}

TEST(RunnerDrawing, DrawsAtTheCourtOrigin) {
    Court court;
    court.game.runnerY = 0;
    gfx::Context context = court.surface.context();
    drawRunnerCourt(context, Rect(100, 50, 180, 55), court.game, court.look);
    EXPECT_GT(court.surface.pixelAt(Point{149.5, 54.5}).alpha, 250);
    EXPECT_EQ(court.surface.pixelAt(Point{49.5, 4.5}).alpha, 0);
}

}  // namespace
}  // namespace lumetto
