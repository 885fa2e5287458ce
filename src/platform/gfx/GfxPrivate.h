// What the drawing files share behind the public headers: the cairo objects inside each handle.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <optional>
#include <string_view>

#include "platform/gfx/Context.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Text.h"

namespace lumetto::gfx {

struct Image::Impl {
    cairo_surface_t* surface = nullptr;  // ARGB32, premultiplied, no device scale: pattern space is pixels
    double scale = 1;
    ~Impl() {
        if (surface) cairo_surface_destroy(surface);
    }
};

// Adopts an ARGB32 surface (takes its reference).
std::shared_ptr<Image> imageFromSurface(cairo_surface_t* argb32, double scale);

struct GObjectDeleter {
    void operator()(void* object) const { g_object_unref(object); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectDeleter>;

// A single-line layout on the shared measuring context: 72 dpi so font sizes are drawing units, and no
// metric hinting so the measured width is the drawn width at every scale.
LayoutPtr makeLayout(std::string_view text, const Font& font);
// The same layout in single-paragraph mode, kept per thread for its text and font so that a label drawn every
// frame is laid out once; callers must not change it.
PangoLayout* singleLineLayout(std::string_view text, const Font& font);
// A single line cut with an ellipsis at `maxWidth`, kept the same way.
PangoLayout* truncatedLayout(std::string_view text, const Font& font, double maxWidth);

// Where an area of the current coordinates lands on the device pixels of the context's target, for a kept
// copy that is the same as painting: whole pixels, an upright translation at the device scale, alpha 1, no
// shadow and the normal blend mode. Nothing otherwise.
struct DevicePlacement {
    int x = 0, y = 0, width = 0, height = 0;  // device pixels, y down
    double scale = 1;
};
// Normal blending and no shadow: drawing a copy composites as painting would.
bool plainCompositing(const Context& context);
std::optional<DevicePlacement> copyablePlacement(const Context& context, const Rect& area);
// A context over `pixels` (a surface of the placement's size) whose coordinates and drawing state are the
// context's, shifted so that the placement's corner is the surface's first pixel.
Context contextForCopy(const Context& context, cairo_surface_t* pixels, const DevicePlacement& placement);
// Puts the pixels (an image surface of the placement's size, pattern space in pixels) back at the placement,
// through the context's clip, at the given opacity.
void paintCopy(Context& context, cairo_surface_t* pixels, const DevicePlacement& placement, double alpha = 1);

}  // namespace lumetto::gfx
