// Kept pictures on real image surfaces at 1 and 2 pixels per point: a copy looks like painting, every change of
// what is painted or where within a pixel paints afresh, and where a copy could differ the part is painted.
#include "platform/gfx/KeptPicture.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/gfx/ImageSurface.h"
#include "support/Fonts.h"
#include "support/SamePicture.h"
#include "support/SurfaceDifference.h"

using namespace lumetto;
using namespace lumetto::gfx;
using lumetto::testing::samePicture;

namespace {

const Size canvas{80, 60};
const Rect part(10, 10, 50, 36);

// Overlapping antialiased shapes, a hairline, a dash and text: the kinds of drawing the games keep.
void paintPart(Context& c, Color tint) {
    c.fillRoundedRect(part, 7, Color::white(0.135));
    SavedState saved(c);
    c.setLineWidth(0.7);
    c.stroke(Path::roundedRect(part.insetBy(0.35, 0.35), 7), tint);
    c.setLineDash({3, 3}, 0);
    c.strokeLine({14, 14}, {56, 40}, Color::rgb(0.2, 0.8, 0.4, 0.6));
    c.drawTextCentered("Aq7", Font::system(15, FontWeight::semibold), tint, part);
}

// Draws the canvas: a backdrop, then the part through `drawPart` with the context moved by `offset` and any
// extra state `prepare` sets.
ImageSurface render(double scale, Point offset, const std::function<void(Context&)>& drawPart,
                    const std::function<void(Context&)>& prepare = {}) {
    ImageSurface surface(canvas, scale);
    Context c = surface.context();
    c.fillRect(Rect(0, 0, canvas.width, canvas.height), Color::rgb(0.3, 0.1, 0.1));
    c.fillEllipse(Rect(30, 20, 40, 30), Color::rgb(0.1, 0.2, 0.6, 0.7));
    c.translate(offset.x, offset.y);
    if (prepare) prepare(c);
    drawPart(c);
    return surface;
}

// Draws the part through `kept`, counting the paints.
std::function<void(Context&)> keptPart(KeptPictures<int>& kept, int& paints, Color tint) {
    return [&kept, &paints, tint](Context& c) {
        kept.draw(c, part, 0, [&](Context& p) {
            ++paints;
            paintPart(p, tint);
        });
    };
}

class GfxKeptPicture : public ::testing::TestWithParam<double> {
protected:
    static void SetUpTestSuite() { lumetto::testing::pinFonts(); }
    double scale() const { return GetParam(); }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Scales, GfxKeptPicture, ::testing::Values(1.0, 2.0));

TEST_P(GfxKeptPicture, ACopyLooksLikePaintingAtWholeAndFractionalOffsets) {
    const Color tint = Color::rgb(0.97, 0.91, 0.79);
    for (Point offset : {Point{0, 0}, Point{3, 2}, Point{0.25, 0.5}, Point{-1.3, 4.7}}) {
        SCOPED_TRACE(::testing::Message() << "offset " << offset.x << ", " << offset.y);
        KeptPictures<int> kept;
        int paints = 0;
        const auto viaKept = keptPart(kept, paints, tint);
        const ImageSurface direct = render(scale(), offset, [&](Context& c) { paintPart(c, tint); });
        EXPECT_TRUE(samePicture(render(scale(), offset, viaKept), direct));
        // The second frame is a copy, and still the same picture.
        EXPECT_TRUE(samePicture(render(scale(), offset, viaKept), direct));
        EXPECT_EQ(paints, 1);
    }
}

TEST_P(GfxKeptPicture, AChangedKeyOrOffsetWithinAPixelPaintsAfresh) {
    KeptPictures<Color> kept(2);
    int paints = 0;
    const auto viaKept = [&](Color tint) {
        return [&, tint](Context& c) {
            kept.draw(c, part, tint, [&](Context& p) {
                ++paints;
                paintPart(p, tint);
            });
        };
    };
    const auto direct = [&](Color tint, Point offset) {
        return render(scale(), offset, [&](Context& c) { paintPart(c, tint); });
    };
    const Color red = Color::rgb(1, 0, 0), blue = Color::rgb(0, 0, 1);
    EXPECT_TRUE(samePicture(render(scale(), {0, 0}, viaKept(red)), direct(red, {0, 0})));
    EXPECT_TRUE(samePicture(render(scale(), {0, 0}, viaKept(blue)), direct(blue, {0, 0})));
    EXPECT_EQ(paints, 2);
    // Both are kept: going back to the first copies it.
    EXPECT_TRUE(samePicture(render(scale(), {0, 0}, viaKept(red)), direct(red, {0, 0})));
    EXPECT_EQ(paints, 2);
    // A whole pixel further is the same picture; half a point is another one.
    const double pixel = 1 / scale();
    EXPECT_TRUE(samePicture(render(scale(), {pixel, 2 * pixel}, viaKept(red)), direct(red, {pixel, 2 * pixel})));
    EXPECT_EQ(paints, 2);
    EXPECT_TRUE(samePicture(render(scale(), {0.5, 0.25}, viaKept(red)), direct(red, {0.5, 0.25})));
    EXPECT_EQ(paints, 3);
    // Two pictures at most: the one used longest ago went.
    EXPECT_EQ(kept.size(), 2u);
    EXPECT_TRUE(samePicture(render(scale(), {0, 0}, viaKept(blue)), direct(blue, {0, 0})));
    EXPECT_EQ(paints, 4);
}

TEST_P(GfxKeptPicture, WhereACopyWouldDifferThePartIsPainted) {
    const Color tint = Color::rgb(0.97, 0.91, 0.79);
    struct Case {
        const char* name;
        std::function<void(Context&)> prepare;
    };
    const std::vector<Case> cases{
        {"scaled", [](Context& c) { c.scale(1.1, 1.1); }},
        {"rotated", [](Context& c) { c.rotate(0.1); }},
        // Overlapping parts blend one by one under a global alpha, not as one picture.
        {"translucent", [](Context& c) { c.setGlobalAlpha(0.5); }},
        {"flipped", [](Context& c) { c.flip(canvas.height); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        KeptPictures<int> kept;
        int paints = 0;
        const auto viaKept = keptPart(kept, paints, tint);
        const ImageSurface direct = render(scale(), {0, 0}, [&](Context& c) { paintPart(c, tint); }, test.prepare);
        EXPECT_TRUE(samePicture(render(scale(), {0, 0}, viaKept, test.prepare), direct, 0));
        EXPECT_TRUE(samePicture(render(scale(), {0, 0}, viaKept, test.prepare), direct, 0));
        EXPECT_EQ(paints, 2);
        EXPECT_EQ(kept.size(), 0u);
    }
}

TEST(GfxKeptPictureScale, AScaleOfNoWholePixelsPaintsThePart) {
    lumetto::testing::pinFonts();
    KeptPictures<int> kept;
    int paints = 0;
    const auto viaKept = keptPart(kept, paints, Color::white());
    for (int frame = 0; frame < 2; ++frame) {
        ImageSurface surface(canvas, 1.5);
        Context c = surface.context();
        viaKept(c);
    }
    EXPECT_EQ(paints, 2);
}

namespace {

constexpr Size layerCanvas{60, 40};

// A disc whose antialiased edge shows any shift within a pixel, faded as one layer.
void paintDisc(Context& context, Point centre, Color color) {
    context.fillEllipse(Rect(centre.x - 7, centre.y - 7, 14, 14), color);
    context.fillRect(Rect(centre.x - 2, centre.y - 2, 4, 4), Color::white());
}

}  // namespace

TEST(GfxKeptPictureLayer, CopiesOnlyWhereTheyMatchAFreshPaintingOfTheLayer) {
    struct Frame {
        Point centre;
        double zoom;
        int colour;  // the key: 0 or 1
    };
    const std::vector<Frame> frames{
        {{20, 20}, 1, 0},     {{20, 20}, 1, 0},     {{31, 20}, 1, 0},  // the same, then whole points on
        {{31.25, 20.25}, 1, 0}, {{31.5, 20.5}, 1, 0}, {{31.5, 20.5}, 1, 0},  // within a pixel: as wide, not alike
        {{31.5, 20.5}, 1, 1}, {{31.5, 20.5}, 1.5, 1}, {{20, 20}, 1, 0},  // a new key, a zoom, back to the first
    };
    const Color colours[] = {Color::rgb(0.9, 0.3, 0.2), Color::rgb(0.2, 0.4, 0.9)};
    for (double scale : {1.0, 2.0}) {
        KeptPictures<int> cache(2);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const Frame& f = frames[i];
            ImageSurface kept(layerCanvas, scale), fresh(layerCanvas, scale);
            {
                Context c = kept.context();
                c.scale(f.zoom, f.zoom);
                cache.draw(c, Rect(f.centre.x - 7, f.centre.y - 7, 14, 14), f.colour, 0.6,
                           [&](Context& into) { paintDisc(into, f.centre, colours[f.colour]); });
            }
            {
                Context c = fresh.context();
                c.scale(f.zoom, f.zoom);
                c.beginTransparencyLayer(0.6);
                paintDisc(c, f.centre, colours[f.colour]);
                c.endTransparencyLayer();
            }
            EXPECT_LE(lumetto::testing::largestDifference(kept, fresh), 1) << "frame " << i << " at scale " << scale;
        }
        EXPECT_LE(cache.size(), 2u) << "the oldest picture makes way";
    }
}

