// An offscreen picture to draw into: pre-rendered images, and pixel probes in tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/base/Geometry.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Image.h"

namespace lumetto::gfx {

// One pixel with straight (not premultiplied) components 0–255.
struct Pixel {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

class ImageSurface {
public:
    struct Impl;

    // ceil(size × scale) pixels, transparent. Sides below one pixel become one pixel.
    ImageSurface(Size size, double scale = 1);
    ~ImageSurface();
    ImageSurface(ImageSurface&&) noexcept;
    ImageSurface& operator=(ImageSurface&&) noexcept;
    ImageSurface(const ImageSurface&) = delete;
    ImageSurface& operator=(const ImageSurface&) = delete;

    Size size() const;
    double scale() const;
    int pixelWidth() const;
    int pixelHeight() const;

    // A context covering the whole surface, origin bottom-left, y up. Several may exist; finish one before
    // using the next.
    Context context();

    // Column x, row y counted from the top in device pixels; transparent black outside.
    Pixel pixel(int x, int y) const;
    // The pixel under a point of the y-up drawing space.
    Pixel pixelAt(Point p) const;

    // A copy of the current pixels.
    std::shared_ptr<Image> toImage() const;
    // A copy of the pixels of a rectangle in device pixels (column x, row y from the top); null when the
    // rectangle is empty or reaches outside the surface.
    std::shared_ptr<Image> toImage(int x, int y, int width, int height) const;
    // False when the file cannot be written.
    bool writePng(const std::filesystem::path& path) const;

    Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumetto::gfx
