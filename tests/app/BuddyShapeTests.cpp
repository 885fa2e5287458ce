// The buddy's shared outline and its shaded fill, probed on real image surfaces.
#include "games/arcade/BuddyShape.h"
#include "platform/gfx/ImageSurface.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumetto;
using gfx::Color;
using gfx::Pixel;

TEST(BuddyShape, OutlineIsA128PointSuperellipseFillingTheUnitSquare) {
    const gfx::Path& path = buddyBodyPath();
    EXPECT_EQ(&path, &buddyBodyPath());  // built once
    // 128 outline points, the first of them carried by the move, plus the closing element make
    // 129.
    ASSERT_EQ(path.elements().size(), 129u);
    EXPECT_EQ(path.elements().front().verb, gfx::Path::Verb::move);
    EXPECT_EQ(path.elements().back().verb, gfx::Path::Verb::close);
    Rect bounds = path.bounds();
    EXPECT_DOUBLE_EQ(bounds.minX(), 0);
    EXPECT_DOUBLE_EQ(bounds.minY(), 0);
    EXPECT_DOUBLE_EQ(bounds.maxX(), 1);
    EXPECT_DOUBLE_EQ(bounds.maxY(), 1);
    // The points start at the right edge and pass (0.5, 1) next. A quarter turn is 128 / 4 = 32
    // elements, so indices 0, 32, 64 and 96 hit the four extremes.
    const Point expected[] = {{1, 0.5}, {0.5, 1}, {0, 0.5}, {0.5, 0}};
    for (int k = 0; k < 4; ++k) {
        Point p = path.elements()[static_cast<std::size_t>(k * 32)].points[0];
        EXPECT_NEAR(p.x, expected[k].x, 1e-6) << k;
        EXPECT_NEAR(p.y, expected[k].y, 1e-6) << k;
    }
    // Every point lies on |2x − 1|⁴ + |2y − 1|⁴ = 1.
    for (const auto& e : path.elements()) {
        if (e.verb == gfx::Path::Verb::close) continue;
        double u = 2 * e.points[0].x - 1, v = 2 * e.points[0].y - 1;
        EXPECT_NEAR(std::pow(u, 4) + std::pow(v, 4), 1, 1e-9);
    }
    // At (0.9, 0.9) both terms are 0.8⁴, about 0.41, and their sum of 0.82 is inside. At (0.02,
    // 0.02) they are 0.96⁴, about 0.85, and the sum of 1.70 is outside.
    EXPECT_TRUE(path.contains({0.5, 0.5}));
    EXPECT_TRUE(path.contains({0.9, 0.9}));  // squarer than a circle
    EXPECT_FALSE(path.contains({0.02, 0.02}));
}

TEST(BuddyShape, PlacedOutlineIsScaledThenMoved) {
    // Width and height differ, so swapping the axes or moving before scaling would give other
    // bounds.
    Rect body(36.85, 4, 24.3, 11.7);
    Rect bounds = buddyBodyPath(body).bounds();
    EXPECT_NEAR(bounds.minX(), 36.85, 1e-9);
    EXPECT_NEAR(bounds.minY(), 4, 1e-9);
    EXPECT_NEAR(bounds.width(), 24.3, 1e-9);
    EXPECT_NEAR(bounds.height(), 11.7, 1e-9);
}

namespace {

const Color orange = Color::fromRgb255(224, 85, 39);

// Colour channels may be off by 1.5 of 255 levels to allow for rounding, but alpha must be fully
// opaque.
void expectColor(Pixel p, Color c, const char* where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(p.alpha, 255);
    EXPECT_NEAR(p.red, c.red * 255, 1.5);
    EXPECT_NEAR(p.green, c.green * 255, 1.5);
    EXPECT_NEAR(p.blue, c.blue * 255, 1.5);
}

// The parameter is the surface's scale, so each probe runs on both a 1x and a 2x image with the
// same coordinates.
class BuddyFill : public ::testing::TestWithParam<double> {
protected:
    // The body is 100 wide with a margin of 5, so a unit coordinate u lies at 5 + 100u on the
    // surface.
    gfx::ImageSurface draw(double highlight, double shade) {
        gfx::ImageSurface surface(Size{110, 110}, GetParam());
        gfx::Context context = surface.context();
        Rect body(5, 5, 100, 100);
        fillShadedPath(context, buddyBodyPath(body), orange, body, highlight, shade);
        // The clip and the unit-square transform end with the fill.
        context.fillRect(Rect(0, 0, 2, 2), Color::rgb(0, 0, 1));
        return surface;
    }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Scales, BuddyFill, ::testing::Values(1.0, 2.0));

TEST_P(BuddyFill, DarkBandsBelowAndRightLightBandsAboveAndLeft) {
    gfx::ImageSurface s = draw(0.22, 0.23);
    Color shade = orange.blended(0.23, Color::black()), light = orange.blended(0.22, Color::white());
    // Maps unit coordinates to the surface: (0.5, 0.06) becomes (55, 11), the spot the full-shade
    // test probes directly.
    auto at = [&](double ux, double uy) { return s.pixelAt({5 + 100 * ux, 5 + 100 * uy}); };
    expectColor(at(0.5, 0.5), orange, "centre");
    expectColor(at(0.5, 0.06), shade, "band along min-y");
    expectColor(at(0.93, 0.5), shade, "band along max-x");
    expectColor(at(0.4, 0.89), light, "band inside max-y");
    expectColor(at(0.11, 0.7), light, "short band inside min-x");
    expectColor(at(0.11, 0.45), orange, "below the short band");
    expectColor(at(0.8, 0.89), orange, "right of the top band");
    EXPECT_LT(at(0.5, 0.06).red, at(0.5, 0.5).red);
    EXPECT_GT(at(0.4, 0.89).green, at(0.5, 0.5).green);
    // Band rectangles reach the square's corners, but nothing is painted outside the outline.
    EXPECT_EQ(at(0.98, 0.05).alpha, 0);
    EXPECT_EQ(at(0.01, 0.99).alpha, 0);
    // The blue square lies outside the body, so it shows up only if the fill's clip has been
    // removed.
    EXPECT_EQ(s.pixelAt({1, 1}), (Pixel{0, 0, 255, 255}));
}

TEST_P(BuddyFill, ZeroAmountsAreFlatAndFullShadeIsBlack) {
    gfx::ImageSurface flat = draw(0, 0);
    for (Point u : {Point{0.5, 0.06}, Point{0.93, 0.5}, Point{0.4, 0.89}, Point{0.11, 0.7}, Point{0.5, 0.5}})
        expectColor(flat.pixelAt({5 + 100 * u.x, 5 + 100 * u.y}), orange, "flat");
    // At full strength the bands replace the body colour completely. The two probes are the unit
    // points (0.5, 0.06) and (0.4, 0.89) from the test above.
    gfx::ImageSurface dark = draw(1, 1);
    expectColor(dark.pixelAt({55, 11}), Color::black(), "full shade");
    expectColor(dark.pixelAt({45, 94}), Color::white(), "full highlight");
}
