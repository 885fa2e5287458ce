#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

#include "motion/Motion.h"
#include "games/puzzle/twenty48/Twenty48Drawing.h"
#include "games/puzzle/twenty48/Twenty48Game.h"
#include "platform/gfx/ImageSurface.h"
#include "support/Fonts.h"
#include "support/SamePicture.h"

namespace lumetto {
namespace {

using Board = Twenty48Game::Board;

// The game area of a 320-point layout: the board square is (8, 8, 302, 302), cells are 69 points with a pitch of
// 75, and cell (column c, row r) has its lower-left corner at (12 + 75c, 237 − 75r).
const Size area{320, 318};

Point insideCell(int index) {
    const int column = index % 4, row = index / 4;
    // 8 points in from the lower-left corner: inside the rounded corner, well away from the centred label.
    return {12 + 75.0 * column + 8, 237 - 75.0 * row + 8};
}

gfx::Pixel rgb255(double r, double g, double b) {
    auto c = [](double v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
    return {c(r), c(g), c(b), 255};
}

const gfx::Pixel orange = rgb255(0.89, 0.39, 0.15);
const gfx::Pixel emptyCell = rgb255(0.14, 0.14, 0.14);
const gfx::Pixel boardFill = rgb255(0.1, 0.1, 0.1);

::testing::AssertionResult near(const gfx::Pixel& actual, const gfx::Pixel& expected) {
    auto close = [](int a, int b) { return std::abs(a - b) <= 2; };
    if (close(actual.red, expected.red) && close(actual.green, expected.green) && close(actual.blue, expected.blue) &&
        close(actual.alpha, expected.alpha)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "pixel (" << int(actual.red) << ", " << int(actual.green) << ", "
                                         << int(actual.blue) << ", " << int(actual.alpha) << "), expected ("
                                         << int(expected.red) << ", " << int(expected.green) << ", "
                                         << int(expected.blue) << ", " << int(expected.alpha) << ")";
}

void load(Twenty48Game& game, const Board& board, const std::string& state = "running") {
    const std::int64_t highest = *std::max_element(board.begin(), board.end());
    nlohmann::ordered_json j;
    j["version"] = 2;
    j["board"] = board;
    j["score"] = highest;
    j["best"] = highest;
    j["state"] = state;
    j["randomState"] = 3;
    j["didBeatBest"] = false;
    const std::string text = j.dump();
    game.restore(files::Bytes(text.begin(), text.end()));
}

class Twenty48Drawing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { lumetto::testing::pinFonts(); }
};

gfx::ImageSurface render(const Twenty48Game& game, double scale = 1) {
    gfx::ImageSurface surface(area, scale);
    {
        gfx::Context context = surface.context();
        game.draw(context, area);
    }
    return surface;
}

TEST_F(Twenty48Drawing, TilesSitInTheirCellsInTheirColours) {
    Twenty48Game game(1);
    load(game, {16, 0, 0, 0,  //
                0, 8, 0, 0,   //
                0, 0, 0, 0,   //
                0, 0, 0, 2});
    for (double scale : {1.0, 2.0}) {
        const auto surface = render(game, scale);
        EXPECT_TRUE(near(surface.pixelAt(insideCell(0)), orange)) << scale;  // the highest tile, top left
        EXPECT_TRUE(near(surface.pixelAt(insideCell(5)), rgb255(0.48, 0.23, 0.18))) << scale;
        EXPECT_TRUE(near(surface.pixelAt(insideCell(15)), rgb255(0.24, 0.24, 0.23))) << scale;
        EXPECT_TRUE(near(surface.pixelAt(insideCell(1)), emptyCell)) << scale;
        EXPECT_TRUE(near(surface.pixelAt({84, 200}), boardFill)) << scale;  // the gap between columns 0 and 1
        EXPECT_EQ(surface.pixelAt({4, 4}).alpha, 0) << scale;               // outside the board
        EXPECT_EQ(surface.pixelAt({314, 100}).alpha, 0) << scale;
    }
}

TEST_F(Twenty48Drawing, TheHighestTileCarriesAWhiteLabel) {
    Twenty48Game game(1);
    load(game, {0, 0, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2});
    const auto surface = render(game);
    // Cell 5 spans x 87…156 and y 162…231; its label sits around the centre.
    int whiteish = 0;
    for (double x = 100; x < 144; x += 1) {
        for (double y = 180; y < 214; y += 1) {
            const auto p = surface.pixelAt({x, y});
            if (p.red > 230 && p.green > 230 && p.blue > 230) ++whiteish;
        }
    }
    EXPECT_GT(whiteish, 10);
    EXPECT_TRUE(near(surface.pixelAt(insideCell(5)), orange));
}

TEST_F(Twenty48Drawing, TilesThatShareTheHighestValueAreAllOrange) {
    Twenty48Game game(1);
    load(game, {8, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const auto surface = render(game);
    EXPECT_TRUE(near(surface.pixelAt(insideCell(0)), orange));
    EXPECT_TRUE(near(surface.pixelAt(insideCell(2)), orange));
    EXPECT_TRUE(near(surface.pixelAt(insideCell(1)), rgb255(0.24, 0.24, 0.23)));
}

TEST_F(Twenty48Drawing, IdleShowsTwoSampleTilesTopLeftAndInTheThirdRow) {
    Twenty48Game game(1);
    const auto surface = render(game);
    EXPECT_TRUE(near(surface.pixelAt(insideCell(0)), orange));
    EXPECT_TRUE(near(surface.pixelAt(insideCell(10)), orange));
    EXPECT_TRUE(near(surface.pixelAt(insideCell(5)), emptyCell));
}

TEST_F(Twenty48Drawing, ReduceMotionDrawsTheDestinationRightAfterAMove) {
    // The 2 of cell 3 slides to cell 0 and the 8 of cell 15 to cell 12; the new tile is still invisible.
    const Board start{0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8};
    Twenty48Game reduced(1), animated(1);
    load(reduced, start);
    load(animated, start);
    ASSERT_TRUE(reduced.move(Twenty48Game::Direction::left));
    ASSERT_TRUE(animated.move(Twenty48Game::Direction::left));

    reduced.reducesMotion = [] { return true; };
    const auto jumped = render(reduced);
    EXPECT_TRUE(near(jumped.pixelAt(insideCell(0)), rgb255(0.24, 0.24, 0.23)));
    EXPECT_TRUE(near(jumped.pixelAt(insideCell(12)), orange));
    EXPECT_TRUE(near(jumped.pixelAt(insideCell(3)), emptyCell));

    const auto sliding = render(animated);
    EXPECT_TRUE(near(sliding.pixelAt(insideCell(3)), rgb255(0.24, 0.24, 0.23)));
    EXPECT_TRUE(near(sliding.pixelAt(insideCell(0)), emptyCell));

    for (int frame = 0; frame < 60; ++frame) animated.tick(1.0 / 60);
    const auto settled = render(animated);
    EXPECT_TRUE(near(settled.pixelAt(insideCell(0)), rgb255(0.24, 0.24, 0.23)));
    EXPECT_TRUE(near(settled.pixelAt(insideCell(12)), orange));
}

TEST_F(Twenty48Drawing, TileOpacityMultipliesTheHostFade) {
    Twenty48Game game(1);
    load(game, {4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    gfx::ImageSurface surface(area);
    {
        gfx::Context context = surface.context();
        context.setGlobalAlpha(0.5);
        game.draw(context, area);
    }
    const auto p = surface.pixelAt(insideCell(0));
    // Board, cell and tile each at half alpha: 1 − 0.5³. A tile that set its alpha outright would be opaque.
    EXPECT_NEAR(p.alpha, 223, 3);
}

TEST_F(Twenty48Drawing, ANarrowAreaDrawsOnlyTheBoard) {
    Twenty48Game game(1);
    load(game, {4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    gfx::ImageSurface surface(Size{40, 38});
    {
        gfx::Context context = surface.context();
        game.draw(context, Size{40, 38});
    }
    EXPECT_TRUE(near(surface.pixelAt({20, 20}), boardFill));
}

// The label is the value (or "2^" and the exponent) in the semibold monospaced-digit system font of size
// min(28, 0.42 × cell, 1.5 × cell / characters), its line box centred in the tile with the origin on whole points.
TEST_F(Twenty48Drawing, LabelsAreSizedByTheCellAndCentredOnWholePoints) {
    struct Case {
        double width;
        std::int64_t value;
        const char* label;
        double fontSize;
    };
    const Case cases[] = {
        {320, 2, "2", 28},            // cell 69: the 28-point cap
        {320, 2048, "2048", 25.875},  // 1.5 × 69 / 4
        {320, 65536, "65536", 20.7},  // 1.5 × 69 / 5
        {320, 131072, "2^17", 25.875},
        {200, 8, "8", 0.42 * 39},  // cell 39: 0.42 × cell
        {200, 1024, "1024", 1.5 * 39 / 4},
    };
    for (const auto& c : cases) {
        Twenty48Game game(1);
        // Twice the value in cell 15 keeps the tile under test from being the highest.
        Board board{};
        board[5] = c.value;
        board[15] = 2 * c.value;
        load(game, board);
        const Size size{c.width, c.width - 2};
        gfx::ImageSurface drawn(size);
        {
            gfx::Context context = drawn.context();
            game.draw(context, size);
        }

        const double side = c.width - 18, cell = (side - 26) / 4, pitch = cell + 6;
        const Rect tile(8 + 4 + pitch, 8 + side - 4 - cell - pitch, cell, cell);
        gfx::ImageSurface expected(size);
        {
            gfx::Context context = expected.context();
            context.fillRoundedRect(Rect(8, 8, side, side), 10, gfx::Color::white(0.1));
            context.fillRoundedRect(tile, 6, gfx::Color::white(0.14));
            context.fillRoundedRect(tile, 6, twenty48::tileColor(c.value, false));
            const auto font = gfx::Font::monospacedDigitSystem(c.fontSize, gfx::FontWeight::semibold);
            const auto metrics = gfx::measureText(c.label, font);
            context.drawText(
                c.label, font, twenty48::labelColor(false),
                {std::round(tile.midX() - metrics.width / 2), std::round(tile.midY() - metrics.height / 2)});
        }
        int differing = 0;
        for (int x = static_cast<int>(tile.minX()); x < static_cast<int>(tile.maxX()); ++x) {
            for (int y = static_cast<int>(tile.minY()); y < static_cast<int>(tile.maxY()); ++y) {
                const Point p{x + 0.5, y + 0.5};
                if (!(drawn.pixelAt(p) == expected.pixelAt(p))) ++differing;
            }
        }
        EXPECT_EQ(differing, 0) << c.width << " " << c.label;
    }
}

// The pictures a game keeps from frame to frame never show an older state: every frame of a game drawn all along
// matches a fresh game brought to the same state and drawn once, while tiles slide, merge, pop, change colour
// as a new highest arrives, rest, and as the area changes size.
TEST_F(Twenty48Drawing, EveryFrameLooksAsAFreshGameInTheSameStateDoes) {
    using Step = std::function<void(Twenty48Game&)>;
    const auto move = [](Twenty48Game::Direction d) { return Step([d](Twenty48Game& g) { (void)g.move(d); }); };
    const auto ticks = [](int n) {
        return Step([n](Twenty48Game& g) {
            for (int i = 0; i < n; ++i) g.tick(1.0 / 60);
        });
    };
    const Step reduce = [](Twenty48Game& g) { g.reducesMotion = [] { return true; }; };
    const auto loaded = [](const Board& board) { return Step([board](Twenty48Game& g) { load(g, board); }); };
    const std::vector<std::pair<Size, Step>> steps{
        // A 2 slides as the highest tile and then beside a 4; a 4 stays put as the highest and then beside an 8.
        {area, loaded({0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0})},
        {area, move(Twenty48Game::Direction::left)},
        {area, ticks(3)},
        {area, loaded({0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0})},
        {area, move(Twenty48Game::Direction::left)},
        {area, ticks(3)},
        {area, loaded({4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2})},
        {area, move(Twenty48Game::Direction::left)},
        {area, ticks(3)},
        {area, loaded({4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8})},
        {area, move(Twenty48Game::Direction::left)},
        {area, ticks(3)},
        {area, loaded({2, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0})},
        {area, move(Twenty48Game::Direction::left)},
        {area, ticks(3)},
        {area, ticks(4)},
        {area, ticks(60)},
        {area, move(Twenty48Game::Direction::left)},  // 4 and 4 make the 8s: two tiles share the highest
        {area, ticks(8)},
        {area, ticks(60)},
        {area, move(Twenty48Game::Direction::up)},  // the 8s make a 16, the new highest
        {area, ticks(2)},
        {area, ticks(60)},
        {Size{200, 198}, ticks(1)},
        {Size{200, 198}, move(Twenty48Game::Direction::right)},
        {Size{200, 198}, ticks(5)},
        {area, reduce},
        {area, move(Twenty48Game::Direction::down)},
        {area, ticks(1)},
        {area, ticks(60)},
    };
    for (double scale : {1.0, 2.0}) {
        Twenty48Game kept(9);
        kept.reducesMotion = [] { return false; };
        for (std::size_t k = 0; k < steps.size(); ++k) {
            SCOPED_TRACE(::testing::Message() << "scale " << scale << ", step " << k);
            const Size size = steps[k].first;
            kept.setLayoutWidth(size.width);
            steps[k].second(kept);
            Twenty48Game fresh(9);
            fresh.reducesMotion = [] { return false; };
            for (std::size_t i = 0; i <= k; ++i) steps[i].second(fresh);
            const auto draw = [&](const Twenty48Game& game) {
                gfx::ImageSurface surface(size, scale);
                gfx::Context context = surface.context();
                game.draw(context, size);
                return surface;
            };
            EXPECT_TRUE(lumetto::testing::samePicture(draw(kept), draw(fresh), 0));
        }
    }
}

// Frames during a move build no text layout for a label already shown.
TEST_F(Twenty48Drawing, AMoveBuildsNoLayoutForALabelAlreadyShown) {
    Twenty48Game game(3);
    game.reducesMotion = [] { return false; };
    // The merge makes a 4 and the new tile is a 2 or a 4: every label of the move is on the board already.
    load(game, {2, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    (void)render(game);
    const std::size_t before = gfx::textLayoutsBuilt();
    ASSERT_TRUE(game.move(Twenty48Game::Direction::left));
    for (int frame = 0; frame < 40; ++frame) {
        game.tick(1.0 / 60);
        (void)render(game);
        (void)render(game, 2);
    }
    EXPECT_TRUE(game.motion().isSettled());
    EXPECT_EQ(gfx::textLayoutsBuilt(), before);
}

TEST_F(Twenty48Drawing, LabelsAndPalette) {
    struct Case {
        std::int64_t value;
        const char* label;
    };
    const Case labels[] = {
        {2, "2"}, {2048, "2048"}, {65536, "65536"}, {131072, "2^17"}, {std::int64_t{1} << 62, "2^62"}};
    for (const auto& c : labels) EXPECT_EQ(twenty48::tileLabel(c.value), c.label);

    const gfx::Color palette[] = {
        gfx::Color::rgb(0.24, 0.24, 0.23), gfx::Color::rgb(0.40, 0.34, 0.17), gfx::Color::rgb(0.48, 0.23, 0.18),
        gfx::Color::rgb(0.56, 0.37, 0.14), gfx::Color::rgb(0.55, 0.25, 0.12), gfx::Color::rgb(0.43, 0.17, 0.26),
        gfx::Color::rgb(0.35, 0.24, 0.43), gfx::Color::rgb(0.22, 0.31, 0.44), gfx::Color::rgb(0.16, 0.36, 0.34),
        gfx::Color::rgb(0.32, 0.36, 0.19), gfx::Color::rgb(0.48, 0.34, 0.24),
    };
    // 2 … 2048 take the entries in turn; from 4096 on they repeat.
    for (int exponent = 1; exponent <= 62; ++exponent) {
        EXPECT_EQ(twenty48::tileColor(std::int64_t{1} << exponent, false), palette[(exponent - 1) % 11]) << exponent;
    }
    EXPECT_EQ(twenty48::tileColor(2, false), twenty48::tileColor(4096, false));
    EXPECT_EQ(twenty48::tileColor(4, false), twenty48::tileColor(8192, false));
    EXPECT_EQ(twenty48::tileColor(2048, false), gfx::Color::rgb(0.48, 0.34, 0.24));
    EXPECT_EQ(twenty48::tileColor(2, true), gfx::Color::rgb(0.89, 0.39, 0.15));
    EXPECT_EQ(twenty48::labelColor(true), gfx::Color::white());
    EXPECT_EQ(twenty48::labelColor(false), gfx::Color::rgb(0.97, 0.90, 0.77));
}

}  // namespace
}  // namespace lumetto
