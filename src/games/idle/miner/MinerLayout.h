// Where the miner's parts lie in its area (origin bottom-left, y up): shared by the drawing and the clicks.
#pragma once

#include <array>
#include <cmath>

#include "platform/base/Geometry.h"

namespace lumetto::minerlayout {

// The balance, the rate and the mine scene.
inline Rect leftPanel(Size size) { return Rect(8, 8, std::floor(0.43 * size.width) - 16, size.height - 16); }

// The upgrades and the equipment.
inline Rect shopRect(Size size) {
    const Rect left = leftPanel(size);
    return Rect(left.maxX() + 20, 8, size.width - left.maxX() - 28, size.height - 16);
}

// The left panel below the balance lines: strikes land here.
inline Rect miningRect(Size size) { return Rect(8, 8, std::floor(0.43 * size.width) - 16, size.height - 16 - 58); }

inline std::array<Rect, 3> upgradeCardRects(Size size) {
    const Rect shop = shopRect(size);
    const double c = (shop.width() - 16) / 3;
    std::array<Rect, 3> out;
    for (int k = 0; k < 3; ++k) out[k] = Rect(shop.minX() + k * (c + 8), size.height - 98, c, 66);
    return out;
}

inline std::array<Rect, 3> quantitySegmentRects(Size size) {
    const Rect shop = shopRect(size);
    std::array<Rect, 3> out;
    for (int k = 0; k < 3; ++k) out[k] = Rect(shop.maxX() - 97 + 32 * k, size.height - 147, 31, 21);
    return out;
}

// Four rows, from the top.
inline std::array<Rect, 4> equipmentRowRects(Size size) {
    const Rect shop = shopRect(size);
    constexpr std::array<double, 4> ys{125, 86, 47, 8};
    std::array<Rect, 4> out;
    for (int k = 0; k < 4; ++k) out[k] = Rect(shop.minX(), ys[k], shop.width(), 36);
    return out;
}

}  // namespace lumetto::minerlayout
