// Points, sizes and rectangles in points, with y growing upwards unless a view says it is flipped.
#pragma once

#include <algorithm>
#include <cmath>

namespace lumetto {

struct Point {
    double x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Width and height may be negative and are stored as given; the min and max accessors put the
// edges in order. Rect(10, 0, -4, 2) has minX 6 and maxX 10, yet width() is still -4 and isEmpty()
// is true.
struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    // Negated comparisons make a NaN size count as empty, along with zero and negative ones.
    bool isEmpty() const { return !(size.width > 0) || !(size.height > 0); }

    // Half-open on the max edges, so adjacent rectangles never both contain a point.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    // The emptiness tests are needed: a zero-width rectangle inside another would pass the edge
    // comparisons. Sharing only an edge is no intersection.
    bool intersects(const Rect& o) const {
        return !isEmpty() && !o.isEmpty() && minX() < o.maxX() && o.minX() < maxX() && minY() < o.maxY() &&
               o.minY() < maxY();
    }
    // Negative insets grow the rectangle. Nothing stops at zero: a width of 10 inset by 6 becomes
    // -2, which isEmpty() reports.
    Rect insetBy(double dx, double dy) const {
        return Rect(origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy);
    }
    Rect offsetBy(double dx, double dy) const { return Rect(origin.x + dx, origin.y + dy, size.width, size.height); }
    Rect intersection(const Rect& o) const {
        double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
        double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
        // Touching or disjoint rectangles give the zero rectangle at the origin, so the result's
        // position means nothing then.
        if (x1 <= x0 || y1 <= y0) return Rect();
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
    Rect unionWith(const Rect& o) const {
        // Empty operands are skipped, so a union can be accumulated starting from Rect() without
        // being stretched to the origin.
        if (isEmpty()) return o;
        if (o.isEmpty()) return *this;
        double x0 = std::min(minX(), o.minX()), y0 = std::min(minY(), o.minY());
        return Rect(x0, y0, std::max(maxX(), o.maxX()) - x0, std::max(maxY(), o.maxY()) - y0);
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace lumetto
