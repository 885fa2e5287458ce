// An outline made of straight and cubic segments, kept as plain data so it can be built once, copied,
// transformed and hit-tested without a drawing context.
#pragma once

#include <vector>

#include "platform/base/Geometry.h"
#include "platform/gfx/Transform.h"

namespace lumetto::gfx {

enum class FillRule { nonZero, evenOdd };

// Corner radii of a rectangle named by the edges that meet there, so they mean the same whether y points up
// or down.
struct CornerRadii {
    double minXminY = 0, maxXminY = 0, maxXmaxY = 0, minXmaxY = 0;
    static constexpr CornerRadii all(double r) { return CornerRadii{r, r, r, r}; }
};

class Path {
public:
    enum class Verb { move, line, curve, close };
    struct Element {
        Verb verb;
        Point points[3];  // move/line: points[0]; curve: two controls then the end point; close: none
    };

    Path() = default;

    void moveTo(Point p);
    // Starts a subpath at p when there is no current point.
    void lineTo(Point p);
    void curveTo(Point control1, Point control2, Point end);
    void quadTo(Point control, Point end);
    // A circular arc; angles in radians measured counter-clockwise from +x when y points up. A line joins the
    // current point to the arc's start.
    void arc(Point center, double radius, double startAngle, double endAngle, bool clockwise = false);
    // The rounded corner between the line current point → tangent1 and the line tangent1 → tangent2: a line to
    // where the circle of `radius` touches the first line, then the arc to where it touches the second.
    void arcTo(Point tangent1, Point tangent2, double radius);
    void close();

    void addRect(const Rect& r);
    // Radii are limited to half the rectangle's shorter side.
    void addRoundedRect(const Rect& r, double radius);
    void addRoundedRect(const Rect& r, const CornerRadii& radii);
    void addEllipse(const Rect& r);
    void addPath(const Path& other);

    static Path rect(const Rect& r);
    static Path roundedRect(const Rect& r, double radius);
    static Path ellipse(const Rect& r);

    Path transformed(const Transform& t) const;

    bool isEmpty() const { return elements_.empty(); }
    const std::vector<Element>& elements() const { return elements_; }
    bool hasCurrentPoint() const { return hasCurrent_; }
    Point currentPoint() const { return current_; }

    // The tight box of the outline (curve extremes, not control points); empty for an empty path.
    Rect bounds() const;
    // Whether p is inside the filled outline; open subpaths count as closed.
    bool contains(Point p, FillRule rule = FillRule::nonZero) const;
    // Whether the outline is one convex shape: a single subpath whose points, curve controls included, turn one
    // way once around (a curve lies in its controls' hull and bends no more often than they do).
    bool isConvex() const;

private:
    // Every element is added here, so that what is known of the outline goes with any change.
    void append(const Element& element);
    bool findConvex() const;

    std::vector<Element> elements_;
    // Asked of the panel's outline at every paint: known until the path changes (-1: not yet known).
    mutable signed char convex_ = -1;
    Point current_;
    Point subpathStart_;
    bool hasCurrent_ = false;
};

}  // namespace lumetto::gfx
