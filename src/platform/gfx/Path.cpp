/*
 * Builds outlines as a list of move, line, curve and close elements and answers questions about
 * them: bounding box, convexity and whether a point lies inside. Shapes such as rectangles,
 * ellipses and arcs are reduced to the basic drawing calls, which store their elements through
 * append. A current point and the start of the subpath are carried along, and drawing calls
 * continue from them, so the order of calls matters. The first stored element is a move, because a
 * line or curve without a current point makes one first. Convexity is worked out on demand and
 * kept until the next append.
 */
#include "platform/gfx/Path.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace lumetto::gfx {

namespace {

// Bezier handle length for a circular arc of `sweep` radians (at most a quarter turn per segment).
double handleLength(double sweep) { return 4.0 / 3.0 * std::tan(sweep / 4); }

// Weighs the four points with factors that sum to 1; at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
Point cubicAt(Point p0, Point p1, Point p2, Point p3, double t) {
    double u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return Point{a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

// Parameters in (0, 1) where one coordinate of the cubic has a zero derivative.
void cubicExtremes(double p0, double p1, double p2, double p3, std::vector<double>& out) {
    // The derivative divided by 3 is a·t² + b·t + c. Coordinates 0, 1, 1, 0 give a = 0, b = -2 and
    // c = 1, so the linear branch finds the peak at t = 0.5.
    double a = -p0 + 3 * p1 - 3 * p2 + p3;
    double b = 2 * (p0 - 2 * p1 + p2);
    double c = p1 - p0;
    auto keep = [&](double t) {
        // t = 0 and t = 1 are left out, since bounds takes in the curve's end points separately.
        if (t > 0 && t < 1) out.push_back(t);
    };
    // A near-zero a would ruin the division by 2a. The derivative is then linear, or constant when
    // b vanishes too, and a constant gives no extreme.
    if (std::abs(a) < 1e-12) {
        if (std::abs(b) > 1e-12) keep(-c / b);
        return;
    }
    double disc = b * b - 4 * a * c;
    if (disc < 0) return;
    double root = std::sqrt(disc);
    keep((-b + root) / (2 * a));
    keep((-b - root) / (2 * a));
}

}  // namespace

void Path::append(const Element& element) {
    elements_.push_back(element);
    convex_ = -1;
}

void Path::moveTo(Point p) {
    append({Verb::move, {p, {}, {}}});
    current_ = subpathStart_ = p;
    hasCurrent_ = true;
}

void Path::lineTo(Point p) {
    if (!hasCurrent_) {
        moveTo(p);
        return;
    }
    append({Verb::line, {p, {}, {}}});
    current_ = p;
}

void Path::curveTo(Point c1, Point c2, Point end) {
    // Without a current point the curve starts at its own first control point.
    if (!hasCurrent_) moveTo(c1);
    append({Verb::curve, {c1, c2, end}});
    current_ = end;
}

void Path::quadTo(Point control, Point end) {
    if (!hasCurrent_) moveTo(control);
    Point s = current_;
    // The same curve as a cubic: each control lies two thirds of the way from an end to the
    // quadratic's control. From (0, 0) over (3, 3) to (6, 0) the controls become (2, 2) and (4,
    // 2).
    Point c1{s.x + 2.0 / 3.0 * (control.x - s.x), s.y + 2.0 / 3.0 * (control.y - s.y)};
    Point c2{end.x + 2.0 / 3.0 * (control.x - end.x), end.y + 2.0 / 3.0 * (control.y - end.y)};
    curveTo(c1, c2, end);
}

void Path::arc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    constexpr double twoPi = 2 * std::numbers::pi;
    // The sign carries the direction: positive towards growing angles, negative when clockwise.
    // Counter-clockwise from 3π/2 to 0 begins as -3π/2 and becomes π/2 after one added turn.
    double sweep = endAngle - startAngle;
    // Like the usual drawing libraries: the arc always runs in the asked direction, wrapping at most once.
    if (!clockwise) {
        while (sweep < 0) sweep += twoPi;
        // Judged on the angles as given: a difference of a full turn or more is cut to one turn,
        // so 0 to 5π draws a single circle.
        if (endAngle - startAngle >= twoPi) sweep = twoPi;
    } else {
        while (sweep > 0) sweep -= twoPi;
        if (startAngle - endAngle >= twoPi) sweep = -twoPi;
    }
    Point start{center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle)};
    if (hasCurrent_)
        lineTo(start);
    else
        moveTo(start);
    // The start point has been added by now, so a zero radius still leaves the centre in the path.
    if (radius <= 0 || sweep == 0) return;
    // The small subtraction keeps a quarter turn that rounding made a hair too large from being
    // split in two. A sweep of π gives 2 segments, 3π/2 gives 3.
    int segments = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    double step = sweep / segments;
    // k takes the sign of step, which turns the handles round for a clockwise arc. For a quarter
    // turn it is about 0.5523 or -0.5523.
    double k = handleLength(step);
    double angle = startAngle;
    for (int i = 0; i < segments; ++i) {
        double a0 = angle, a1 = angle + step;
        Point p0{center.x + radius * std::cos(a0), center.y + radius * std::sin(a0)};
        Point p1{center.x + radius * std::cos(a1), center.y + radius * std::sin(a1)};
        // (-sin, cos) is the circle's tangent towards growing angles: c1 leaves p0 along it, and
        // c2 reaches back from p1 against it.
        Point c1{p0.x - k * radius * std::sin(a0), p0.y + k * radius * std::cos(a0)};
        Point c2{p1.x + k * radius * std::sin(a1), p1.y - k * radius * std::cos(a1)};
        curveTo(c1, c2, p1);
        angle = a1;
    }
}

