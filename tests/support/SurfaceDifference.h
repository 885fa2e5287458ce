// How far apart two pictures are: the largest difference of any colour or alpha component over all pixels.
#pragma once

#include <algorithm>
#include <cstdlib>

#include "platform/gfx/ImageSurface.h"

namespace lumetto::testing {

// 256 when the surfaces differ in size.
inline int largestDifference(const gfx::ImageSurface& a, const gfx::ImageSurface& b) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return 256;
    int largest = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            const gfx::Pixel p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(p.red - q.red), std::abs(p.green - q.green),
                                std::abs(p.blue - q.blue), std::abs(p.alpha - q.alpha)});
        }
    return largest;
}

}  // namespace lumetto::testing
