/*
 * Turns PNG data or raw RGBA rows into shared images backed by ARGB32 cairo surfaces, and reads
 * their pixels back. A file is loaded into memory and decoded through the same path as bytes, and
 * each factory ends in imageFromSurface, which takes over the surface, turns failures into null
 * and brings the format to ARGB32. The readers below rely on that one format and address the pixel
 * words directly. Code that writes pixels by hand must flush the surface before and mark it dirty
 * after.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/gfx/GfxPrivate.h"

namespace lumetto::gfx {

namespace {

// cairo refuses larger image surfaces.
constexpr int maxSide = 32767;

// The read position of one decode. It borrows the bytes, so they have to outlive the decode.
struct ByteReader {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
};

cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<ByteReader*>(closure);
    // The offset only grows by lengths already checked, so the subtraction cannot wrap. A
    // truncated PNG ends here: the error status makes cairo return an error surface, which becomes
    // a null image.
    if (reader->bytes.size() - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes.data() + reader->offset, length);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

// PNGs without alpha decode as RGB24, whose fourth byte is undefined; every Image is ARGB32.
cairo_surface_t* asArgb32(cairo_surface_t* surface) {
    // The caller's reference is consumed either way: handed back as it is, or released after the
    // conversion below.
    if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32) return surface;
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(out);
    cairo_set_source_surface(cr, surface, 0, 0);
    // SOURCE stores the pixels instead of blending them; an RGB24 source counts as opaque, so each
    // alpha comes out as 255.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return out;
}

// NaN fails the comparison too, so zero, negative, infinite and NaN scales become 1 and size() can
// divide by the result.
double validScale(double scale) { return scale > 0 && std::isfinite(scale) ? scale : 1; }

}  // namespace

// The reference is consumed on failure as well, so callers must not destroy the surface after this
// call.
std::shared_ptr<Image> imageFromSurface(cairo_surface_t* surface, double scale) {
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_image_surface_get_width(surface) <= 0 || cairo_image_surface_get_height(surface) <= 0) {
        if (surface) cairo_surface_destroy(surface);
        return nullptr;
    }
    auto impl = std::make_unique<Image::Impl>();
    impl->surface = asArgb32(surface);
    impl->scale = validScale(scale);
    cairo_surface_flush(impl->surface);
    return std::make_shared<Image>(std::move(impl));
}

std::shared_ptr<Image> Image::fromPngBytes(std::span<const std::uint8_t> bytes, double scale) {
    ByteReader reader{bytes};
    // The reader may live on the stack because cairo finishes the decode before it returns.
    return imageFromSurface(cairo_image_surface_create_from_png_stream(readBytes, &reader), scale);
}

std::shared_ptr<Image> Image::fromPngFile(const std::filesystem::path& path, double scale) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    // The extra parentheses keep this from being parsed as a function declaration. An empty file
    // gives no bytes, so the first read fails and the result is null.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return fromPngBytes(bytes, scale);
}

std::shared_ptr<Image> Image::fromRgba(int width, int height, std::span<const std::uint8_t> rgba,
                                       bool premultiplied, double scale) {
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide) return nullptr;
    // Longer buffers are refused as well as shorter ones. With both sides capped at 32767 the
    // product stays below 2^32, so it cannot overflow.
    if (rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // Rows are found by cairo's stride, not by width × 4. Pixels are native-endian words, so
        // the shifts below work on either byte order.
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            std::uint32_t a = p[3], r = p[0], g = p[1], b = p[2];
            if (premultiplied) {
                // Components above alpha cannot be premultiplied; keep the pixel valid.
                r = std::min(r, a), g = std::min(g, a), b = std::min(b, a);
            } else {
                // Adding 127 rounds to nearest: 201 at alpha 128 gives 25855 / 255 = 101, where
                // plain division would give 100. A component of 255 gives exactly alpha, so none
                // ends up above it.
                r = (r * a + 127) / 255, g = (g * a + 127) / 255, b = (b * a + 127) / 255;
            }
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    // Tells cairo that the pixels changed behind its back, so that it drops anything cached from
    // them.
    cairo_surface_mark_dirty(surface);
    return imageFromSurface(surface, scale);
}

Image::Image(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the public header only
// declares it.
Image::~Image() = default;

int Image::pixelWidth() const { return cairo_image_surface_get_width(impl_->surface); }
int Image::pixelHeight() const { return cairo_image_surface_get_height(impl_->surface); }
double Image::scale() const { return impl_->scale; }
Size Image::size() const { return Size{pixelWidth() / impl_->scale, pixelHeight() / impl_->scale}; }

std::uint8_t Image::alphaAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return 0;
    const unsigned char* data = cairo_image_surface_get_data(impl_->surface);
    int stride = cairo_image_surface_get_stride(impl_->surface);
    // Alpha is the top byte of the word, whatever the byte order in memory.
    std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride)[x];
    return static_cast<std::uint8_t>(pixel >> 24);
}

std::vector<std::uint8_t> Image::premultipliedRgba() const {
    int w = pixelWidth(), h = pixelHeight();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
    const unsigned char* data = cairo_image_surface_get_data(impl_->surface);
    int stride = cairo_image_surface_get_stride(impl_->surface);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            // The output is packed at width × 4 bytes per row, without the surface's stride.
            std::uint8_t* p = out.data() + (static_cast<std::size_t>(y) * w + x) * 4;
            p[0] = static_cast<std::uint8_t>(row[x] >> 16);
            p[1] = static_cast<std::uint8_t>(row[x] >> 8);
            p[2] = static_cast<std::uint8_t>(row[x]);
            p[3] = static_cast<std::uint8_t>(row[x] >> 24);
        }
    }
    return out;
}

}  // namespace lumetto::gfx
