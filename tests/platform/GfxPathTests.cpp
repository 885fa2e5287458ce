// Paths as plain data: exact bounds, hit testing under both fill rules, tangent arcs, transforms.
#include "platform/gfx/Path.h"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>

using namespace lumetto;
using gfx::Path;

namespace {

// Compares the four edges rather than origin and size, so a wrong width shows at maxX. The default
// tolerance suits corners that are computed directly; callers with curved outlines pass 1e-6.
void expectRectNear(const Rect& actual, const Rect& expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.minX(), expected.minX(), tolerance);
    EXPECT_NEAR(actual.minY(), expected.minY(), tolerance);
    EXPECT_NEAR(actual.maxX(), expected.maxX(), tolerance);
    EXPECT_NEAR(actual.maxY(), expected.maxY(), tolerance);
}

}  // namespace

TEST(GfxPath, BoundsAreTightAroundCurvesNotControlPoints) {
    struct Case {
        const char* name;
        std::function<Path()> build;
        Rect expected;
    };
    const Case cases[] = {
        {"rect", [] { return Path::rect(Rect(1, 2, 3, 4)); }, Rect(1, 2, 3, 4)},
        {"ellipse", [] { return Path::ellipse(Rect(-5, 10, 20, 6)); }, Rect(-5, 10, 20, 6)},
        {"rounded rect", [] { return Path::roundedRect(Rect(0, 0, 30, 10), 4); }, Rect(0, 0, 30, 10)},
        {"quarter arc",
         [] {
             // The arc is the path's first element, so nothing joins it to an earlier point. It
             // runs from (10, 0) to (0, 10) about the origin, and its ends already give the
             // expected box.
             Path p;
             p.arc({0, 0}, 10, 0, std::numbers::pi / 2);
             return p;
         },
         Rect(0, 0, 10, 10)},
        {"quadratic",
         [] {
             Path p;
             p.moveTo({0, 0});
             // At t = 0.5, y is 2 * 0.5 * 0.5 * 10 = 5, while a box around the control points
             // would reach 10.
             p.quadTo({5, 10}, {10, 0});  // the apex is at half the control's height
             return p;
         },
         Rect(0, 0, 10, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRectNear(c.build().bounds(), c.expected, 1e-6);
    }
    EXPECT_TRUE(Path().bounds().isEmpty());
}

TEST(GfxPath, RoundedRectCornersAreOutsideAndRadiusIsLimited) {
    Path p = Path::roundedRect(Rect(0, 0, 40, 20), 8);
    // The corner circle is centred at (8, 8), and this point is 7.5 * √2 ≈ 10.6 from it, more than
    // the radius of 8. (0.5, 10) is just as near the edge but lies beside its straight stretch, y
    // from 8 to 12.
    EXPECT_FALSE(p.contains({0.5, 0.5}));
    EXPECT_FALSE(p.contains({39.5, 19.5}));
    EXPECT_TRUE(p.contains({20, 10}));
    EXPECT_TRUE(p.contains({0.5, 10}));
    // A radius beyond half the short side becomes a capsule, not a self-crossing outline.
    Path capsule = Path::roundedRect(Rect(0, 0, 40, 20), 50);
    expectRectNear(capsule.bounds(), Rect(0, 0, 40, 20), 1e-6);
    EXPECT_TRUE(capsule.contains({20, 10}));
    // The radius of 50 is held to 10, half the height. The left cap is then centred at (10, 10),
    // and (1, 1) is about 12.7 away, so it falls outside.
    EXPECT_FALSE(capsule.contains({1, 1}));
}

TEST(GfxPath, PerCornerRadiiRoundOnlyTheirCorners) {
    Path p;
    p.addRoundedRect(Rect(0, 0, 20, 20), gfx::CornerRadii{8, 0, 0, 0});
    EXPECT_FALSE(p.contains({0.5, 0.5}));  // min-x, min-y
    // With a radius of 8 here too, this point and the next two would be outside like the first, so
    // they show that the radius does not spread to the square corners.
    EXPECT_TRUE(p.contains({19.5, 0.5}));
    EXPECT_TRUE(p.contains({19.5, 19.5}));
    EXPECT_TRUE(p.contains({0.5, 19.5}));
}

TEST(GfxPath, FillRulesDifferForNestedSubpaths) {
    Path donut;
    donut.addRect(Rect(0, 0, 10, 10));
    donut.addRect(Rect(3, 3, 4, 4));  // same direction: non-zero fills the hole, even-odd does not
    // Both outlines wind the same way round (5, 5), giving a count of 2: not zero, but even. At
    // (1, 5) only the outer one counts, so both rules fill it.
    EXPECT_TRUE(donut.contains({5, 5}, gfx::FillRule::nonZero));
    EXPECT_FALSE(donut.contains({5, 5}, gfx::FillRule::evenOdd));
    EXPECT_TRUE(donut.contains({1, 5}, gfx::FillRule::evenOdd));
    EXPECT_FALSE(donut.contains({11, 5}));
}

TEST(GfxPath, OpenSubpathsHitTestAsClosed) {
    Path triangle;
    triangle.moveTo({0, 0});
    triangle.lineTo({10, 0});
    triangle.lineTo({0, 10});
    // The edge left undrawn runs from (0, 10) back to (0, 0). The slanted side x + y = 10 is
    // drawn, and (8, 8) lies beyond it.
    EXPECT_TRUE(triangle.contains({2, 2}));
    EXPECT_FALSE(triangle.contains({8, 8}));
}

TEST(GfxPath, ArcToRoundsTheCornerBetweenTwoLegs) {
    // The silhouette's bottom-right corner: down the right edge, round the corner, along the bottom.
    const double w = 100, r = 16;
    Path p;
    p.moveTo({0, 50});
    p.lineTo({w, 50});
    p.lineTo({w, r});
    // For a right angle the tangent points lie one radius from the corner, here (100, 16) and (84,
    // 0). The line before already ends at the first, so the arc starts without an extra segment.
    p.arcTo({w, 0}, {w - r, 0}, r);
    p.lineTo({r, 0});
    p.arcTo({0, 0}, {0, r}, r);
    p.close();
    expectRectNear(p.bounds(), Rect(0, 0, w, 50), 1e-6);
    EXPECT_FALSE(p.contains({w - 1, 1}));
    EXPECT_FALSE(p.contains({1, 1}));
    EXPECT_TRUE(p.contains({w - r, r}));  // the arc's centre
    // The curve passes through the point at 45° on the corner circle.
    double d = r * (1 - std::numbers::sqrt2 / 2);
    // Here d ≈ 4.69, so the curve crosses the diagonal near (95.31, 4.69). The two probes sit 0.05
    // to either side on each axis, which leaves little room for error in the arc's shape.
    EXPECT_TRUE(p.contains({w - d - 0.05, d + 0.05}));
    EXPECT_FALSE(p.contains({w - d + 0.05, d - 0.05}));
}

TEST(GfxPath, ArcToWithCollinearLegsIsAStraightLine) {
    Path p;
    p.moveTo({0, 0});
    // No circle can touch both legs when they form one straight line, so the radius has no effect
    // and the path goes to the corner point (5, 0), not on to (10, 0).
    p.arcTo({5, 0}, {10, 0}, 3);
    ASSERT_EQ(p.elements().size(), 2u);
    EXPECT_EQ(p.elements()[1].verb, Path::Verb::line);
    EXPECT_EQ(p.currentPoint(), (Point{5, 0}));
}

TEST(GfxPath, TransformedMovesEveryPointAndKeepsTheOriginal) {
    Path unit = Path::rect(Rect(0, 0, 1, 1));
    // Scaling comes first: (1, 1) goes to (20, 10) and then to (25, 17). In the other order the
    // offset would be scaled too, and the origin would land at (100, 70).
    Path placed = unit.transformed(gfx::Transform::scaling(20, 10).then(gfx::Transform::translation(5, 7)));
    expectRectNear(placed.bounds(), Rect(5, 7, 20, 10));
    expectRectNear(unit.bounds(), Rect(0, 0, 1, 1));
    Path rotated = unit.transformed(gfx::Transform::rotation(std::numbers::pi / 2));
    // A quarter turn takes (1, 0) to (0, 1) and (0, 1) to (-1, 0), so the square ends up at
    // negative x. A turn the other way would fail here.
    expectRectNear(rotated.bounds(), Rect(-1, 0, 1, 1), 1e-9);
}

TEST(GfxPath, LineWithoutCurrentPointStartsASubpath) {
    Path p;
    p.lineTo({3, 4});
    ASSERT_EQ(p.elements().size(), 1u);
    EXPECT_EQ(p.elements()[0].verb, Path::Verb::move);
    // The two closes add two elements in all to the single move, whereas closing an empty path
    // adds none.
    p.close();
    p.close();
    EXPECT_EQ(p.elements().size(), 3u);
    Path empty;
    empty.close();
    EXPECT_TRUE(empty.isEmpty());
}

TEST(GfxPath, ConvexOnlyForOneShapeTurningOneWayOnce) {
    const auto build = [](std::initializer_list<Point> points, bool close = true) {
        Path p;
        // The first lineTo has no current point and so becomes the move that starts the outline.
        for (Point q : points) p.lineTo(q);
        if (close) p.close();
        return p;
    };
    Path panel;  // a flat top and two rounded bottom corners, as the host's outline
    panel.moveTo({0, 100});
    panel.lineTo({200, 100});
    panel.lineTo({200, 18});
    panel.arcTo({200, 0}, {182, 0}, 18);
    panel.lineTo({18, 0});
    panel.arcTo({0, 0}, {0, 18}, 18);
    panel.close();
    Path twoRects = Path::rect(Rect(0, 0, 10, 10));
    twoRects.addRect(Rect(20, 0, 10, 10));
    Path bulge;  // a curve whose controls bend back inwards
    bulge.moveTo({0, 0});
    bulge.lineTo({40, 0});
    bulge.lineTo({40, 40});
    // Its ends alone would make a convex square. Halfway along, y is (40 + 3 * 10 + 3 * 10 + 40) /
    // 8 = 17.5, so the top edge dips well into the shape.
    bulge.curveTo({30, 10}, {10, 10}, {0, 40});
    bulge.close();
    // The star turns the same way at all five corners, but by 720° in total, so checking the
    // direction of the turns is not enough. The L fails at (10, 10), where it turns the other way.
    struct Case {
        const char* name;
        Path path;
        bool convex;
    } cases[] = {
        {"a rectangle", Path::rect(Rect(2, 3, 40, 20)), true},
        {"a rounded rectangle", Path::roundedRect(Rect(0, 0, 80, 30), 9), true},
        {"an ellipse", Path::ellipse(Rect(0, 0, 30, 12)), true},
        {"the panel outline", panel, true},
        {"a triangle left open", build({{0, 0}, {10, 0}, {0, 10}}, false), true},
        {"collinear points on an edge", build({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}), true},
        {"an L", build({{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}}), false},
        {"a star winding twice", build({{0, 10}, {6, -8}, {-10, 3}, {10, 3}, {-6, -8}}), false},
        {"two rectangles", twoRects, false},
        {"a curve bending inwards", bulge, false},
        {"a line", build({{0, 0}, {10, 10}}), false},
        {"nothing", Path(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.path.isConvex(), c.convex) << c.name;

    // The answer follows the path as it grows, after it was asked.
    Path growing = Path::rect(Rect(0, 0, 10, 10));
    ASSERT_TRUE(growing.isConvex());
    growing.addRect(Rect(20, 0, 10, 10));
    EXPECT_FALSE(growing.isConvex()) << "a second rectangle";
    // Two points enclose no area, so the answer starts as false and becomes true with the third.
    // Together with the rectangle above, this covers a change of answer in both directions.
    Path open = build({{0, 0}, {10, 0}}, false);
    ASSERT_FALSE(open.isConvex());
    open.lineTo({0, 10});
    EXPECT_TRUE(open.isConvex()) << "a third corner";
}
