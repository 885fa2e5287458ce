// A colour in sRGB with straight (not premultiplied) alpha, every component 0…1.
#pragma once

#include <algorithm>
#include <cstdint>

namespace lumetto::gfx {

struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;

    static constexpr Color rgb(double r, double g, double b, double a = 1) { return Color{r, g, b, a}; }
    // Components as 0–255 integers, the way palettes are usually written down.
    static constexpr Color fromRgb255(int r, int g, int b, double a = 1) {
        return Color{r / 255.0, g / 255.0, b / 255.0, a};
    }
    // A grey of the given level; white(0.13) is a dark grey.
    static constexpr Color white(double level = 1, double a = 1) { return Color{level, level, level, a}; }
    static constexpr Color black(double a = 1) { return Color{0, 0, 0, a}; }
    static constexpr Color clear() { return Color{0, 0, 0, 0}; }

    constexpr Color withAlpha(double a) const { return Color{red, green, blue, a}; }
    constexpr Color multipliedAlpha(double factor) const { return Color{red, green, blue, alpha * factor}; }

    // Moves every component, alpha included, the given fraction (clamped to 0…1) of the way towards `other`.
    constexpr Color blended(double fraction, const Color& other) const {
        double f = std::clamp(fraction, 0.0, 1.0);
        return Color{red + (other.red - red) * f, green + (other.green - green) * f, blue + (other.blue - blue) * f,
                     alpha + (other.alpha - alpha) * f};
    }

    friend constexpr bool operator==(const Color&, const Color&) = default;
};

}  // namespace lumetto::gfx
