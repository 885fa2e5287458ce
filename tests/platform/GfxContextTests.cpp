// The drawing context on real cairo image surfaces at 1 and 2 pixels per point: orientation, shapes,
// clipping, alpha, layers, shadows, blend modes, gradients and line styles.
#include "platform/gfx/Context.h"
#include "platform/gfx/ImageSurface.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace lumetto;
using namespace lumetto::gfx;

namespace {

// Draws on small surfaces at one and two device pixels per point and reads single pixels back.
// Tests that look at pixels draw in an inner block, so the Context has ended, and composited a
// layer left open, before the first read. pixel() counts device pixels from the top left, while
// pixelAt() and the fixture's alphaAt() take points with y up, so the same coordinates hold at
// both scales. Colours come back straight, not multiplied by alpha.
const Color red = Color::rgb(1, 0, 0);
const Color blue = Color::rgb(0, 0, 1);

// Googletest builds a new fixture for each test and scale, so no test sees what another has
// painted, and untouched pixels read alpha 0.
class GfxContext : public ::testing::TestWithParam<double> {
protected:
    double scale() const { return GetParam(); }
    ImageSurface surface{Size{40, 30}, GetParam()};
    // Probes at half points keep clear of edges at whole points: 4.5 is the centre of the row from
    // 4 to 5 at scale 1, and the border of two rows inside that band at scale 2.
    std::uint8_t alphaAt(double x, double y) const { return surface.pixelAt({x, y}).alpha; }
};

}  // namespace

// Each TEST_P of this fixture runs once per value listed here.
INSTANTIATE_TEST_SUITE_P(Scales, GfxContext, ::testing::Values(1.0, 2.0));

TEST_P(GfxContext, SurfaceHasDevicePixelsForItsPointSize) {
    EXPECT_EQ(surface.pixelWidth(), static_cast<int>(40 * scale()));
    EXPECT_EQ(surface.pixelHeight(), static_cast<int>(30 * scale()));
    Context c = surface.context();
    EXPECT_EQ(c.deviceScale(), scale());
    EXPECT_EQ(c.size(), (Size{40, 30}));
    // At scale 2, 1.3 points are 2.6 device pixels, which round to 3, or 1.5 points. At scale 1
    // the nearest pixel edge is 1.
    EXPECT_DOUBLE_EQ(c.roundToPixel(1.3), scale() == 2 ? 1.5 : 1.0);
}

