// A view's kept picture on real cairo surfaces at 1 and 2 pixels per point: the copy gives the painted pixels, on
// whole-pixel placements only, through the clip (rounded, not convex, or the host's own), inside layers and as
// one, and a changed key paints afresh.
#include "platform/gfx/KeptPicture.h"
#include "platform/gfx/CairoBridge.h"
#include "platform/gfx/ImageSurface.h"
#include "support/Fonts.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

using namespace lumetto;
using namespace lumetto::gfx;

namespace {

const Color red = Color::rgb(1, 0, 0);
const Color blue = Color::rgb(0, 0, 1);

// A picture with what the pages are made of, all inside the area: a rounded fill, a stroke, text and a
// soft-edged ellipse.
void paintSample(Context& c, const Rect& area) {
    c.fillRoundedRect(area, 6, Color::white(0.2));
    c.setLineWidth(1.5);
    c.stroke(Path::roundedRect(area.insetBy(2, 2), 4), Color::rgb(0.9, 0.6, 0.1, 0.8));
    c.drawText("Aq", Font::system(11, FontWeight::medium), Color::white(0.9), Point{area.minX() + 4, area.minY() + 3});
    c.fillEllipse(Rect(area.maxX() - 14.3, area.minY() + 2.6, 9.1, 9.1), blue.withAlpha(0.7));
}

// Every pixel of both surfaces, as "x,y" where they differ.
std::string differences(const ImageSurface& a, const ImageSurface& b) {
    std::string out;
    for (int y = 0; y < a.pixelHeight(); ++y) {
        for (int x = 0; x < a.pixelWidth(); ++x) {
            if (!(a.pixel(x, y) == b.pixel(x, y))) out += std::to_string(x) + "," + std::to_string(y) + " ";
        }
    }
    return out;
}

class GfxKeptViewPicture : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override { lumetto::testing::pinFonts(); }
    double scale() const { return GetParam(); }
    ImageSurface surface() const { return ImageSurface(Size{60, 40}, scale()); }
    // A black backdrop, then `draw` in a context set up by `setUp`.
    void render(ImageSurface& target, const std::function<void(Context&)>& setUp,
                const std::function<void(Context&)>& draw) {
        Context c = target.context();
        c.fillRect(Rect(0, 0, 60, 40), Color::black());
        setUp(c);
        draw(c);
    }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Scales, GfxKeptViewPicture, ::testing::Values(1.0, 2.0));

TEST_P(GfxKeptViewPicture, CopiesOnlyWhereACopyIsThePaintedPicture) {
    struct Case {
        const char* name;
        std::function<void(Context&)> setUp;
        bool copies;
    } cases[] = {
        {"whole points", [](Context& c) { c.translate(5, 7); }, true},
        {"flipped", [](Context& c) { c.flip(40); c.translate(3, 2); }, true},
        {"a fifth of a point", [](Context& c) { c.translate(5.2, 7); }, false},
        {"a quarter point", [](Context& c) { c.translate(5, 7.25); }, false},
        {"scaled", [](Context& c) { c.scale(2, 2); }, false},
        {"rotated", [](Context& c) { c.rotate(0.1); }, false},
        {"faded", [](Context& c) { c.setGlobalAlpha(0.5); }, false},
        {"with a shadow", [](Context& c) { c.setShadow(Shadow{{0, -1}, 2, Color::black(0.5)}); }, false},
        {"copy blend", [](Context& c) { c.setBlendMode(BlendMode::copy); }, false},
    };
    const Rect area(4, 6, 36, 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageSurface painted = surface(), kept = surface();
        render(painted, c.setUp, [&](Context& ctx) { paintSample(ctx, area); });
        KeptViewPicture<int> drawing;
        int paints = 0;
        const auto paint = [&](Context& ctx) {
            ++paints;
            paintSample(ctx, area);
        };
        // The first frame paints, the second copies where it may, the third copies what the second kept.
        for (int frame = 0; frame < 3; ++frame) {
            render(kept, c.setUp, [&](Context& ctx) { drawing.draw(ctx, area, 0, paint); });
            EXPECT_EQ(drawing.lastDrawCopied(), c.copies && frame > 0) << "frame " << frame;
        }
        EXPECT_EQ(paints, c.copies ? 2 : 3);
        EXPECT_EQ(differences(painted, kept), "");
    }
}

