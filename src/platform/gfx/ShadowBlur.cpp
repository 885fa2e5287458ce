/*
 * Turns the alpha of a picture into a soft mask and enlarges such masks. The blur copies alpha
 * into a float buffer, runs up to three pairs of row and column passes between two buffers, and
 * rounds to bytes once at the end. The enlargement works out its sample positions for columns and
 * rows beforehand, then mixes two source rows and two columns for an output pixel. Both hand back
 * a new A8 surface that the caller must destroy, or null.
 */
#include "platform/gfx/ShadowBlur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lumetto::gfx {

namespace {

// Widths of three boxes whose repeated average matches a Gaussian of sigma (the usual ideal-width split).
std::array<int, 3> boxWidths(double sigma) {
    // Box widths must be odd so that a box has a centre pixel; the ideal width falls between lower
    // and upper. For sigma 2 it is √17, about 4.12, giving 3 and 5.
    double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    int upper = lower + 2;
    // m is how many of the three boxes take the narrower width so that the combined variance comes
    // near sigma². For sigma 2 it is 1.5, rounded to 2, and the widths are 3, 3 and 5.
    double m = std::round((12 * sigma * sigma - 3 * lower * lower - 4 * 3 * lower - 3 * 3) / (-4 * lower - 4));
    std::array<int, 3> widths{};
    for (int i = 0; i < 3; ++i) widths[i] = i < m ? lower : upper;
    return widths;
}

// One box pass along each row, with the picture's edges treated as transparent.
void horizontalPass(const std::vector<float>& in, std::vector<float>& out, int w, int h, int radius) {
    float scale = 1.0f / static_cast<float>(2 * radius + 1);
    for (int y = 0; y < h; ++y) {
        const float* src = in.data() + static_cast<std::size_t>(y) * w;
        float* dst = out.data() + static_cast<std::size_t>(y) * w;
        float sum = 0;
        // The window for x = 0 has just its right half inside the picture. The divisor stays the
        // full width, which is what makes outside pixels count as 0.
        for (int i = 0; i <= std::min(radius, w - 1); ++i) sum += src[i];
        for (int x = 0; x < w; ++x) {
            dst[x] = sum * scale;
            // Slides the window for the next x, so the cost does not depend on the radius. With
            // radius 1 the row 0, 0, 255, 0 becomes 0, 85, 85, 85. The pixel that leaves is read
            // after its output was written, so in and out must be different buffers.
            if (x + radius + 1 < w) sum += src[x + radius + 1];
            if (x - radius >= 0) sum -= src[x - radius];
        }
    }
}

// The same down each column, walking rows in memory order with one running sum per column.
void verticalPass(const std::vector<float>& in, std::vector<float>& out, int w, int h, int radius) {
    float scale = 1.0f / static_cast<float>(2 * radius + 1);
    std::vector<float> sums(static_cast<std::size_t>(w), 0.0f);
    auto row = [&](const std::vector<float>& v, int y) { return v.data() + static_cast<std::size_t>(y) * w; };
    for (int y = 0; y <= std::min(radius, h - 1); ++y)
        for (int x = 0; x < w; ++x) sums[x] += row(in, y)[x];
    for (int y = 0; y < h; ++y) {
        float* dst = out.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) dst[x] = sums[x] * scale;
        if (y + radius + 1 < h) {
            const float* add = row(in, y + radius + 1);
            for (int x = 0; x < w; ++x) sums[x] += add[x];
        }
        if (y - radius >= 0) {
            const float* drop = row(in, y - radius);
            for (int x = 0; x < w; ++x) sums[x] -= drop[x];
        }
    }
}

}  // namespace

