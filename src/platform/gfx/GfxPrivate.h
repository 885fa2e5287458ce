// What the drawing files share behind the public headers: the cairo objects inside each handle.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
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

}  // namespace lumetto::gfx
