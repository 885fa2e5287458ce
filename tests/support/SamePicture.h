// Pixel-by-pixel comparison of two drawings of the same size.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gfx/ImageSurface.h"

namespace lumetto::testing {

// Every channel of every pixel within `tolerance`; the failure names how many differ and the first one.
inline ::testing::AssertionResult samePicture(const gfx::ImageSurface& actual, const gfx::ImageSurface& expected,
                                              int tolerance = 1) {
    // Sizes are compared first because the loops use one set of coordinates, bounded by `actual`,
    // for both surfaces.
    if (actual.pixelWidth() != expected.pixelWidth() || actual.pixelHeight() != expected.pixelHeight()) {
        return ::testing::AssertionFailure() << "sizes differ";
    }
    int differing = 0, firstX = -1, firstY = -1;
    gfx::Pixel firstActual, firstExpected;
    for (int y = 0; y < actual.pixelHeight(); ++y) {
        for (int x = 0; x < actual.pixelWidth(); ++x) {
            const gfx::Pixel a = actual.pixel(x, y), e = expected.pixel(x, y);
            // The limit itself still passes: with a tolerance of 1, 100 against 101 is accepted
            // and 100 against 102 is not.
            const auto off = [&](int p, int q) { return std::abs(p - q) > tolerance; };
            if (off(a.red, e.red) || off(a.green, e.green) || off(a.blue, e.blue) || off(a.alpha, e.alpha)) {
                // A pixel counts once however many of its channels are off. Only the first hit
                // finds the old count at 0 and stores its place and colours; the scan runs row by
                // row, so that is the leftmost one in the topmost differing row.
                if (differing++ == 0) {
                    firstX = x, firstY = y;
                    firstActual = a, firstExpected = e;
                }
            }
        }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    // The int conversions make the channels print as numbers; a char-sized value would be streamed
    // as a character.
    return ::testing::AssertionFailure() << differing << " pixels differ; first at (" << firstX << ", " << firstY
                                         << "): (" << int(firstActual.red) << ", " << int(firstActual.green) << ", "
                                         << int(firstActual.blue) << ", " << int(firstActual.alpha) << ") instead of ("
                                         << int(firstExpected.red) << ", " << int(firstExpected.green) << ", "
                                         << int(firstExpected.blue) << ", " << int(firstExpected.alpha) << ")";
}

}  // namespace lumetto::testing
