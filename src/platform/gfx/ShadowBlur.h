// The blur behind shadows: a Gaussian approximated by three box passes over a picture's alpha.
#pragma once

#include <cairo.h>

namespace lumetto::gfx {

// A new A8 surface of the same pixel size holding the blurred alpha of an ARGB32 surface; null on failure.
cairo_surface_t* blurredAlpha(cairo_surface_t* argb32, double sigmaPixels);

}  // namespace lumetto::gfx
