// Pictures kept between frames on real cairo surfaces: a copy is used only where it comes out as a fresh
// painting would.
#include <gtest/gtest.h>

#include <vector>

#include "games/arcade/GridPicture.h"
#include "platform/gfx/ImageSurface.h"
#include "support/SurfaceDifference.h"

namespace lumetto {
namespace {

constexpr Size area{60, 40};

// A disc whose antialiased edge shows any shift within a pixel, faded as one layer.
void paintDisc(gfx::Context& context, Point centre, gfx::Color color) {
    context.fillEllipse(Rect(centre.x - 7, centre.y - 7, 14, 14), color);
    context.fillRect(Rect(centre.x - 2, centre.y - 2, 4, 4), gfx::Color::white());
}

TEST(GridPicture, CopiesOnlyWhereTheyMatchAFreshPainting) {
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
    const gfx::Color colours[] = {gfx::Color::rgb(0.9, 0.3, 0.2), gfx::Color::rgb(0.2, 0.4, 0.9)};
    for (double scale : {1.0, 2.0}) {
        gridpicture::Cache<int> cache(2);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const Frame& f = frames[i];
            gfx::ImageSurface kept(area, scale), fresh(area, scale);
            {
                gfx::Context c = kept.context();
                c.scale(f.zoom, f.zoom);
                cache.draw(c, Rect(f.centre.x - 7, f.centre.y - 7, 14, 14), f.colour, 0.6,
                           [&](gfx::Context& into) { paintDisc(into, f.centre, colours[f.colour]); });
            }
            {
                gfx::Context c = fresh.context();
                c.scale(f.zoom, f.zoom);
                c.beginTransparencyLayer(0.6);
                paintDisc(c, f.centre, colours[f.colour]);
                c.endTransparencyLayer();
            }
            EXPECT_LE(testing::largestDifference(kept, fresh), 1) << "frame " << i << " at scale " << scale;
        }
        EXPECT_LE(cache.size(), 2u) << "the oldest picture makes way";
    }
}

}  // namespace
}  // namespace lumetto
