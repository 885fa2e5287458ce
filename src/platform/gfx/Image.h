// Immutable pixels shared between drawings: decoded PNGs, sprites, pre-rendered pictures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "platform/base/Geometry.h"

namespace lumetto::gfx {

class Image {
public:
    struct Impl;

    // Null when the bytes are not a PNG that decodes. `scale` is pixels per point.
    static std::shared_ptr<Image> fromPngBytes(std::span<const std::uint8_t> bytes, double scale = 1);
    static std::shared_ptr<Image> fromPngFile(const std::filesystem::path& path, double scale = 1);
    // Rows from the top, 4 bytes per pixel in R, G, B, A order; null when the buffer does not hold
    // width × height pixels or a side is not positive.
    static std::shared_ptr<Image> fromRgba(int width, int height, std::span<const std::uint8_t> rgba,
                                           bool premultiplied, double scale = 1);

    explicit Image(std::unique_ptr<Impl> impl);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int pixelWidth() const;
    int pixelHeight() const;
    double scale() const;
    // The size in points: pixels divided by the scale.
    Size size() const;

    // Alpha 0–255 of the pixel at column x, row y (rows from the top); 0 outside the image.
    std::uint8_t alphaAt(int x, int y) const;
    // The whole picture as premultiplied RGBA, rows from the top.
    std::vector<std::uint8_t> premultipliedRgba() const;

    const Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumetto::gfx