// The mask is no larger than the source, and blur that spreads past the edge is lost, so the
// source needs an empty margin around the shape.
cairo_surface_t* blurredAlpha(cairo_surface_t* source, double sigma) {
    int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
    if (w <= 0 || h <= 0) return nullptr;
    const unsigned char* data = cairo_image_surface_get_data(source);
    int stride = cairo_image_surface_get_stride(source);
    std::vector<float> a(static_cast<std::size_t>(w) * h), b(a.size());
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        // An ARGB32 pixel is a 32-bit word in native byte order with alpha in the top 8 bits, so
        // the shift works on either endianness.
        for (int x = 0; x < w; ++x) a[static_cast<std::size_t>(y) * w + x] = static_cast<float>(row[x] >> 24);
    }
    if (sigma > 0.2) {
        for (int width : boxWidths(sigma)) {
            int radius = (width - 1) / 2;
            // A box of width 1 would change nothing. Skipping both passes leaves the current
            // result in a, where the next round and the output loop expect it.
            if (radius <= 0) continue;
            horizontalPass(a, b, w, h, radius);
            verticalPass(b, a, w, h, radius);
        }
    }
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    // Cairo reports a failed creation through the surface's status, not a null pointer, and the
    // error surface may be destroyed like any other.
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return nullptr;
    }
    cairo_surface_flush(mask);
    unsigned char* out = cairo_image_surface_get_data(mask);
    int outStride = cairo_image_surface_get_stride(mask);
    // Adding 0.5 before the cut to a byte rounds to nearest. The clamp catches small errors left
    // by the running sums, which can end just below 0 or above 255.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[static_cast<std::size_t>(y) * outStride + x] =
                static_cast<unsigned char>(std::clamp(a[static_cast<std::size_t>(y) * w + x] + 0.5f, 0.0f, 255.0f));
    cairo_surface_mark_dirty(mask);
    return mask;
}

cairo_surface_t* magnifiedAlpha(cairo_surface_t* source, int factor, int ox, int oy, int ow, int oh) {
    int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
    if (w <= 0 || h <= 0 || factor < 1 || ow <= 0 || oh <= 0) return nullptr;
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_A8, ow, oh);
    if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(out);
        return nullptr;
    }
    cairo_surface_flush(source);
    cairo_surface_flush(out);
    const unsigned char* in = cairo_image_surface_get_data(source);
    int inStride = cairo_image_surface_get_stride(source);
    unsigned char* dst = cairo_image_surface_get_data(out);
    int outStride = cairo_image_surface_get_stride(out);
    // Sample positions: output pixel centres mapped back onto source pixel centres, clamped at the edges.
    struct Tap {
        int i0, i1;
        float t;
    };
    auto taps = [factor](int first, int count, int length) {
        std::vector<Tap> result(static_cast<std::size_t>(count));
        for (int o = 0; o < count; ++o) {
            // With factor 4, output pixel 2 maps to 2.5 / 4 - 0.5 = 0.125, an eighth of the way
            // from source pixel 0 to 1. Pixel 0 maps to -0.375, which needs floor: a plain cast
            // would give index 0 and a negative t.
            float u = (static_cast<float>(first + o) + 0.5f) / static_cast<float>(factor) - 0.5f;
            int i0 = static_cast<int>(std::floor(u));
            float t = u - static_cast<float>(i0);
            // Beyond the edge both indices clamp to the same pixel, so t no longer matters and the
            // edge value is repeated.
            result[static_cast<std::size_t>(o)] = {std::clamp(i0, 0, length - 1), std::clamp(i0 + 1, 0, length - 1), t};
        }
        return result;
    };
    std::vector<Tap> columns = taps(ox, ow, w), rows = taps(oy, oh, h);
    std::vector<float> line(static_cast<std::size_t>(w));
    for (int y = 0; y < oh; ++y) {
        const Tap& r = rows[static_cast<std::size_t>(y)];
        const unsigned char* a = in + static_cast<std::size_t>(r.i0) * inStride;
        const unsigned char* b = in + static_cast<std::size_t>(r.i1) * inStride;
        bool any = false;
        for (int x = 0; x < w; ++x) {
            // The vertical mix is done once per source column for this output row, so the inner
            // loop below has just the horizontal mix left.
            line[static_cast<std::size_t>(x)] = a[x] + (b[x] - a[x]) * r.t;
            any = any || a[x] || b[x];
        }
        unsigned char* o = dst + static_cast<std::size_t>(y) * outStride;
        // Both source rows are empty, so no mix of them can give anything but 0.
        if (!any) {
            std::fill(o, o + ow, static_cast<unsigned char>(0));
            continue;
        }
        for (int x = 0; x < ow; ++x) {
            const Tap& c = columns[static_cast<std::size_t>(x)];
            float v0 = line[static_cast<std::size_t>(c.i0)], v1 = line[static_cast<std::size_t>(c.i1)];
            // A mix of two bytes stays within 0 to 255, so rounding needs no clamp here.
            o[x] = static_cast<unsigned char>(v0 + (v1 - v0) * c.t + 0.5f);
        }
    }
    cairo_surface_mark_dirty(out);
    return out;
}

}  // namespace lumetto::gfx