void Path::arcTo(Point t1, Point t2, double radius) {
    if (!hasCurrent_) {
        moveTo(t1);
        return;
    }
    Point p0 = current_;
    double ux = p0.x - t1.x, uy = p0.y - t1.y;
    double vx = t2.x - t1.x, vy = t2.y - t1.y;
    double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    double cross = ux * vy - uy * vx;
    // There is no corner to round when a leg has no length or the legs lie on one line, and the
    // divisions below would fail. Scaling by lu * lv makes this a test on the sine of the angle,
    // whatever the lengths.
    if (radius <= 0 || lu < 1e-12 || lv < 1e-12 || std::abs(cross) < 1e-12 * lu * lv) {
        lineTo(t1);
        return;
    }
    ux /= lu, uy /= lu, vx /= lv, vy /= lv;
    double cosTheta = std::clamp(ux * vx + uy * vy, -1.0, 1.0);
    double theta = std::acos(cosTheta);  // angle between the two legs at t1
    // Distance from the corner to both touching points. Going (0, 0), (10, 0), (10, 10) with
    // radius 2, theta is π/2 and dist is 2, so a = (8, 0), b = (10, 2) and the centre is (8, 2).
    double dist = radius / std::tan(theta / 2);
    Point a{t1.x + ux * dist, t1.y + uy * dist};
    Point b{t1.x + vx * dist, t1.y + vy * dist};
    // The centre lies on the bisector, radius / sin(θ/2) from the corner.
    double bx = ux + vx, by = uy + vy;
    double lb = std::hypot(bx, by);
    double centerDist = radius / std::sin(theta / 2);
    Point c{t1.x + bx / lb * centerDist, t1.y + by / lb * centerDist};
    // atan2 can put the two angles on either side of its jump at π; arc then wraps the sweep into
    // the asked direction.
    double startAngle = std::atan2(a.y - c.y, a.x - c.x);
    double endAngle = std::atan2(b.y - c.y, b.x - c.x);
    // Turning from the first leg to the second: a left turn runs counter-clockwise.
    bool clockwise = cross > 0;
    arc(c, radius, startAngle, endAngle, clockwise);
}

void Path::close() {
    if (!hasCurrent_) return;
    append({Verb::close, {}});
    // The current point stays valid after closing, so a following lineTo goes on from the
    // subpath's start without a new move.
    current_ = subpathStart_;
}

void Path::addRect(const Rect& r) {
    moveTo({r.minX(), r.minY()});
    lineTo({r.maxX(), r.minY()});
    lineTo({r.maxX(), r.maxY()});
    lineTo({r.minX(), r.maxY()});
    close();
}

void Path::addRoundedRect(const Rect& r, double radius) { addRoundedRect(r, CornerRadii::all(radius)); }

