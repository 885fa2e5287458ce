// An icon view keeps its tinted picture between frames: each frame equals the icon drawn straight in its tint,
// after changes of tint, icon and size, on whole pixels and off them.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx/Context.h"
#include "platform/gfx/ImageSurface.h"
#include "platform/view/PhosphorIcon.h"
#include "support/SamePicture.h"

namespace lumetto {
namespace {

// Draws a series of looks twice, through one long-lived PhosphorIcon and directly with
// drawTemplateIcon, and requires equal surfaces after each step. Because the view lives through
// the whole series, a picture wrongly kept from an earlier look shows up as a difference. Each
// pair of scale and x position starts with a new view.
struct Look {
    const char* icon;
    gfx::Color tint;
    double side;
};

// Both surfaces start from the same opaque fill, so a translucent tint has the same colours to
// blend with.
gfx::ImageSurface background(double scale) {
    gfx::ImageSurface surface(Size{40, 40}, scale);
    gfx::Context context = surface.context();
    context.fillRect(Rect(0, 0, 40, 40), gfx::Color::rgb(0.1, 0.1, 0.12));
    return surface;
}

TEST(PhosphorIconPicture, EveryFrameEqualsTheIconDrawnStraight) {
    // The second look repeats the first, and the next four change the tint, the icon, the tint
    // again and the size, one at a time. The last goes back to the first look after others have
    // come between.
    const std::vector<Look> looks{
        {"trophy-fill", gfx::Color::white(0.7), 16},
        {"trophy-fill", gfx::Color::white(0.7), 16},
        {"trophy-fill", gfx::Color::white(0.95), 16},
        {"heart-fill", gfx::Color::white(0.95), 16},
        {"heart-fill", gfx::Color::rgb(0.88, 0.33, 0.15), 16},
        {"heart-fill", gfx::Color::rgb(0.88, 0.33, 0.15), 21.5},
        {"trophy-fill", gfx::Color::white(0.7), 16},
    };
    for (const double scale : {1.0, 2.0}) {
        // At scale 1 only 6 is a whole pixel; at scale 2, 6.5 becomes 13 while 6.25 becomes 12.5.
        for (const double x : {6.0, 6.25, 6.5}) {
            PhosphorIcon view("trophy-fill", gfx::Color::white());
            for (std::size_t i = 0; i < looks.size(); ++i) {
                SCOPED_TRACE(::testing::Message() << "scale " << scale << ", x " << x << ", step " << i);
                const Look& look = looks[i];
                const auto icon = loadPhosphorImage(look.icon);
                ASSERT_TRUE(icon);
                view.setIcon(icon);
                view.tint = look.tint;
                view.setFrame(Rect(x, 7.5, look.side, look.side));
                gfx::ImageSurface kept = background(scale), straight = background(scale);
                {
                    gfx::Context context = kept.context();
                    // The view draws from its own origin, so the context is first moved to where
                    // its frame begins.
                    context.translate(x, 7.5);
                    view.draw(context, view.bounds());
                }
                {
                    gfx::Context context = straight.context();
                    context.translate(x, 7.5);
                    context.drawTemplateIcon(*icon, Rect(0, 0, look.side, look.side), look.tint);
                }
                EXPECT_TRUE(lumetto::testing::samePicture(kept, straight, 0));
            }
        }
    }
}

}  // namespace
}  // namespace lumetto
