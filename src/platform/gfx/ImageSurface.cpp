/*
 * Offers an ARGB32 surface to draw on in points and reads the result back as single pixels, images
 * or a PNG file. The device scale set at construction turns points into pixels while drawing,
 * whereas the readers work in pixels with rows from the top. Each reader flushes the surface
 * first, so that pending drawing has reached memory. Images get copies, so later drawing does not
 * change them.
 */
#include "platform/gfx/ImageSurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/CairoBridge.h"
#include "platform/gfx/GfxPrivate.h"

namespace lumetto::gfx {

struct ImageSurface::Impl {
    cairo_surface_t* surface = nullptr;  // ARGB32 with the device scale set, so drawing is in points
    Size size;
    double scale = 1;
    ~Impl() {
        if (surface) cairo_surface_destroy(surface);
    }
};

namespace {

int pixelsFor(double points, double scale) {
    // The small subtraction keeps rounding noise from adding a pixel: 7.0000000001 stays 7, while
    // 7.2 becomes 8. Zero lands on the lower clamp and becomes 1, as does a product that is not
    // finite.
    double pixels = std::ceil(points * scale - 1e-9);
    return static_cast<int>(std::clamp(std::isfinite(pixels) ? pixels : 1.0, 1.0, 32767.0));
}

}  // namespace

ImageSurface::ImageSurface(Size size, double scale) : impl_(std::make_unique<Impl>()) {
    impl_->scale = scale > 0 && std::isfinite(scale) ? scale : 1;
    // The size is kept as asked for, not rounded up to pixels: 10.2 points at scale 1 take 11
    // pixels, yet size() still says 10.2.
    impl_->size = Size{std::max(size.width, 0.0), std::max(size.height, 0.0)};
    impl_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelsFor(impl_->size.width, impl_->scale),
                                                pixelsFor(impl_->size.height, impl_->scale));
    cairo_surface_set_device_scale(impl_->surface, impl_->scale, impl_->scale);
}

// The special members are defaulted here, where Impl is complete. Moving leaves the source without
// an Impl, so it may only be destroyed or assigned to afterwards.
ImageSurface::~ImageSurface() = default;
ImageSurface::ImageSurface(ImageSurface&&) noexcept = default;
ImageSurface& ImageSurface::operator=(ImageSurface&&) noexcept = default;

Size ImageSurface::size() const { return impl_->size; }
double ImageSurface::scale() const { return impl_->scale; }
int ImageSurface::pixelWidth() const { return cairo_image_surface_get_width(impl_->surface); }
int ImageSurface::pixelHeight() const { return cairo_image_surface_get_height(impl_->surface); }

Context ImageSurface::context() {
    cairo_t* cr = cairo_create(impl_->surface);
    Context context = contextForCairo(cr, impl_->size);
    // Releases the reference created here; the returned context has to hold its own.
    cairo_destroy(cr);
    return context;
}

Pixel ImageSurface::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return Pixel{};
    cairo_surface_flush(impl_->surface);
    const unsigned char* data = cairo_image_surface_get_data(impl_->surface);
    int stride = cairo_image_surface_get_stride(impl_->surface);
    std::uint32_t v = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride)[x];
    std::uint32_t a = v >> 24;
    // A transparent pixel has no colour to recover, and dividing by its alpha would fail.
    if (a == 0) return Pixel{};
    // Undoes the premultiplication, rounding to nearest: 101 at alpha 128 gives (25755 + 64) / 128
    // = 201. The cap covers components above alpha.
    auto straight = [a](std::uint32_t c) { return static_cast<std::uint8_t>(std::min(255u, (c * 255 + a / 2) / a)); };
    return Pixel{straight((v >> 16) & 0xFF), straight((v >> 8) & 0xFF), straight(v & 0xFF),
                 static_cast<std::uint8_t>(a)};
}

Pixel ImageSurface::pixelAt(Point p) const {
    int x = static_cast<int>(std::floor(p.x * impl_->scale));
    // Turns y-up points into rows from the top: in a surface 10 points high at scale 2, y = 9.75
    // is row 0. The bottom edge, y = 0, gives row 20, which is outside and reads as transparent.
    int y = static_cast<int>(std::floor((impl_->size.height - p.y) * impl_->scale));
    return pixel(x, y);
}

std::shared_ptr<Image> ImageSurface::toImage() const {
    cairo_surface_flush(impl_->surface);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth(), pixelHeight());
    cairo_t* cr = cairo_create(copy);
    cairo_surface_t* source = impl_->surface;
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(source, &sx, &sy);
    // As a source, the surface is measured in points because of its device scale. Scaling the
    // plain copy by the same factors puts each source pixel on exactly one pixel of the copy.
    cairo_scale(cr, sx, sy);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return imageFromSurface(copy, impl_->scale);
}

std::shared_ptr<Image> ImageSurface::toImage(int x, int y, int width, int height) const {
    // Comparing with the side minus the extent avoids x + width, which could overflow for large
    // arguments.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x > pixelWidth() - width || y > pixelHeight() - height)
        return nullptr;
    cairo_surface_flush(impl_->surface);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(copy);
        return nullptr;
    }
    const unsigned char* from = cairo_image_surface_get_data(impl_->surface);
    unsigned char* to = cairo_image_surface_get_data(copy);
    const int fromStride = cairo_image_surface_get_stride(impl_->surface);
    const int toStride = cairo_image_surface_get_stride(copy);
    for (int row = 0; row < height; ++row) {
        // Raw bytes ignore the device scale, so x and y are plain pixels here. The two surfaces
        // have different widths, so each needs its own stride.
        std::memcpy(to + static_cast<std::size_t>(row) * toStride,
                    from + static_cast<std::size_t>(y + row) * fromStride + static_cast<std::size_t>(x) * 4,
                    static_cast<std::size_t>(width) * 4);
    }
    cairo_surface_mark_dirty(copy);
    return imageFromSurface(copy, impl_->scale);
}

bool ImageSurface::writePng(const std::filesystem::path& path) const {
    cairo_surface_flush(impl_->surface);
    return cairo_surface_write_to_png(impl_->surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace lumetto::gfx
