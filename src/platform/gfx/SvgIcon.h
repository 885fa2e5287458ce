// SVG pictures, mostly monochrome template icons drawn in a tint colour.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/base/Geometry.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Image.h"

namespace lumetto::gfx {

class SvgIcon {
public:
    struct Impl;

    // Parsed once per file and kept; null when the file is missing or not a readable SVG.
    static std::shared_ptr<SvgIcon> load(const std::filesystem::path& file);
    // The same icon, parsed only when first drawn, so that holding it costs neither the parse nor the SVG
    // renderer's library; null when the file is missing. A file that does not parse draws nothing.
    static std::shared_ptr<SvgIcon> loadWhenDrawn(const std::filesystem::path& file);
    // Forgets every loaded icon and rendering (for tests that rewrite a file).
    static void clearCache();

    explicit SvgIcon(std::unique_ptr<Impl> impl);
    ~SvgIcon();
    SvgIcon(const SvgIcon&) = delete;
    SvgIcon& operator=(const SvgIcon&) = delete;

    const std::filesystem::path& file() const;

    // The icon's coverage as a mask filled with `tint`, rendered with the whole viewBox fitted into size
    // × scale pixels; renderings are cached per pixel size, the tint is applied afterwards.
    std::shared_ptr<Image> templateImage(Size size, double scale, Color tint) const;
    // The picture in its own colours.
    std::shared_ptr<Image> image(Size size, double scale) const;

    Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumetto::gfx
