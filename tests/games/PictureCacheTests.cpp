/*
 * Checks that PictureCache, which keeps the painted pixels of a named part and copies them on
 * later draws, gives the picture that painting directly would give. render() makes a new surface
 * for each picture, so a second draw can only look right if the cache really delivers the pixels.
 * Tests draw the same part repeatedly through one cache, compare the surfaces channel by channel
 * with largestDifference(), and read paintCount() to tell a copy from a repaint. paintSample() is
 * the common subject, chosen for details that show small shifts and rounding.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "games/idle/PictureCache.h"
#include "platform/gfx/ImageSurface.h"

namespace lumetto {
namespace {

using gfx::Color;
using idledrawing::PartKey;
using idledrawing::PictureCache;

constexpr Size area{300, 60};
// Far from the origin, where kept pixels painted on a grid of their own would round differently.
const Rect bounds(224, 5, 70, 50);

// 16 × 16 pixel art, every pixel a different colour from its neighbours.
std::shared_ptr<gfx::Image> pixelArt() {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // 16 × 15 is 240, so the red and green ramps fit in a byte. Blue alternates like a
            // chessboard, and column 5 is half transparent so that blending is tested as well.
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(16 * x), static_cast<std::uint8_t>(16 * y),
                                     static_cast<std::uint8_t>((x + y) % 2 ? 255 : 0),
                                     static_cast<std::uint8_t>(x == 5 ? 128 : 255)});
        }
    }
    return gfx::Image::fromRgba(16, 16, rgba, false);
}

// Pixel art scaled by a ratio that puts sampling points on pixel edges, an outline, a half-transparent layer
// and a line of text: what the idle games keep.
void paintSample(gfx::Context& c) {
    static const auto art = pixelArt();
    gfx::SavedState saved(c);
    c.setInterpolation(gfx::Interpolation::none);
    // 16 art pixels on 22 surface pixels at scale 1 put the centre of pixel 5 at 5.5 × 16 / 22 =
    // 4, exactly on the edge between art pixels 3 and 4. The slightest shift there picks the other
    // colour.
    c.drawImage(*art, Rect(235, 7, 22, 22));
    // The same art at a fractional position, where pixel edges do not line up with the surface.
    c.drawImage(*art, Rect(259.3, 30.1, 22, 22));
    gfx::Path outline;
    outline.addRoundedRect(Rect(225.5, 6.5, 67, 47), 6);
    c.setLineWidth(1);
    c.stroke(outline, Color::rgb(0.9, 0.4, 0.2));
    c.beginTransparencyLayer(0.5);
    c.fillRoundedRect(Rect(260, 8, 30, 16), 3, Color::white(0.9));
    c.drawText("12K", gfx::Font::system(10, gfx::FontWeight::semibold), Color::white(), Point{262, 10});
    c.endTransparencyLayer();
}

struct Frame {
    double scale = 1;
    Point offset;
    double alpha = 1;
};

// The background is filled before the offset and alpha are set, so it covers the whole surface and
// stays opaque in every frame. Only the body is moved and faded.
gfx::ImageSurface render(const Frame& frame, const std::function<void(gfx::Context&)>& body) {
    gfx::ImageSurface surface(area, frame.scale);
    gfx::Context c = surface.context();
    c.fillRect(Rect(0, 0, area.width, area.height), Color::rgb(0.1, 0.12, 0.1));
    c.translate(frame.offset.x, frame.offset.y);
    c.setGlobalAlpha(frame.alpha);
    body(c);
    return surface;
}

// The largest difference of one channel between two pictures of the same size.
int largestDifference(const gfx::ImageSurface& a, const gfx::ImageSurface& b) {
    const auto pa = a.toImage()->premultipliedRgba(), pb = b.toImage()->premultipliedRgba();
    // 256 is more than two bytes can differ by, so a size mismatch fails any limit.
    if (pa.size() != pb.size()) return 256;
    int largest = 0;
    for (std::size_t i = 0; i < pa.size(); ++i) largest = std::max(largest, std::abs(int(pa[i]) - int(pb[i])));
    return largest;
}

PartKey keyOf(std::string_view text) {
    PartKey key;
    key << text;
    return key;
}

TEST(PictureCache, KeptPixelsAreThoseOfPaintingStraightThrough) {
    // The offsets are in points, so the scale decides where they fall on the pixel grid: 0.37 at
    // scale 2 is 0.74 pixels, and (2, 1) at scale 1.5 is 3 and 1.5 pixels.
    const Frame frames[] = {{1, {0, 0}},       {2, {0, 0}},  {1, {0.37, 0.25}},
                            {2, {0.37, -0.6}}, {1, {7, -3}}, {1.5, {2, 1}}};
    for (const Frame& frame : frames) {
        SCOPED_TRACE(testing::Message() << "scale " << frame.scale << " at " << frame.offset.x << ","
                                        << frame.offset.y);
        const gfx::ImageSurface straight = render(frame, paintSample);
        PictureCache cache;
        // The first pass paints and keeps the part, the second copies it. Both must match direct
        // painting, and the count of 1 afterwards shows that the second did not paint.
        for (int pass = 0; pass < 2; ++pass) {
            const gfx::ImageSurface kept =
                render(frame, [&](gfx::Context& c) { cache.draw(c, "part", bounds, keyOf("a"), paintSample); });
            // Compositing once more rounds a channel by at most one step.
            EXPECT_LE(largestDifference(straight, kept), 1) << "pass " << pass;
        }
        EXPECT_EQ(cache.paintCount(), 1);
    }
}

// The steps share one cache, so whether a row paints depends on the row before it and their order
// matters.
TEST(PictureCache, PaintsAgainOnlyWhenTheKeyTheBoundsOrThePixelGridChange) {
    struct Step {
        const char* what;
        const char* key;
        Rect bounds;
        Frame frame;
        bool paints;
    };
    // Only the latest picture of a part is kept: going back to offset 0 after the half-pixel move
    // paints again, although that picture had been painted before. At scale 2 an offset of (0.5,
    // 1.5) is 1 and 3 whole pixels, so the kept picture is simply copied to its new place.
    const Step steps[] = {
        {"first", "a", bounds, {1, {0, 0}}, true},
        {"same", "a", bounds, {1, {0, 0}}, false},
        {"new key", "b", bounds, {1, {0, 0}}, true},
        {"whole-pixel move", "b", bounds, {1, {3, -2}}, false},
        {"sub-pixel move", "b", bounds, {1, {3.5, -2}}, true},
        {"back", "b", bounds, {1, {0, 0}}, true},
        {"other scale", "b", bounds, {2, {0, 0}}, true},
        {"whole-pixel move at scale 2", "b", bounds, {2, {0.5, 1.5}}, false},
        {"other bounds", "b", bounds.insetBy(-1, 0), {2, {0.5, 1.5}}, true},
    };
    PictureCache cache;
    std::int64_t paints = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const gfx::ImageSurface kept = render(
            step.frame, [&](gfx::Context& c) { cache.draw(c, "part", step.bounds, keyOf(step.key), paintSample); });
        // A bool adds 0 or 1, so this is the total of paints expected up to this step.
        paints += step.paints;
        EXPECT_EQ(cache.paintCount(), paints);
        // Copied or painted, the part lands where painting would put it.
        EXPECT_LE(largestDifference(render(step.frame, paintSample), kept), 1);
    }

    // Parts are kept apart by name.
    PictureCache two;
    for (int pass = 0; pass < 2; ++pass) {
        render({}, [&](gfx::Context& c) {
            two.draw(c, "left", bounds, keyOf("same"), paintSample);
            two.draw(c, "right", bounds.offsetBy(-100, 0), keyOf("same"), paintSample);
        });
    }
    // Two passes over two parts paint each once. With the same key for both, a cache that ignored
    // the name or kept a single picture would give another count.
    EXPECT_EQ(two.paintCount(), 2);
    two.clear();
    render({}, [&](gfx::Context& c) { two.draw(c, "left", bounds, keyOf("same"), paintSample); });
    // clear() drops the pictures but not the count, which goes on from 2 to 3.
    EXPECT_EQ(two.paintCount(), 3);
}

// Under rotation, scaling, flipping or a global alpha the cache steps aside and calls the painter
// on every draw. paintCount() stays 0 because it counts only paints that are kept, so the test has
// its own counter.
TEST(PictureCache, PaintsStraightThroughWhereCopiedPixelsCouldDiffer) {
    struct Case {
        const char* what;
        std::function<void(gfx::Context&)> setUp;
        double alpha;
    };
    const Case cases[] = {
        {"rotated", [](gfx::Context& c) { c.rotate(0.3); }, 1},
        {"scaled", [](gfx::Context& c) { c.scale(1.5, 1.5); }, 1},
        {"flipped", [](gfx::Context& c) { c.flip(area.height); }, 1},
        {"translucent", [](gfx::Context&) {}, 0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureCache cache;
        int painted = 0;
        const auto body = [&](gfx::Context& context) {
            c.setUp(context);
            cache.draw(context, "part", bounds, keyOf("a"), [&](gfx::Context& into) {
                ++painted;
                paintSample(into);
            });
        };
        const Frame frame{1, {0, 0}, c.alpha};
        const gfx::ImageSurface first = render(frame, body);
        const gfx::ImageSurface second = render(frame, body);
        EXPECT_EQ(painted, 2);
        EXPECT_EQ(cache.paintCount(), 0);
        // The reference goes through the same set-up without the cache. Nothing is composited an
        // extra time here, so the pixels must be equal, without the tolerance of one step used for
        // kept parts.
        EXPECT_EQ(largestDifference(first, render(frame,
                                                  [&](gfx::Context& context) {
                                                      c.setUp(context);
                                                      paintSample(context);
                                                  })),
                  0);
        EXPECT_EQ(largestDifference(first, second), 0);
    }
}

TEST(PictureCache, KeysTellEveryFieldApart) {
    const auto text = [](const PartKey& key) { return key.text(); };
    PartKey a, b, c, d;
    // Both keys receive the letters abc. They differ only in where one field ends, which simply
    // joining the texts would lose.
    a << "ab"
      << "c";
    b << "a"
      << "bc";
    EXPECT_NE(text(a), text(b));
    // Equal fields in the same order must give equal keys, or the cache would never find its
    // picture again.
    c << 0.1 << 1 << std::string("x");
    d << 0.1 << 1 << std::string("x");
    EXPECT_EQ(text(c), text(d));
    PartKey e, f;
    // This is the double right after 0.3. Telling them apart takes 17 significant digits, so a key
    // that rounded its numbers would fail.
    e << 0.30000000000000004;
    f << 0.3;
    EXPECT_NE(text(e), text(f));
    PartKey g, h;
    // Only the rectangle's height differs, by half a point, while the fields around it are the
    // same.
    g << true << Rect(1, 2, 3, 4) << Color::rgb(0.5, 0.25, 0);
    h << true << Rect(1, 2, 3, 4.5) << Color::rgb(0.5, 0.25, 0);
    EXPECT_NE(text(g), text(h));
}

}  // namespace
}  // namespace lumetto
