// What the court games (pong, breakout) share: the ball's touch of a rectangle, the paddle's bounce angle and
// the plausibility checks of a restored court and ball.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/base/Geometry.h"

namespace lumetto::court {

// The ball touches a rectangle when the rectangle's point nearest to its centre lies within its radius.
inline bool touches(Point centre, double radius, const Rect& r) {
    const double nx = std::clamp(centre.x, r.minX(), r.maxX());
    const double ny = std::clamp(centre.y, r.minY(), r.maxY());
    return std::hypot(centre.x - nx, centre.y - ny) <= radius;
}

// The angle off the paddle's normal for a hit at `offset` (−1 … 1 across the paddle plus the ball's radius):
// linear up to 60° at the ends and beyond.
inline double bounceAngle(double offset) {
    return offset < 1 ? std::max(offset, -1.0) * std::numbers::pi / 3 : std::numbers::pi / 3;
}

// Comparisons with NaN fail, so a NaN answers no.
inline bool isPlausibleCourt(Size court) {
    return std::isfinite(court.width) && std::isfinite(court.height) && court.width >= 100 && court.width <= 4000 &&
           court.height >= 50 && court.height <= 2000;
}

inline bool isPlausibleBall(Point centre, Point velocity, double size) {
    auto within = [](double v, double limit) { return std::isfinite(v) && std::abs(v) < limit; };
    return within(centre.x, 10000) && within(centre.y, 10000) && within(velocity.x, 10000) &&
           within(velocity.y, 10000) && std::isfinite(size) && size > 0 && size < 100;
}

}  // namespace lumetto::court
