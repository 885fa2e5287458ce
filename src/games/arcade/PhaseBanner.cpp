#include "games/arcade/PhaseBanner.h"

#include <string>

#include "games/arcade/ArcadeConventions.h"
#include "platform/gfx/Text.h"

namespace lumetto {

namespace {

gfx::Font bannerFont() { return gfx::Font::system(10, gfx::FontWeight::medium); }

}  // namespace

void drawBannerText(gfx::Context& context, std::string_view text, gfx::Color color, Point centre) {
    const gfx::TextMetrics m = gfx::measureText(text, bannerFont());
    context.drawText(text, bannerFont(), color, Point{centre.x - m.width / 2, centre.y - m.height / 2});
}

bool drawPhaseBanner(gfx::Context& context, std::optional<double> age, std::int64_t phaseNumber, Point centre) {
    if (!age || !(*age < arcade::phaseBannerDuration)) return false;
    const std::string text = "Phase " + std::to_string(phaseNumber);
    drawBannerText(context, text, gfx::Color::white(0.8, arcade::phaseBannerOpacity(*age)), centre);
    return true;
}

}  // namespace lumetto
