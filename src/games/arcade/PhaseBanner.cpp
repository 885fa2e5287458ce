#include "games/arcade/PhaseBanner.h"

#include <string>

#include "games/arcade/ArcadeConventions.h"
#include "platform/gfx/Text.h"

namespace lumetto::arcade {

void drawPhaseBanner(gfx::Context& context, std::optional<double> age, std::int64_t phase, Point centre) {
    if (!age || !(*age < phaseBannerDuration)) return;
    const std::string text = "Phase " + std::to_string(phase);
    const gfx::Font font = gfx::Font::system(10, gfx::FontWeight::medium);
    const gfx::TextMetrics m = gfx::measureText(text, font);
    const Size size{m.width, m.height};
    context.drawTextCentered(text, font, gfx::Color::white(0.8, phaseBannerOpacity(*age)),
                             Rect(centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height));
}

}  // namespace lumetto::arcade
