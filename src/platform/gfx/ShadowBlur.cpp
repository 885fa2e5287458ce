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
    double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    int upper = lower + 2;
    double m = std::round((12 * sigma * sigma - 3 * lower * lower - 4 * 3 * lower - 3 * 3) / (-4 * lower - 4));
    std::array<int, 3> widths{};
    for (int i = 0; i < 3; ++i) widths[i] = i < m ? lower : upper;
    return widths;
}

// One box pass along rows (stride 1) or columns (stride = width) with edges treated as transparent.
void boxPass(const std::vector<float>& in, std::vector<float>& out, int length, int lines, int step, int lineStep,
             int radius) {
    float scale = 1.0f / static_cast<float>(2 * radius + 1);
    for (int line = 0; line < lines; ++line) {
        std::size_t base = static_cast<std::size_t>(line) * lineStep;
        float sum = 0;
        for (int i = 0; i <= std::min(radius, length - 1); ++i) sum += in[base + static_cast<std::size_t>(i) * step];
        for (int i = 0; i < length; ++i) {
            out[base + static_cast<std::size_t>(i) * step] = sum * scale;
            int add = i + radius + 1, drop = i - radius;
            if (add < length) sum += in[base + static_cast<std::size_t>(add) * step];
            if (drop >= 0) sum -= in[base + static_cast<std::size_t>(drop) * step];
        }
    }
}

}  // namespace

cairo_surface_t* blurredAlpha(cairo_surface_t* source, double sigma) {
    int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
    if (w <= 0 || h <= 0) return nullptr;
    const unsigned char* data = cairo_image_surface_get_data(source);
    int stride = cairo_image_surface_get_stride(source);
    std::vector<float> a(static_cast<std::size_t>(w) * h), b(a.size());
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < w; ++x) a[static_cast<std::size_t>(y) * w + x] = static_cast<float>(row[x] >> 24);
    }
    if (sigma > 0.2) {
        for (int width : boxWidths(sigma)) {
            int radius = (width - 1) / 2;
            if (radius <= 0) continue;
            boxPass(a, b, w, h, 1, w, radius);
            boxPass(b, a, h, w, w, 1, radius);
        }
    }
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return nullptr;
    }
    cairo_surface_flush(mask);
    unsigned char* out = cairo_image_surface_get_data(mask);
    int outStride = cairo_image_surface_get_stride(mask);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[static_cast<std::size_t>(y) * outStride + x] =
                static_cast<unsigned char>(std::clamp(a[static_cast<std::size_t>(y) * w + x] + 0.5f, 0.0f, 255.0f));
    cairo_surface_mark_dirty(mask);
    return mask;
}

}  // namespace lumetto::gfx