TEST_P(GfxKeptViewPicture, AWholePixelMoveKeepsThePixelsAndTheClipStillCuts) {
    const Rect area(0, 0, 30, 16);
    KeptViewPicture<int> drawing;
    int paints = 0;
    const auto paint = [&](Context& ctx) {
        ++paints;
        paintSample(ctx, area);
    };
    for (const Point at : {Point{2, 3}, Point{2, 3}, Point{20, 18}}) {
        ImageSurface painted = surface(), kept = surface();
        const auto setUp = [at](Context& c) {
            c.translate(at.x, at.y);
            c.clipToRect(Rect(5, -10, 100, 21));
        };
        render(painted, setUp, [&](Context& ctx) { paintSample(ctx, area); });
        render(kept, setUp, [&](Context& ctx) { drawing.draw(ctx, area, 0, paint); });
        EXPECT_EQ(differences(painted, kept), "") << at.x << "," << at.y;
    }
    EXPECT_EQ(paints, 2) << "painted once directly and once to keep; the move copies";
    EXPECT_TRUE(drawing.lastDrawCopied());
}

TEST_P(GfxKeptViewPicture, LandsInPlaceInsideALayerAndAsOne) {
    struct Case {
        const char* name;
        std::optional<double> around, own;  // the opacity of a layer drawn around it and of its own
    } cases[] = {
        {"inside a layer", 0.6, std::nullopt},
        {"as a layer", std::nullopt, 0.45},
        {"as a layer inside another", 0.6, 0.45},
    };
    const Rect area(0, 0, 30, 16);
    const auto setUp = [](Context& c) { c.translate(9, 11); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto inLayer = [&](const std::function<void(Context&)>& body) {
            return [&, body](Context& ctx) {
                if (c.around) ctx.beginTransparencyLayer(*c.around);
                body(ctx);
                if (c.around) ctx.endTransparencyLayer();
            };
        };
        const auto paint = [&](Context& k) { paintSample(k, area); };
        ImageSurface painted = surface(), kept = surface();
        render(painted, setUp, inLayer([&](Context& ctx) { paintInLayer(ctx, area, c.own, paint); }));
        KeptViewPicture<int> drawing;
        for (int frame = 0; frame < 3; ++frame) {
            render(kept, setUp, inLayer([&](Context& ctx) { drawing.draw(ctx, area, 0, c.own, paint); }));
            EXPECT_EQ(drawing.lastDrawCopied(), frame > 0) << "frame " << frame;
            EXPECT_EQ(differences(painted, kept), "") << "frame " << frame;
        }
    }
}

