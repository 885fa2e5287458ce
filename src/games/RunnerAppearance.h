// The buddy's colours and shading, chosen in the settings and handed to every drawing of the buddy.
#pragma once

#include "platform/gfx/Color.h"

namespace lumetto {

// The buddy's colours and shading handed to the game drawings.
struct RunnerAppearance {
    gfx::Color bodyColor = gfx::Color::fromRgb255(224, 85, 39);
    gfx::Color eyeColor = gfx::Color::white();
    double highlight = 0.22;
    double shade = 0.23;
    friend bool operator==(const RunnerAppearance&, const RunnerAppearance&) = default;
};

}  // namespace lumetto
