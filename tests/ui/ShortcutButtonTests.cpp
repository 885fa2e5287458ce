// The shortcut button keeps its picture between frames: after every change a frame equals a fresh button's.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "platform/gfx/ImageSurface.h"
#include "support/Fonts.h"
#include "support/SamePicture.h"
#include "ui/ShortcutButton.h"

namespace lumetto {
namespace {

struct Look {
    std::string shortcut, caption;
    bool pressed = false;
    double extraWidth = 0;
    // A width of its own instead of the preferred one (a caption may reach past it), and the caps' width, set
    // on the field as callers may.
    std::optional<double> width = std::nullopt;
    double keyWidth = 16;
};

void apply(ShortcutButton& button, const Look& look, double x) {
    button.keyWidth = look.keyWidth;
    button.setShortcut(look.shortcut);
    button.setCaption(look.caption);
    if (look.pressed != button.isPressed()) {
        if (look.pressed) {
            button.mouseDown(MouseEvent{});
        } else {
            // Released outside: no click.
            MouseEvent up;
            up.type = MouseEvent::Type::up;
            up.locationInWindow = {-100, -100};
            button.mouseUp(up);
        }
    }
    button.setFrame(Rect(x, 3.0, look.width.value_or(button.preferredWidth() + look.extraWidth), 16));
}

gfx::ImageSurface drawn(ShortcutButton& button, double scale) {
    gfx::ImageSurface surface(Size{140, 22}, scale);
    gfx::Context context = surface.context();
    context.fillRect(Rect(0, 0, 140, 22), gfx::Color::rgb(0.1, 0.1, 0.12));
    context.translate(button.frame().minX(), button.frame().minY());
    button.draw(context, button.bounds());
    return surface;
}

TEST(ShortcutButtonPicture, EveryFrameLooksAsAFreshButtonDoes) {
    lumetto::testing::pinFonts();
    const std::vector<Look> looks{
        {"Space", "to play"},
        {"Space", "to play"},
        {"Space", "to pause"},
        {"F", "to pause"},
        {"F", "to pause", true},
        {"F", "to pause"},
        {"Shift R", "to restart", false, 3.5},
        {"Space", "to play"},
        {"F", "to pause", false, 0, 40},
        {"F", "to restart the game", false, 0, 40},
        {"F G", "to restart the game", false, 0, 40},
        {"F G", "to restart the game", false, 0, 40, 20},
    };
    for (const double scale : {1.0, 2.0}) {
        // On whole pixels and off them: a picture is kept for each offset within a pixel.
        for (const double x : {4.0, 4.25, 4.5, 4.75}) {
            ShortcutButton kept;
            for (std::size_t i = 0; i < looks.size(); ++i) {
                SCOPED_TRACE(::testing::Message() << "scale " << scale << ", x " << x << ", step " << i);
                apply(kept, looks[i], x);
                ShortcutButton fresh;
                apply(fresh, looks[i], x);
                EXPECT_TRUE(lumetto::testing::samePicture(drawn(kept, scale), drawn(fresh, scale), 0));
            }
        }
    }
}

}  // namespace
}  // namespace lumetto
