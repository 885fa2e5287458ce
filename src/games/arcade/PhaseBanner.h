// The "Phase n" banner that the arcade games with phases show for 1.4 s after a phase change.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/base/Geometry.h"
#include "platform/gfx/Context.h"

namespace lumetto::arcade {

// Draws nothing unless the banner's age is present and below 1.4 s.
void drawPhaseBanner(gfx::Context& context, std::optional<double> age, std::int64_t phase, Point centre);

}  // namespace lumetto::arcade