TEST_P(GfxContext, OriginIsBottomLeftWithYUp) {
    {
        Context c = surface.context();
        c.fillRect(Rect(0, 0, 40, 5), red);
    }
    // The bottom rows of the picture (the last rows in memory) are painted, the top ones are not.
    int bottomRow = surface.pixelHeight() - 1;
    EXPECT_EQ(surface.pixel(0, bottomRow), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(surface.pixel(0, 0).alpha, 0);
    EXPECT_EQ(alphaAt(20, 4.5), 255);
    EXPECT_EQ(alphaAt(20, 5.5), 0);
}

TEST_P(GfxContext, FlipPutsTheOriginAtTheTopAndRestoreUndoesIt) {
    {
        Context c = surface.context();
        c.save();
        // The argument is the height to mirror in: y becomes 30 - y, so the red band from 0 to 5
        // lands at 25 to 30 in y-up points.
        c.flip(30);
        EXPECT_TRUE(c.isFlipped());
        c.fillRect(Rect(0, 0, 40, 5), red);
        c.restore();
        EXPECT_FALSE(c.isFlipped());
        c.fillRect(Rect(0, 0, 10, 5), blue);
    }
    EXPECT_EQ(surface.pixel(0, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(surface.pixelAt({1, 1}), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(alphaAt(20, 15), 0);
}

TEST_P(GfxContext, RotationIsCounterClockwiseAndTransformsCompose) {
    {
        Context c = surface.context();
        c.translate(20, 10);
        // The turn acts about the origin just moved to (20, 10), sending (x, y) to (20 - y, 10 +
        // x). The bar therefore covers x 18 to 20 and y 10 to 20. In the other order the origin
        // would end up at (-10, 20), off the surface.
        c.rotate(std::numbers::pi / 2);
        // The bar along +x now runs up along +y, left of the turning point.
        c.fillRect(Rect(0, 0, 10, 2), red);
        Transform t = c.currentTransform();
        Point mapped = t.apply({10, 0});
        EXPECT_NEAR(mapped.x, 20, 1e-9);
        EXPECT_NEAR(mapped.y, 20, 1e-9);
    }
    EXPECT_EQ(alphaAt(19, 15), 255);
    EXPECT_EQ(alphaAt(25, 11), 0);
    EXPECT_EQ(alphaAt(21, 15), 0);
}

TEST_P(GfxContext, RoundedRectCornersStayTransparent) {
    {
        Context c = surface.context();
        c.fillRoundedRect(Rect(0, 0, 40, 30), 10, red);
    }
    // The probe (0.5, 0.5) is 13.4 points from the arc's centre at (10, 10), well outside the
    // radius of 10.
    for (Point corner : {Point{0.5, 0.5}, Point{39.5, 0.5}, Point{39.5, 29.5}, Point{0.5, 29.5}})
        EXPECT_EQ(alphaAt(corner.x, corner.y), 0) << corner.x << "," << corner.y;
    // (4, 4) lies 8.5 points from the same arc centre, so it is inside the curve although close to
    // the corner.
    for (Point inside : {Point{20, 15}, Point{0.5, 15}, Point{20, 29.5}, Point{4, 4}})
        EXPECT_EQ(alphaAt(inside.x, inside.y), 255) << inside.x << "," << inside.y;
}

TEST_P(GfxContext, ClipLimitsDrawingUntilRestore) {
    {
        Context c = surface.context();
        c.save();
        c.clipToRect(Rect(0, 0, 20, 30));
        EXPECT_EQ(c.clipBounds(), Rect(0, 0, 20, 30));
        c.fillRect(Rect(0, 0, 40, 15), red);
        c.restore();
        // This fill reaches x = 30 only because restore() has lifted the clip; the red one asked
        // for the same width and stopped at 20.
        c.fillRect(Rect(0, 15, 40, 15), blue);
    }
    EXPECT_EQ(alphaAt(10, 5), 255);
    EXPECT_EQ(alphaAt(30, 5), 0);
    EXPECT_EQ(alphaAt(30, 20), 255);
}

TEST_P(GfxContext, EmptyClipPathHidesEverything) {
    {
        Context c = surface.context();
        // An empty path must admit nothing, and not be taken for the absence of a clip.
        c.clip(Path());
        c.fillRect(Rect(0, 0, 40, 30), red);
    }
    EXPECT_EQ(alphaAt(20, 15), 0);
}

TEST_P(GfxContext, TransparencyLayerFadesOverlapsAsOne) {
    {
        Context c = surface.context();
        // Without a layer, two half-transparent rectangles build up where they overlap.
        c.setGlobalAlpha(0.5);
        // One rectangle gives alpha 0.5, or 128. Where both lie, from x 5 to 10, the second adds
        // half of what is left: 0.5 + 0.5 × 0.5 = 0.75, or 191.
        c.fillRect(Rect(0, 0, 10, 10), red);
        c.fillRect(Rect(5, 0, 10, 10), red);
        // In a layer they are composited once at the layer's alpha.
        c.setGlobalAlpha(1);
        c.beginTransparencyLayer(0.5);
        // The layer's own alpha does not show in globalAlpha(). The two red fills merge at full
        // strength over x 20 to 35, and only ending the layer brings the whole down to 128.
        EXPECT_EQ(c.globalAlpha(), 1);
        c.fillRect(Rect(20, 0, 10, 10), red);
        c.fillRect(Rect(25, 0, 10, 10), red);
        c.endTransparencyLayer();
    }
    EXPECT_NEAR(alphaAt(2, 5), 128, 1);
    EXPECT_NEAR(alphaAt(7, 5), 191, 1);
    EXPECT_NEAR(alphaAt(22, 5), 128, 1);
    EXPECT_NEAR(alphaAt(27, 5), 128, 1);
    // Red stays 255 at half alpha because the pixel is read back as straight colour; premultiplied
    // it would be 128.
    EXPECT_EQ(surface.pixelAt({27, 5}).red, 255);
}

TEST_P(GfxContext, LayerAlphaMultipliesTheGlobalAlphaAndUnbalancedCallsAreHarmless) {
    {
        Context c = surface.context();
        c.endTransparencyLayer();  // nothing open: ignored
        c.restore();               // nothing saved: ignored
        c.setGlobalAlpha(0.5);
        c.beginTransparencyLayer(0.5);
        c.save();  // left open inside the layer; ending the layer ends it too
        c.fillRect(Rect(0, 0, 10, 10), red);
        c.endTransparencyLayer();
        // Ending the layer has also dropped the save() left open in it and brought back the alpha
        // set before the layer began.
        EXPECT_DOUBLE_EQ(c.globalAlpha(), 0.5);
        c.beginTransparencyLayer(1);  // left open: the context composites it when it ends
        c.fillRect(Rect(20, 0, 10, 10), blue);
    }
    // Global alpha and layer alpha combine to 0.5 × 0.5 = 0.25, or 64. The second layer has alpha
    // 1, so the global 0.5 alone gives 128 on the next line.
    EXPECT_NEAR(alphaAt(5, 5), 64, 1);
    EXPECT_NEAR(alphaAt(25, 5), 128, 1);
}

TEST_P(GfxContext, ShadowSpreadsOutsideTheShapeInItsOffsetDirection) {
    {
        Context c = surface.context();
        c.save();
        // With y up, the offset of -4 moves the shadow of the shape at y 12 to 20 down to y 8 to
        // 16, before the blur softens its edges.
        c.setShadow(Shadow{{0, -4}, 4, Color::black(0.8)});
        c.fillRect(Rect(10, 12, 20, 8), red);
        c.restore();
        c.fillRect(Rect(0, 0, 2, 2), blue);  // after restore: no shadow
    }
    EXPECT_EQ(surface.pixelAt({20, 16}), (Pixel{255, 0, 0, 255}));
    // Below the shape (the offset points down) the shadow is strong; above it there is at most a faint edge.
    EXPECT_GT(alphaAt(20, 10), 100);
    EXPECT_GT(alphaAt(20, 7), 5);
    // 21.5 is 5.5 points above the shifted shadow's top edge at 16, whereas 10 lies within the
    // shadow.
    EXPECT_LT(alphaAt(20, 21.5), alphaAt(20, 10));
    EXPECT_EQ(alphaAt(20, 28), 0);
    EXPECT_GT(alphaAt(8.5, 14), 0);  // blur spreads sideways too
    EXPECT_EQ(surface.pixelAt({20, 10}).red, 0);  // black shadow, not the shape's colour
    // One point right of the blue square: a shadow still in force after restore() would leave a
    // trace here.
    EXPECT_EQ(alphaAt(3, 1), 0);
}

TEST_P(GfxContext, ShapeOutsideTheClipStillCastsItsShadowInside) {
    {
        Context c = surface.context();
        c.clipToRect(Rect(0, 0, 40, 30));
        c.setShadow(Shadow{{0, 0}, 8, red});
        // The line reaches 5 points to each side of its path, so the stroke at x = -6 spans -11 to
        // -1 and never touches the surface. Whatever shows inside is shadow, which is lost if the
        // shape is cut to the clip before its shadow is made.
        c.setLineWidth(10);
        // A frame stroked wholly outside the surface lights its inner edges.
        c.stroke(Path::rect(Rect(-6, -6, 52, 42)), red);
    }
    EXPECT_GT(alphaAt(0.5, 15), 20);
    EXPECT_GT(alphaAt(0.5, 15), alphaAt(6, 15));
    EXPECT_EQ(surface.pixelAt({0.5, 15}).red, 255);
    EXPECT_LT(alphaAt(20, 15), 5);
}

TEST_P(GfxContext, WideBlurFadesEvenlyWithDistance) {
    ImageSurface wide(Size{200, 100}, scale());
    {
        Context c = wide.context();
        c.setShadow(Shadow{{0, 0}, 32, Color::black()});
        c.fillRect(Rect(90, 40, 20, 20), red);
    }
    auto alpha = [&](double x) { return wide.pixelAt({x, 50}).alpha; };
    EXPECT_EQ(wide.pixelAt({100, 50}).red, 255);
    // One above the highest alpha, so the first comparison passes for any value; from then on each
    // step outwards must be strictly fainter.
    int previous = 256;
    for (double d : {2.0, 8.0, 16.0, 28.0, 40.0}) {
        int left = alpha(90 - d), right = alpha(110 + d);
        EXPECT_LT(left, previous) << d;
        EXPECT_NEAR(left, right, 3) << d;
        previous = left;
    }
    // Two points outside the edge the square catches about 0.37 of the blur's weight across and
    // 0.47 of it upwards, together 0.17 of 255, or roughly 44.
    EXPECT_GT(alpha(88), 30);  // a 20-point square under a 16-point sigma spreads thin
    EXPECT_LT(alpha(40), 3);
}

TEST_P(GfxContext, ShadowOfATransparencyLayer) {
    {
        Context c = surface.context();
        // Without blur the shadow is a sharp copy of the layer's content moved 3 points right, to
        // x 13 to 23. The strip from 20 to 23 is not covered by the red and shows plain blue.
        c.setShadow(Shadow{{3, 0}, 0, blue});
        c.beginTransparencyLayer(1);
        c.fillRect(Rect(10, 10, 10, 10), red);
        c.endTransparencyLayer();
    }
    EXPECT_EQ(surface.pixelAt({15, 15}), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(surface.pixelAt({21.5, 15}), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(alphaAt(9, 15), 0);
}

TEST_P(GfxContext, BlendModesClearAndCopyReplacePixels) {
    {
        Context c = surface.context();
        c.fillRect(Rect(0, 0, 40, 30), red);
        c.clearRect(Rect(0, 0, 10, 10));
        c.save();
        c.setBlendMode(BlendMode::copy);
        // Copy replaces the red beneath, alpha included, so 128 and no red remain. Normal painting
        // would have left the pixel opaque, as the last fill does.
        c.fillRect(Rect(10, 0, 10, 10), blue.withAlpha(0.5));
        c.setBlendMode(BlendMode::clear);
        // Clear erases whatever the source colour is, so the opaque blue leaves alpha 0.
        c.fillRect(Rect(20, 0, 10, 10), blue);
        c.restore();
        c.fillRect(Rect(30, 0, 10, 10), blue.withAlpha(0.5));  // normal again: painted over red
    }
    EXPECT_EQ(alphaAt(5, 5), 0);
    Pixel copied = surface.pixelAt({15, 5});
    EXPECT_NEAR(copied.alpha, 128, 1);
    EXPECT_EQ(copied.red, 0);
    EXPECT_EQ(alphaAt(25, 5), 0);
    Pixel over = surface.pixelAt({35, 5});
    EXPECT_EQ(over.alpha, 255);
    EXPECT_NEAR(over.red, 128, 1);
    EXPECT_NEAR(over.blue, 127, 1);
}

TEST_P(GfxContext, LinearGradientAtMinusNinetyDegreesRunsFromTopToBottom) {
    {
        Context c = surface.context();
        // At -90 degrees the first stop sits on the top edge and alpha follows height / 30: about
        // 251 at y = 29.5 and 4 at y = 0.5.
        c.fillLinearGradient(Rect(0, 0, 40, 30), Gradient{{0, Color::black(1)}, {1, Color::black(0)}}, -90);
    }
    EXPECT_GT(alphaAt(20, 29.5), 240);
    EXPECT_LT(alphaAt(20, 0.5), 15);
    EXPECT_NEAR(alphaAt(20, 15), 128, 8);
}

TEST_P(GfxContext, RadialGradientFromCentreToEdge) {
    {
        Context c = surface.context();
        c.fillRadialGradient(Path::rect(Rect(0, 0, 40, 30)), Gradient{{0, red}, {1, blue}}, {20, 15}, 0, {20, 15},
                             10);
    }
    // The pixel read at (20, 15) can have its centre 0.7 points from the gradient's, some 7 per
    // cent of the way to blue, so the bounds stop short of pure red. (35, 15) is 15 points out,
    // past the end radius of 10.
    Pixel centre = surface.pixelAt({20, 15}), outside = surface.pixelAt({35, 15});
    EXPECT_GT(centre.red, 220);
    EXPECT_LT(centre.blue, 35);
    EXPECT_EQ(outside, (Pixel{0, 0, 255, 255}));  // the end colour extends beyond the last stop
}

TEST_P(GfxContext, DashedLinesAlternateAndCapsExtendEnds) {
    {
        Context c = surface.context();
        c.setLineWidth(2);
        // Starting at phase 0 the line is drawn over x 0 to 3 and 6 to 9 and left out from 3 to 6;
        // the probes take the middle of each stretch.
        c.setLineDash({3, 3}, 0);
        c.strokeLine({0, 20}, {40, 20}, red);
        // An empty pattern makes lines solid again; otherwise the capped line below would be
        // dashed too.
        c.setLineDash({});
        c.setLineCap(LineCap::square);
        c.strokeLine({10, 5}, {30, 5}, red);
    }
    EXPECT_EQ(alphaAt(1.5, 20), 255);
    EXPECT_EQ(alphaAt(4.5, 20), 0);
    EXPECT_EQ(alphaAt(7.5, 20), 255);
    EXPECT_EQ(alphaAt(9.5, 5), 255);  // the square cap reaches half the width past the end
    EXPECT_EQ(alphaAt(8.5, 5), 0);
}

TEST_P(GfxContext, ZeroScaleDrawsNothingButDoesNotBreakTheContext) {
    {
        Context c = surface.context();
        c.save();
        // A zero scale has no inverse, and cairo itself enters a lasting error state on such a
        // matrix and ignores later drawing. The blue square after restore() shows that the context
        // stays usable.
        c.scale(0, 0);
        c.fillRect(Rect(0, 0, 1, 1), red);
        c.restore();
        c.fillRect(Rect(0, 0, 10, 10), blue);
    }
    EXPECT_EQ(surface.pixelAt({5, 5}), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(alphaAt(20, 20), 0);
}

TEST_P(GfxContext, SavedStateGuardRestoresAlphaAndTransform) {
    {
        Context c = surface.context();
        {
            SavedState saved(c);
            c.setGlobalAlpha(0.25);
            c.translate(100, 100);
        }
        EXPECT_EQ(c.globalAlpha(), 1);
        EXPECT_EQ(c.currentTransform(), Transform::identity());
        // With the translation still in force this square would land at (100, 100), outside the
        // surface.
        c.fillRect(Rect(0, 0, 5, 5), red);
    }
    EXPECT_EQ(alphaAt(2, 2), 255);
}
