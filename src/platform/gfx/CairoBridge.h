// For the platform host only: a Context over a cairo context it already has, and the cairo surface of an Image.
#pragma once

#include <cairo.h>

#include "platform/gfx/Context.h"
#include "platform/gfx/Image.h"

namespace lumetto::gfx {

// Takes a reference on cr. `size` is the drawing area in cairo user units (points); the device scale is read
// from cr's target. The context starts y up with its origin at the area's bottom-left.
Context contextForCairo(cairo_t* cr, Size size);
// Borrowed; lives as long as the image.
cairo_surface_t* cairoSurface(const Image& image);

}  // namespace lumetto::gfx
