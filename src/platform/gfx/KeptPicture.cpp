/*
 * Decides whether an area can be painted once and copied later with the same result, paints it
 * offscreen and puts it back. keptPlacement computes the geometry for the chosen landing; the
 * flags in that placement then tell paintPicture which surface and translation to use, and
 * copyPicture how to return the pixels. A missing placement or a null picture means that the
 * caller has to paint directly, for which paintInLayer serves. Nothing is remembered between calls
 * here.
 */
#include "platform/gfx/KeptPicture.h"

#include <cmath>

#include "platform/gfx/GfxPrivate.h"
#include "platform/gfx/ImageSurface.h"

namespace lumetto::gfx {

namespace {

bool isWhole(double v) { return std::isfinite(v) && v == std::round(v); }
// Offsets and sizes are products of scaled coordinates, so they get a tolerance for rounding; the
// scale and the drawing's height are held to exact whole numbers instead.
bool nearlyWhole(double v) { return std::isfinite(v) && std::abs(v - std::round(v)) < 1e-9; }

}  // namespace

bool PicturePlacement::onWholePixels() const {
    return nearlyWhole(offsetX) && nearlyWhole(offsetY) && nearlyWhole(width) && nearlyWhole(height);
}

std::optional<PicturePlacement> placementOnPixels(const Context& context, const Rect& area) {
    const Transform t = context.currentTransform();
    const double s = context.deviceScale();
    if (t.a != 1 || t.d != 1 || t.b != 0 || t.c != 0 || !isWhole(s) || s < 1) return std::nullopt;
    // The drawing's y-up origin sits on a pixel edge only when its height covers whole pixels.
    if (!isWhole(context.size().height * s) || context.isFlipped() || context.globalAlpha() != 1) return std::nullopt;
    if (!plainCompositing(context)) return std::nullopt;
    // The negated comparisons also turn away NaN sizes.
    if (!(area.width() > 0) || !(area.height() > 0) || !std::isfinite(t.tx) || !std::isfinite(t.ty)) return std::nullopt;
    // Rounding noise of the transforms (a translation undone by its opposite) is not a new offset.
    const auto snapped = [](double v) { return std::round(v * 1048576) / 1048576; };
    // Offsets are later compared with ==, so they are rounded to 1/1048576 of a pixel: 12.3 and
    // 12.3000000001 give the same offset and share a picture.
    const double deviceX = snapped((area.minX() + t.tx) * s), deviceY = snapped((area.minY() + t.ty) * s);
    const double width = area.width() * s, height = area.height() * s;
    // A pixel of margin for antialiased edges.
    const double x0 = std::floor(deviceX) - 1, y0 = std::floor(deviceY) - 1;
    // With a corner at 10.25 and a width of 5, the box runs from 9 to 17: 8 pixels, with the area
    // starting 1.25 pixels in.
    const double x1 = std::ceil(deviceX + width) + 1, y1 = std::ceil(deviceY + height) + 1;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return std::nullopt;
    PicturePlacement placement;
    placement.scale = s;
    // Back to user space: dividing by the scale and removing the translation makes the box land on
    // x0 and y0 when it is drawn through the same transform.
    placement.box = Rect(x0 / s - t.tx, y0 / s - t.ty, (x1 - x0) / s, (y1 - y0) / s);
    placement.pixelWidth = static_cast<int>(x1 - x0);
    placement.pixelHeight = static_cast<int>(y1 - y0);
    // This is the fraction of a pixel plus the margin, so from 1 to below 2. Moving the area by
    // whole pixels leaves it unchanged, and the picture still matches.
    placement.offsetX = deviceX - x0;
    placement.offsetY = deviceY - y0;
    placement.width = width;
    placement.height = height;
    return placement;
}

std::optional<PicturePlacement> placementOnTargetGrid(const Context& context, const Rect& area) {
    const Transform t = context.currentTransform();
    const double s = context.deviceScale();
    if (t.a != 1 || t.d != 1 || t.b != 0 || t.c != 0 || context.globalAlpha() != 1 || context.isFlipped() ||
        !plainCompositing(context) || !std::isfinite(t.tx) || !std::isfinite(t.ty) || !(s > 0) || area.isEmpty())
        return std::nullopt;
    // The part's pixels in the device grid (rows from the top).
    const double H = context.size().height;
    const double x0 = std::floor((area.minX() + t.tx) * s), x1 = std::ceil((area.maxX() + t.tx) * s);
    // Rows count down from the top, so the area's upper edge gives the first row and its lower
    // edge the last.
    const double y0 = std::floor((H - area.maxY() - t.ty) * s), y1 = std::ceil((H - area.minY() - t.ty) * s);
    // Parts that begin left of or above the target have no place on a surface that starts at its
    // corner. The upper limit keeps the int conversions below in range, and NaN fails the tests
    // too.
    if (!(x0 >= 0) || !(y0 >= 0) || !(x1 <= 1e6) || !(y1 <= 1e6)) return std::nullopt;
    const auto fraction = [](double v) { return v - std::floor(v); };
    PicturePlacement placement;
    placement.scale = s;
    placement.box = Rect(x0 / s - t.tx, H - y1 / s - t.ty, (x1 - x0) / s, (y1 - y0) / s);
    placement.pixelWidth = static_cast<int>(x1 - x0);
    placement.pixelHeight = static_cast<int>(y1 - y0);
    // Only the phase of the translation counts: at scale 1.5, translations of 3 and 5 give 4.5 and
    // 7.5 pixels, both with phase 0.5, so one picture serves both. The phase says nothing about
    // where the area lies, which is why KeptPictures also compares the area for this landing.
    placement.offsetX = fraction(t.tx * s);
    placement.offsetY = fraction((H - t.ty) * s);
    placement.width = x1 - x0;
    placement.height = y1 - y0;
    placement.fromTargetCorner = true;
    placement.targetX = static_cast<int>(x0);
    placement.targetY = static_cast<int>(y0);
    placement.shiftX = t.tx;
    // The offscreen surface is only y1 / s high, so its y-up origin lies higher than the target's.
    // With H = 100, y1 / s = 40 and a translation of 10 the shift is -50: a point at y = 70 is 20
    // below the top on both.
    placement.shiftY = t.ty + y1 / s - H;
    return placement;
}

std::optional<PicturePlacement> placementOnContextPixels(const Context& context, const Rect& area) {
    const auto device = copyablePlacement(context, area);
    if (!device) return std::nullopt;
    // The offsets stay 0, so matching compares only scale and size; the target corner says where
    // this frame's copy goes.
    PicturePlacement placement;
    placement.scale = device->scale;
    placement.box = area;
    placement.pixelWidth = device->width;
    placement.pixelHeight = device->height;
    placement.width = device->width;
    placement.height = device->height;
    placement.onContextPixels = true;
    placement.targetX = device->x;
    placement.targetY = device->y;
    return placement;
}

std::optional<PicturePlacement> keptPlacement(const Context& context, const Rect& area, KeptLanding landing) {
    switch (landing) {
        case KeptLanding::targetGrid: return placementOnTargetGrid(context, area);
        case KeptLanding::contextPixels: return placementOnContextPixels(context, area);
        case KeptLanding::wholePixels: {
            auto placement = placementOnPixels(context, area);
            // The margin is a whole pixel, so whole offsets mean that the area's own corner lies
            // on a pixel corner.
            if (placement && !placement->onWholePixels()) return std::nullopt;
            return placement;
        }
        case KeptLanding::anyOffset: break;
    }
    return placementOnPixels(context, area);
}

namespace {

DevicePlacement onDevice(const PicturePlacement& placement) {
    return DevicePlacement{placement.targetX, placement.targetY, placement.pixelWidth, placement.pixelHeight,
                           placement.scale};
}

}  // namespace

std::shared_ptr<Image> paintPicture(const Context& context, const PicturePlacement& placement,
                                    const std::function<void(Context&)>& paint) {
    const double s = placement.scale;
    if (placement.onContextPixels) {
        cairo_surface_t* pixels =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, placement.pixelWidth, placement.pixelHeight);
        if (cairo_surface_status(pixels) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(pixels);
            return nullptr;
        }
        // The scale applies only while painting, so that drawing in points reaches all the pixels.
        cairo_surface_set_device_scale(pixels, s, s);
        {
            // The inner scope ends the context before the pixels are flushed and handed over.
            Context copy = contextForCopy(context, pixels, onDevice(placement));
            paint(copy);
        }
        cairo_surface_flush(pixels);
        // An image's pattern space is its pixels.
        cairo_surface_set_device_scale(pixels, 1, 1);
        return imageFromSurface(pixels, s);
    }
    if (placement.fromTargetCorner) {
        // The surface starts at the target's top-left corner, so each pixel has the same column
        // and row as on the target. Its size therefore grows with the box's distance from that
        // corner, not just with the box.
        const int right = placement.targetX + placement.pixelWidth, bottom = placement.targetY + placement.pixelHeight;
        ImageSurface surface(Size{right / s, bottom / s}, s);
        // ImageSurface clamps its sides, so a very large request comes back smaller; null makes
        // the caller paint directly instead of keeping a cut-off picture.
        if (surface.pixelWidth() != right || surface.pixelHeight() != bottom) return nullptr;
        {
            Context offscreen = surface.context();
            offscreen.translate(placement.shiftX, placement.shiftY);
            paint(offscreen);
        }
        return surface.toImage(placement.targetX, placement.targetY, placement.pixelWidth, placement.pixelHeight);
    }
    ImageSurface surface(Size{placement.pixelWidth / s, placement.pixelHeight / s}, s);
    if (surface.pixelWidth() != placement.pixelWidth || surface.pixelHeight() != placement.pixelHeight) return nullptr;
    {
        Context offscreen = surface.context();
        // Moves the box's lower-left corner to the surface's origin.
        offscreen.translate(-placement.box.minX(), -placement.box.minY());
        paint(offscreen);
    }
    return surface.toImage();
}

void copyPicture(Context& context, const Image& picture, const PicturePlacement& placement, double alpha) {
    if (placement.onContextPixels) {
        // The placement is the current frame's, so a picture painted elsewhere lands where the
        // area is now.
        paintCopy(context, picture.impl().surface, onDevice(placement), alpha);
        return;
    }
    SavedState saved(context);
    // The box covers as many device pixels as the picture has, so each pixel is taken over as it
    // is, without smoothing between neighbours.
    context.setInterpolation(Interpolation::none);
    context.drawImage(picture, placement.box, alpha);
}

void paintInLayer(Context& context, const Rect& area, std::optional<double> layerAlpha,
                  const std::function<void(Context&)>& paint) {
    if (!layerAlpha) {
        paint(context);
        return;
    }
    // Restores the clip set below once the layer has been composited.
    SavedState saved(context);
    // A layer takes the size of the clip: bounded to the area (and a margin for its edges' pixels) it stays small.
    context.clipToRect(area.insetBy(-2, -2));
    // Overlapping parts blend with each other inside the layer first and are faded once as a
    // whole, which matches copying a picture at that opacity.
    context.beginTransparencyLayer(*layerAlpha);
    paint(context);
    context.endTransparencyLayer();
}

}  // namespace lumetto::gfx
