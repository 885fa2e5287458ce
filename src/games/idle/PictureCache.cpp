#include "games/idle/PictureCache.h"

#include <charconv>
#include <cmath>

#include "platform/gfx/ImageSurface.h"

namespace lumetto::idledrawing {

namespace {

constexpr char separator = '\x1f';

double fraction(double value) { return value - std::floor(value); }

}  // namespace

PartKey& PartKey::operator<<(std::string_view text) {
    text_.append(text);
    text_ += separator;
    return *this;
}

PartKey& PartKey::operator<<(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return *this << std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

PartKey& PartKey::operator<<(std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return *this << std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

void PictureCache::draw(gfx::Context& context, std::string_view part, const Rect& bounds, const PartKey& key,
                        const Painter& paint) {
    const gfx::Transform t = context.currentTransform();
    const double s = context.deviceScale();
    const bool copyable = t.a == 1 && t.d == 1 && t.b == 0 && t.c == 0 && context.globalAlpha() == 1 &&
                          !context.isFlipped() && std::isfinite(t.tx) && std::isfinite(t.ty) && s > 0;
    if (!copyable || bounds.isEmpty()) {
        paint(context);
        return;
    }
    // The part's pixels in the device grid (rows from the top).
    const double H = context.size().height;
    const double x0 = std::floor((bounds.minX() + t.tx) * s), x1 = std::ceil((bounds.maxX() + t.tx) * s);
    const double y0 = std::floor((H - bounds.maxY() - t.ty) * s), y1 = std::ceil((H - bounds.minY() - t.ty) * s);
    const double w = x1 - x0, h = y1 - y0;
    const double phaseX = fraction(t.tx * s), phaseY = fraction((H - t.ty) * s);

    auto found = parts_.find(part);
    if (found == parts_.end()) found = parts_.emplace(std::string(part), Part{}).first;
    Part& kept = found->second;
    const bool fresh = kept.pixels && kept.key == key.text() && kept.bounds == bounds && kept.scale == s &&
                       kept.phaseX == phaseX && kept.phaseY == phaseY;
    if (!fresh) {
        kept.pixels.reset();
        // Painted on the target's own pixel grid from its top-left corner down to the part, so that every
        // sampling and rounding (scaled pixel art above all) comes out as it would on the target; only the
        // part is kept.
        gfx::ImageSurface surface(Size{x1 / s, y1 / s}, s);
        if (x0 < 0 || y0 < 0 || surface.pixelWidth() != static_cast<int>(x1) ||
            surface.pixelHeight() != static_cast<int>(y1)) {
            paint(context);
            return;
        }
        {
            gfx::Context offscreen = surface.context();
            offscreen.translate(t.tx, t.ty + y1 / s - H);
            paint(offscreen);
        }
        kept =
            Part{key.text(),
                 bounds,
                 s,
                 phaseX,
                 phaseY,
                 surface.toImage(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(w), static_cast<int>(h))};
        ++paintCount_;
        if (!kept.pixels) {
            paint(context);
            return;
        }
    }
    gfx::SavedState saved(context);
    context.setInterpolation(gfx::Interpolation::none);
    context.drawImage(*kept.pixels, Rect(x0 / s - t.tx, H - y1 / s - t.ty, w / s, h / s));
}

}  // namespace lumetto::idledrawing