TEST_P(GfxKeptViewPicture, AChangedKeyOrASizePaintsAfresh) {
    KeptViewPicture<Color> drawing;
    ImageSurface target = surface();
    Rect area(10, 10, 20, 10);
    const auto frame = [&](Color color) {
        render(target, [](Context&) {}, [&](Context& c) {
            drawing.draw(c, area, color, [&](Context& k) { k.fillRect(area, color); });
        });
        return target.pixelAt({area.midX(), area.midY()});
    };
    EXPECT_EQ(frame(red), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(frame(red), (Pixel{255, 0, 0, 255}));
    EXPECT_TRUE(drawing.lastDrawCopied());
    EXPECT_EQ(frame(blue), (Pixel{0, 0, 255, 255}));
    EXPECT_FALSE(drawing.lastDrawCopied());
    EXPECT_EQ(frame(blue), (Pixel{0, 0, 255, 255}));
    EXPECT_TRUE(drawing.lastDrawCopied());
    // One frame of another key is painted; the picture kept for the key before is still its own.
    EXPECT_EQ(frame(red), (Pixel{255, 0, 0, 255}));
    EXPECT_FALSE(drawing.lastDrawCopied());
    EXPECT_EQ(frame(blue), (Pixel{0, 0, 255, 255}));
    EXPECT_TRUE(drawing.lastDrawCopied());
    // Wider under the same key: the kept pixels no longer fit and are painted again, to be kept at once.
    area = Rect(10, 10, 30, 10);
    EXPECT_EQ(frame(blue), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(target.pixelAt({38, 15}), (Pixel{0, 0, 255, 255}));
    EXPECT_TRUE(drawing.lastDrawCopied());
    EXPECT_EQ(drawing.paints(), 3) << "red, blue and the wider blue were kept";
}

TEST_P(GfxKeptViewPicture, ACopyIsCutByEveryClipAsPaintingIs) {
    Path u;  // a U whose arms hold the area's corners while its middle lies outside
    u.moveTo({0, 0});
    u.lineTo({60, 0});
    u.lineTo({60, 40});
    u.lineTo({34, 40});
    u.lineTo({34, 12});
    u.lineTo({26, 12});
    u.lineTo({26, 40});
    u.lineTo({0, 40});
    u.close();
    // Painting through a curved edge rounds apart from a copy through it, so there only the pixels the clip
    // leaves out entirely are compared: they keep the backdrop.
    struct Case {
        const char* name;
        std::function<void(Context&)> setUp;
        bool exact;
    } cases[] = {
        {"a rounded clip holding the part", [](Context& c) { c.clip(Path::roundedRect(Rect(0, 0, 60, 40), 4)); }, true},
        {"a rounded clip holding the part and a rectangle",
         [](Context& c) {
             c.clip(Path::roundedRect(Rect(0, 0, 60, 40), 4));
             c.clipToRect(Rect(3, 5, 50, 30));
         },
         true},
        {"a clip that is not convex", [u](Context& c) { c.clip(u); }, true},
        {"a rounded clip cutting the part's corners", [](Context& c) { c.clip(Path::roundedRect(Rect(4, 6, 36, 20), 10)); },
         false},
        {"a rectangle on a fraction", [](Context& c) { c.clipToRect(Rect(2, 2, 30.3, 30)); }, false},
        {"a clip that is not convex, saved and restored, then a rounded one",
         [u](Context& c) {
             c.save();
             c.clip(u);
             c.restore();
             c.clip(Path::roundedRect(Rect(3, 4, 40, 24), 10));
         },
         false},
    };
    const Rect area(4, 6, 36, 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageSurface painted = surface(), kept = surface(), coverage = surface();
        render(painted, c.setUp, [&](Context& ctx) { paintSample(ctx, area); });
        render(coverage, c.setUp, [&](Context& ctx) { ctx.fillRect(Rect(0, 0, 60, 40), Color::white()); });
        KeptViewPicture<int> drawing;
        for (int frame = 0; frame < 3; ++frame) {
            render(kept, c.setUp,
                   [&](Context& ctx) { drawing.draw(ctx, area, 0, [&](Context& k) { paintSample(k, area); }); });
        }
        EXPECT_TRUE(drawing.lastDrawCopied());
        if (c.exact) {
            EXPECT_EQ(differences(painted, kept), "");
            continue;
        }
        std::string leaks;
        for (int y = 0; y < kept.pixelHeight(); ++y) {
            for (int x = 0; x < kept.pixelWidth(); ++x) {
                if (coverage.pixel(x, y).red == 0 && !(kept.pixel(x, y) == Pixel{0, 0, 0, 255}))
                    leaks += std::to_string(x) + "," + std::to_string(y) + " ";
            }
        }
        EXPECT_EQ(leaks, "");
    }
}

// The host's window hands over a clip of several rectangles: the copy keeps to them, the gap between included,
// under a rounded clip of the drawing's own that holds the part.
TEST_P(GfxKeptViewPicture, ACopyKeepsToTheHostsClip) {
    const int w = static_cast<int>(60 * scale()), h = static_cast<int>(40 * scale());
    const auto draw = [&](const std::function<void(Context&)>& body) {
        cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_surface_set_device_scale(target, scale(), scale());
        cairo_t* cr = cairo_create(target);
        cairo_rectangle(cr, 0, 0, 20, 40);
        cairo_rectangle(cr, 30, 0, 30, 40);
        cairo_clip(cr);
        {
            Context c = contextForCairo(cr, Size{60, 40});
            c.fillRect(Rect(0, 0, 60, 40), Color::black());
            c.clip(Path::roundedRect(Rect(0, 0, 60, 40), 4));
            body(c);
        }
        cairo_destroy(cr);
        cairo_surface_flush(target);
        const unsigned char* data = cairo_image_surface_get_data(target);
        std::string pixels(reinterpret_cast<const char*>(data),
                           static_cast<std::size_t>(cairo_image_surface_get_stride(target)) * static_cast<std::size_t>(h));
        cairo_surface_destroy(target);
        return pixels;
    };
    const Rect area(4, 6, 36, 20);
    const std::string painted = draw([&](Context& c) { paintSample(c, area); });
    KeptViewPicture<int> drawing;
    std::string kept;
    for (int frame = 0; frame < 3; ++frame) {
        kept = draw([&](Context& c) { drawing.draw(c, area, 0, [&](Context& k) { paintSample(k, area); }); });
    }
    EXPECT_TRUE(drawing.lastDrawCopied());
    EXPECT_TRUE(painted == kept);
}
