// The blur behind shadows: a Gaussian approximated by three box passes over a picture's alpha.
#pragma once

#include <cairo.h>

namespace lumetto::gfx {

// A new A8 surface of the same pixel size holding the blurred alpha of an ARGB32 surface; null on failure.
cairo_surface_t* blurredAlpha(cairo_surface_t* argb32, double sigmaPixels);

}  // namespace lumetto::gfx

namespace lumetto::gfx {

// The part (x, y, width, height, in output pixels) of the A8 surface magnified `factor` times on each side,
// interpolated bilinearly; null on failure or an empty part.
cairo_surface_t* magnifiedAlpha(cairo_surface_t* a8, int factor, int x, int y, int width, int height);

}  // namespace lumetto::gfx