void Path::addRoundedRect(const Rect& r, const CornerRadii& radii) {
    // Half the shorter side keeps neighbouring corners from overlapping: a 100 by 40 box asked for
    // radius 30 gets 20. Negative radii become 0.
    double limit = std::min(std::abs(r.width()), std::abs(r.height())) / 2;
    auto clampRadius = [&](double v) { return std::clamp(v, 0.0, limit); };
    double r00 = clampRadius(radii.minXminY), r10 = clampRadius(radii.maxXminY);
    double r11 = clampRadius(radii.maxXmaxY), r01 = clampRadius(radii.minXmaxY);
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    constexpr double pi = std::numbers::pi;
    // Each lineTo ends where the next arc starts, so the joining line that arc adds has almost no
    // length. A corner of radius 0 is just the lineTo.
    moveTo({x0 + r00, y0});
    lineTo({x1 - r10, y0});
    if (r10 > 0) arc({x1 - r10, y0 + r10}, r10, -pi / 2, 0);
    lineTo({x1, y1 - r11});
    if (r11 > 0) arc({x1 - r11, y1 - r11}, r11, 0, pi / 2);
    lineTo({x0 + r01, y1});
    if (r01 > 0) arc({x0 + r01, y1 - r01}, r01, pi / 2, pi);
    lineTo({x0, y0 + r00});
    if (r00 > 0) arc({x0 + r00, y0 + r00}, r00, pi, 3 * pi / 2);
    close();
}

void Path::addEllipse(const Rect& r) {
    double cx = r.midX(), cy = r.midY(), rx = std::abs(r.width()) / 2, ry = std::abs(r.height()) / 2;
    // One handle factor serves all four quarters, stretched by rx and ry separately: a box 200
    // wide and 100 high gets handles about 55.2 and 27.6 long.
    double k = handleLength(std::numbers::pi / 2);
    moveTo({cx + rx, cy});
    curveTo({cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry});
    curveTo({cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy});
    curveTo({cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry});
    curveTo({cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy});
    close();
}

// Replaying the elements through the drawing calls, rather than copying them, keeps the current
// point, the subpath start and the cached convexity in step.
void Path::addPath(const Path& other) {
    for (const Element& e : other.elements_) {
        switch (e.verb) {
        case Verb::move: moveTo(e.points[0]); break;
        case Verb::line: lineTo(e.points[0]); break;
        case Verb::curve: curveTo(e.points[0], e.points[1], e.points[2]); break;
        case Verb::close: close(); break;
        }
    }
}

Path Path::rect(const Rect& r) {
    Path p;
    p.addRect(r);
    return p;
}

Path Path::roundedRect(const Rect& r, double radius) {
    Path p;
    p.addRoundedRect(r, radius);
    return p;
}

Path Path::ellipse(const Rect& r) {
    Path p;
    p.addEllipse(r);
    return p;
}

Path Path::transformed(const Transform& t) const {
    Path out;
    out.elements_.reserve(elements_.size());
    for (Element e : elements_) {
        int count = e.verb == Verb::curve ? 3 : e.verb == Verb::close ? 0 : 1;
        for (int i = 0; i < count; ++i) e.points[i] = t.apply(e.points[i]);
        // Stored without append, since out is new and its convexity is still unknown. Mapping just
        // the control points gives the mapped curve as long as the transform is affine.
        out.elements_.push_back(e);
    }
    out.current_ = t.apply(current_);
    out.subpathStart_ = t.apply(subpathStart_);
    out.hasCurrent_ = hasCurrent_;
    return out;
}

