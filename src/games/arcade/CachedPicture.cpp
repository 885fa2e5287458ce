/*
 * Tests whether an area maps exactly onto device pixels, renders that area into an offscreen
 * image, and copies the image back; CachedPicture::draw runs the test first and renders again only
 * when it has no picture for the current key, area and scale.
 */
#include "games/arcade/CachedPicture.h"

#include <cmath>

#include "platform/gfx/ImageSurface.h"

namespace lumetto::picturecache {

namespace {

bool isWhole(double v) { return std::isfinite(v) && std::abs(v - std::round(v)) < 1e-9; }

}  // namespace

bool landsOnPixels(const gfx::Context& context, const Rect& area) {
    const gfx::Transform t = context.currentTransform();
    const double s = context.deviceScale();
    if (t.a != 1 || t.d != 1 || t.b != 0 || t.c != 0 || !(s > 0) || !isWhole(s)) return false;
    if (context.globalAlpha() != 1 || area.isEmpty()) return false;
    // At scale 2 an edge at 10.5 lands on pixel 21 and passes, while 10.25 gives 20.5 and is
    // refused.
    return isWhole((area.minX() + t.tx) * s) && isWhole((area.minY() + t.ty) * s) && isWhole(area.width() * s) &&
           isWhole(area.height() * s);
}

std::shared_ptr<gfx::Image> render(const Rect& area, double scale, const std::function<void(gfx::Context&)>& draw) {
    gfx::ImageSurface surface(area.size, scale);
    {
        gfx::Context offscreen = surface.context();
        // Puts area's min corner at the image's origin, so draw keeps using its usual coordinates.
        offscreen.translate(-area.minX(), -area.minY());
        draw(offscreen);
    }
    return surface.toImage();
}

void paint(gfx::Context& context, const gfx::Image& picture, const Rect& area) {
    gfx::SavedState saved(context);
    context.setInterpolation(gfx::Interpolation::none);
    context.drawImage(picture, area);
}

}  // namespace lumetto::picturecache
