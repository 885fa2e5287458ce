// The short banners the arcade pictures show over their courts ("Phase 2", "Rally!").
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/base/Geometry.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Context.h"

namespace lumetto {

// One line of banner text with its measured box centred on `centre`.
void drawBannerText(gfx::Context& context, std::string_view text, gfx::Color color, Point centre);

// "Phase n" while the banner's age is present and below 1.4 s, faded in and out; nothing otherwise. Returns
// whether it drew, since a picture with a second banner shows only one at a time.
bool drawPhaseBanner(gfx::Context& context, std::optional<double> age, std::int64_t phaseNumber, Point centre);

}  // namespace lumetto
