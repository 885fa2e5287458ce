// A 2-D affine transform: x' = a·x + c·y + tx, y' = b·x + d·y + ty.
#pragma once

#include <cmath>

#include "platform/base/Geometry.h"

namespace lumetto::gfx {

struct Transform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr Transform identity() { return Transform{}; }
    static constexpr Transform translation(double dx, double dy) { return Transform{1, 0, 0, 1, dx, dy}; }
    static constexpr Transform scaling(double sx, double sy) { return Transform{sx, 0, 0, sy, 0, 0}; }
    // Counter-clockwise when y points up.
    static Transform rotation(double radians) {
        double cs = std::cos(radians), sn = std::sin(radians);
        return Transform{cs, sn, -sn, cs, 0, 0};
    }

    constexpr Point apply(Point p) const { return Point{a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    constexpr Point applyToVector(Point v) const { return Point{a * v.x + c * v.y, b * v.x + d * v.y}; }

    // This transform followed by `next`: then(next).apply(p) == next.apply(apply(p)).
    constexpr Transform then(const Transform& n) const {
        return Transform{a * n.a + b * n.c,        a * n.b + b * n.d,        c * n.a + d * n.c,
                         c * n.b + d * n.d,        tx * n.a + ty * n.c + n.tx, tx * n.b + ty * n.d + n.ty};
    }
    constexpr double determinant() const { return a * d - b * c; }
    bool isInvertible() const { return std::abs(determinant()) > 1e-12 && std::isfinite(determinant()); }
    // The identity when the transform cannot be inverted.
    Transform inverted() const {
        double det = determinant();
        if (!isInvertible()) return Transform{};
        return Transform{d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }

    friend constexpr bool operator==(const Transform&, const Transform&) = default;
};

}  // namespace lumetto::gfx