Rect Path::bounds() const {
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    auto include = [&](Point p) {
        if (!any) {
            x0 = x1 = p.x, y0 = y1 = p.y;
            any = true;
        } else {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
    };
    Point last;
    std::vector<double> ts;
    for (const Element& e : elements_) {
        switch (e.verb) {
        case Verb::move:
        case Verb::line:
            include(e.points[0]);
            last = e.points[0];
            break;
        case Verb::curve: {
            ts.clear();
            cubicExtremes(last.x, e.points[0].x, e.points[1].x, e.points[2].x, ts);
            cubicExtremes(last.y, e.points[0].y, e.points[1].y, e.points[2].y, ts);
            // An inner extreme in either coordinate can push the box out, so the whole point at
            // that parameter is taken in; the other coordinate lies on the curve too and cannot
            // make the box too large.
            for (double t : ts) include(cubicAt(last, e.points[0], e.points[1], e.points[2], t));
            include(e.points[2]);
            last = e.points[2];
            break;
        }
        case Verb::close: break;
        }
    }
    // A path holding just a move does not end here: it gives a box of no size at that point.
    if (!any) return Rect();
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool Path::isConvex() const {
    if (convex_ < 0) convex_ = findConvex() ? 1 : 0;
    return convex_ == 1;
}

bool Path::findConvex() const {
    std::vector<Point> points;
    bool closed = false;
    for (const Element& e : elements_) {
        // Any element after the close, even a bare move, counts as a second subpath.
        if (closed) return false;
        const int count = e.verb == Verb::curve ? 3 : e.verb == Verb::close ? 0 : 1;
        if (e.verb == Verb::move && !points.empty()) return false;
        if (e.verb == Verb::close) closed = true;
        for (int i = 0; i < count; ++i) {
            const Point q = e.points[i];
            if (!std::isfinite(q.x) || !std::isfinite(q.y)) return false;
            points.push_back(q);
        }
    }
    // Arcs start where the line before them ends up to rounding: points that close are one.
    double extent = 1;
    for (Point q : points) extent = std::max({extent, std::abs(q.x), std::abs(q.y)});
    // The tolerance grows with the coordinates: for values up to 500 it is 5e-7. Without the
    // merging, tiny leftover edges would have random directions and spoil the turn test.
    const double near = extent * 1e-9;
    const auto same = [near](Point a, Point b) { return std::abs(a.x - b.x) <= near && std::abs(a.y - b.y) <= near; };
    points.erase(std::unique(points.begin(), points.end(), same), points.end());
    while (points.size() > 1 && same(points.back(), points.front())) points.pop_back();
    if (points.size() < 3) return false;
    // Every turn one way, and the turns add up to one round.
    int sign = 0;
    double turning = 0;
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point a = points[i], b = points[(i + 1) % n], c = points[(i + 2) % n];
        const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
        const double cross = ux * vy - uy * vx, dot = ux * vx + uy * vy;
        // Compares the sine of the turn with 1e-9, so edges of different lengths are judged alike.
        // Points along a straight side fall through with a turn near 0.
        if (std::abs(cross) > 1e-9 * std::hypot(ux, uy) * std::hypot(vx, vy)) {
            const int s = cross > 0 ? 1 : -1;
            if (sign != 0 && s != sign) return false;
            sign = s;
        } else if (dot < 0) {
            return false;  // a path that doubles back on itself
        }
        turning += std::atan2(cross, dot);
    }
    // A square makes four turns of π/2, which is 2π. A five-pointed star drawn in one stroke also
    // turns one way, but adds up to 4π and is refused.
    return sign != 0 && std::abs(std::abs(turning) - 2 * std::numbers::pi) < 1e-6;
}

bool Path::contains(Point p, FillRule rule) const {
    // Winding number over the outline flattened into short lines; each subpath is closed implicitly.
    int winding = 0;
    // Counts the edges a ray from p towards +x crosses, adding one for rising and taking one for
    // falling edges. For p = (1, 2) the edge (4, 0) to (4, 4) gives a cross product of 12 and adds
    // one. Including one end's height and not the other's counts a shared vertex once and ignores
    // level edges.
    auto edge = [&](Point a, Point b) {
        if (a.y <= p.y) {
            if (b.y > p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) > 0) ++winding;
        } else if (b.y <= p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) < 0) {
            --winding;
        }
    };
    Point start, last;
    bool open = false;
    for (const Element& e : elements_) {
        switch (e.verb) {
        case Verb::move:
            // After a close, last already equals start, so this edge has no height and adds
            // nothing.
            if (open) edge(last, start);
            start = last = e.points[0];
            open = true;
            break;
        case Verb::line:
            edge(last, e.points[0]);
            last = e.points[0];
            break;
        case Verb::curve: {
            constexpr int steps = 16;
            Point prev = last;
            for (int i = 1; i <= steps; ++i) {
                Point q = cubicAt(last, e.points[0], e.points[1], e.points[2], double(i) / steps);
                edge(prev, q);
                prev = q;
            }
            last = e.points[2];
            break;
        }
        case Verb::close:
            edge(last, start);
            last = start;
            break;
        }
    }
    if (open) edge(last, start);
    // Each crossing changes winding by one, so its parity is that of the crossing count. Comparing
    // with 0 also covers negative values, where -1 % 2 is -1.
    return rule == FillRule::nonZero ? winding != 0 : (winding % 2) != 0;
}

}  // namespace lumetto::gfx
