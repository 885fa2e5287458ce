#include "games/arcade/GridPicture.h"

#include <cmath>

#include "platform/gfx/ImageSurface.h"

namespace lumetto::gridpicture {

namespace {

bool isWhole(double v) { return std::isfinite(v) && std::abs(v - std::round(v)) < 1e-9; }

}  // namespace

std::optional<Placement> place(const gfx::Context& context, const Rect& area) {
    const gfx::Transform t = context.currentTransform();
    const double s = context.deviceScale();
    // The device rows count from the top, so the area's height in pixels must be whole for a point's place
    // within its pixel to be the same seen from either edge.
    if (t.a != 1 || t.d != 1 || t.b != 0 || t.c != 0 || !(s > 0) || !isWhole(s) ||
        !isWhole(context.size().height * s) || area.isEmpty() || !std::isfinite(area.minX()) ||
        !std::isfinite(area.minY()) || !std::isfinite(area.maxX()) || !std::isfinite(area.maxY()) ||
        !std::isfinite(t.tx) || !std::isfinite(t.ty))
        return std::nullopt;
    Placement p;
    p.scale = s;
    p.originX = t.tx * s;
    p.originY = t.ty * s;
    const double x = (area.minX() + t.tx) * s, y = (area.minY() + t.ty) * s;
    p.offsetX = x - std::floor(x);
    p.offsetY = y - std::floor(y);
    p.pixelX = std::floor(x) - 1;
    p.pixelY = std::floor(y) - 1;
    p.pixelsWide = std::ceil(x + area.width() * s) + 1 - p.pixelX;
    p.pixelsHigh = std::ceil(y + area.height() * s) + 1 - p.pixelY;
    return p;
}

std::shared_ptr<gfx::Image> render(const Placement& p, const std::function<void(gfx::Context&)>& paint) {
    const double s = p.scale;
    gfx::ImageSurface surface(Size{p.pixelsWide / s, p.pixelsHigh / s}, s);
    {
        gfx::Context offscreen = surface.context();
        offscreen.translate((p.originX - p.pixelX) / s, (p.originY - p.pixelY) / s);
        paint(offscreen);
    }
    return surface.toImage();
}

void copy(gfx::Context& context, const Placement& p, const gfx::Image& picture, double alpha) {
    const double s = p.scale;
    context.drawImage(picture,
                      Rect((p.pixelX - p.originX) / s, (p.pixelY - p.originY) / s, p.pixelsWide / s, p.pixelsHigh / s),
                      alpha);
}

void paintDirectly(gfx::Context& context, const Rect& area, std::optional<double> layerAlpha,
                   const std::function<void(gfx::Context&)>& paint) {
    if (!layerAlpha) {
        paint(context);
        return;
    }
    gfx::SavedState saved(context);
    // A layer takes the size of the clip: bounded to the area (and a margin for its edges' pixels) it stays small.
    context.clipToRect(area.insetBy(-2, -2));
    context.beginTransparencyLayer(*layerAlpha);
    paint(context);
    context.endTransparencyLayer();
}

}  // namespace lumetto::gridpicture
