/*
 * Builds a rounded-square outline once in a unit box, then stretches it to the rectangle asked
 * for. The shading works the same way: its bands are fixed in unit coordinates, and the context is
 * clipped to the given path and scaled to the target rectangle, so the same numbers serve
 * different sizes.
 */
#include "games/arcade/BuddyShape.h"

#include <cmath>
#include <numbers>

namespace lumetto {

namespace {

constexpr int outlinePoints = 128;

// sign(0) counts as positive; the term is zero there anyway.
double superellipseCoordinate(double v) { return 0.5 + 0.5 * (v < 0 ? -1.0 : 1.0) * std::sqrt(std::abs(v)); }

gfx::Path buildBodyPath() {
    gfx::Path path;
    for (int i = 0; i < outlinePoints; ++i) {
        double theta = 2 * std::numbers::pi * i / outlinePoints;
        // The square roots give |x|^4 + |y|^4 = 1 about the centre: at 45° each coordinate is 0.5
        // + 0.5 · 0.841, about 0.92, where a circle reaches 0.85.
        Point p{superellipseCoordinate(std::cos(theta)), superellipseCoordinate(std::sin(theta))};
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.close();
    return path;
}

gfx::Path rects(std::initializer_list<Rect> list) {
    gfx::Path path;
    for (const Rect& r : list) path.addRect(r);
    return path;
}

}  // namespace

const gfx::Path& buddyBodyPath() {
    static const gfx::Path path = buildBodyPath();
    return path;
}

gfx::Path buddyBodyPath(const Rect& rect) {
    // Scaling comes first; after the translation it would multiply the offset too.
    return buddyBodyPath().transformed(gfx::Transform::scaling(rect.width(), rect.height())
                                           .then(gfx::Transform::translation(rect.minX(), rect.minY())));
}

void fillShadedPath(gfx::Context& context, const gfx::Path& path, gfx::Color color, const Rect& rect,
                    double highlight, double shade) {
    gfx::SavedState saved(context);
    // Clip and base fill use the caller's coordinates, so both must come before the translate and
    // scale.
    context.clip(path, gfx::FillRule::nonZero);
    context.fillRect(rect, color);
    context.translate(rect.minX(), rect.minY());
    context.scale(rect.width(), rect.height());
    // Bands along the min-y edge and the max-x edge.
    static const gfx::Path shadeBands = rects({Rect(0, 0, 1, 0.12), Rect(0.86, 0.12, 0.14, 0.74)});
    // A band inside the max-y edge and a short one inside the min-x edge.
    static const gfx::Path highlightBands = rects({Rect(0.1, 0.84, 0.65, 0.1), Rect(0.06, 0.56, 0.1, 0.28)});
    context.fill(shadeBands, color.blended(shade, gfx::Color::black()), gfx::FillRule::nonZero);
    context.fill(highlightBands, color.blended(highlight, gfx::Color::white()), gfx::FillRule::nonZero);
}

}  // namespace lumetto
