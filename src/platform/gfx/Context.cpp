#include "platform/gfx/Context.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>

#include <cairo-xlib-xrender.h>
#include <cairo-xlib.h>

#include "platform/gfx/CairoBridge.h"
#include "platform/gfx/GfxPrivate.h"
#include "platform/gfx/ShadowBlur.h"
#include "platform/gfx/SvgIcon.h"

namespace lumetto::gfx {

namespace {

// Every drawing operation: given a cairo context and the alpha to apply, it builds its own path and source.
using Operation = std::function<void(cairo_t*, double alpha)>;

// Shadows larger than this many pixels are skipped rather than allocating without bound.
constexpr double maxShadowPixels = 64.0 * 1024 * 1024;

void appendPath(cairo_t* cr, const Path& path) {
    cairo_new_path(cr);
    for (const Path::Element& e : path.elements()) {
        switch (e.verb) {
        case Path::Verb::move: cairo_move_to(cr, e.points[0].x, e.points[0].y); break;
        case Path::Verb::line: cairo_line_to(cr, e.points[0].x, e.points[0].y); break;
        case Path::Verb::curve:
            cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                           e.points[2].y);
            break;
        case Path::Verb::close: cairo_close_path(cr); break;
        }
    }
}

cairo_fill_rule_t cairoRule(FillRule rule) {
    return rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

void setColor(cairo_t* cr, Color c, double alpha) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * alpha);
}

// The box, in the context's device-independent space, that covers a user-space rectangle.
Rect deviceBox(const cairo_matrix_t& m, double x0, double y0, double x1, double y1) {
    double xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (int i = 0; i < 4; ++i) {
        double x = xs[i], y = ys[i];
        cairo_matrix_transform_point(&m, &x, &y);
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

// A picture painted onto a window's surface is otherwise uploaded to the display on every paint. Its first paint
// there keeps a copy on the display, held by the picture and dropped with it; later paints take that copy, which
// holds the same pixels.
struct DisplayCopy {
    cairo_device_t* device = nullptr;
    cairo_surface_t* copy = nullptr;
    ~DisplayCopy() {
        if (copy) cairo_surface_destroy(copy);
    }
};
const cairo_user_data_key_t displayCopyKey{};

// Puts a 32-bit picture's pixels into a copy of the same standard format with a plain image request. Cairo's
// own upload goes through shared memory, whose completion event costs the main loop an extra pass for every
// new picture. False where the formats differ (cairo then converts).
bool putPixels(cairo_surface_t* copy, cairo_surface_t* picture) {
    const cairo_format_t format = cairo_image_surface_get_format(picture);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
    Display* display = cairo_xlib_surface_get_display(copy);
    const XRenderPictFormat* copyFormat = cairo_xlib_surface_get_xrender_format(copy);
    const bool alpha = format == CAIRO_FORMAT_ARGB32;
    if (!copyFormat || copyFormat->type != PictTypeDirect || copyFormat->depth != (alpha ? 32 : 24)) return false;
    const XRenderDirectFormat& d = copyFormat->direct;
    if (d.red != 16 || d.redMask != 0xff || d.green != 8 || d.greenMask != 0xff || d.blue != 0 ||
        d.blueMask != 0xff || (alpha ? d.alpha != 24 || d.alphaMask != 0xff : d.alphaMask != 0))
        return false;
    cairo_surface_flush(picture);
    XImage image{};
    image.width = cairo_image_surface_get_width(picture);
    image.height = cairo_image_surface_get_height(picture);
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(cairo_image_surface_get_data(picture));
    // Cairo's 32-bit pixels are native-endian words; Xlib swaps them for a server of the other order.
    const int order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    image.byte_order = order;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = order;
    image.bitmap_pad = 32;
    image.depth = copyFormat->depth;
    image.bytes_per_line = cairo_image_surface_get_stride(picture);
    image.bits_per_pixel = 32;
    image.red_mask = 0xff0000;
    image.green_mask = 0x00ff00;
    image.blue_mask = 0x0000ff;
    if (!image.data || !XInitImage(&image)) return false;
    cairo_surface_flush(copy);
    const Drawable pixmap = cairo_xlib_surface_get_drawable(copy);
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, &image, 0, 0, 0, 0, static_cast<unsigned>(image.width),
              static_cast<unsigned>(image.height));
    XFreeGC(display, gc);
    cairo_surface_mark_dirty(copy);
    return true;
}

cairo_surface_t* makeDisplayCopy(cairo_surface_t* target, cairo_surface_t* picture) {
    const int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
    if (w <= 0 || h <= 0) return nullptr;
    // A similar surface takes its model's device scale into its size: the copy is made similar to a plain view
    // of the target's drawable, so its pixels match the picture's one for one.
    Display* display = cairo_xlib_surface_get_display(target);
    const Drawable drawable = cairo_xlib_surface_get_drawable(target);
    Visual* visual = cairo_xlib_surface_get_visual(target);
    XRenderPictFormat* format = cairo_xlib_surface_get_xrender_format(target);
    cairo_surface_t* plain = nullptr;
    if (visual) {
        plain = cairo_xlib_surface_create(display, drawable, visual, 1, 1);
    } else if (format) {
        plain = cairo_xlib_surface_create_with_xrender_format(display, drawable,
                                                              cairo_xlib_surface_get_screen(target), format, 1, 1);
    } else {
        return nullptr;
    }
    cairo_surface_t* copy = cairo_surface_create_similar(plain, cairo_surface_get_content(picture), w, h);
    cairo_surface_destroy(plain);
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(copy) != CAIRO_SURFACE_TYPE_XLIB || cairo_xlib_surface_get_width(copy) != w ||
        cairo_xlib_surface_get_height(copy) != h) {
        cairo_surface_destroy(copy);
        return nullptr;
    }
    if (!putPixels(copy, picture)) {
        cairo_t* c = cairo_create(copy);
        cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(c, picture, 0, 0);
        cairo_paint(c);
        cairo_destroy(c);
    }
    return copy;
}

// What to paint a picture from onto the given target: its copy on the display for a window's surface.
cairo_surface_t* pictureSourceFor(cairo_t* cr, cairo_surface_t* picture) {
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_XLIB ||
        cairo_surface_get_type(picture) != CAIRO_SURFACE_TYPE_IMAGE)
        return picture;
    cairo_device_t* device = cairo_surface_get_device(target);
    auto* kept = static_cast<DisplayCopy*>(cairo_surface_get_user_data(picture, &displayCopyKey));
    if (kept && kept->device == device) return kept->copy ? kept->copy : picture;
    auto fresh = std::make_unique<DisplayCopy>();
    fresh->device = device;
    fresh->copy = makeDisplayCopy(target, picture);
    cairo_surface_t* source = fresh->copy ? fresh->copy : picture;
    if (cairo_surface_set_user_data(picture, &displayCopyKey, fresh.get(),
                                    [](void* data) { delete static_cast<DisplayCopy*>(data); }) ==
        CAIRO_STATUS_SUCCESS) {
        fresh.release();
        return source;
    }
    return picture;
}

cairo_filter_t cairoFilter(Interpolation quality) {
    switch (quality) {
    case Interpolation::none: return CAIRO_FILTER_NEAREST;
    case Interpolation::low: return CAIRO_FILTER_BILINEAR;
    case Interpolation::high: return CAIRO_FILTER_GOOD;
    }
    return CAIRO_FILTER_GOOD;
}

}  // namespace

struct Context::Impl {
    struct State {
        double alpha = 1;
        std::optional<Shadow> shadow;
        Interpolation interpolation = Interpolation::high;
        bool flipped = false;
        // A transform that cannot be inverted (a zero scale) would put cairo into a permanent error state;
        // instead nothing is drawn until the state is restored.
        bool degenerate = false;
        // The clip is an intersection of convex shapes: a box whose corners are inside it lies wholly inside.
        bool convexClip = true;
        // Some clip is more than a rectangle: painting through it costs a mask.
        bool curvedClip = false;
    };
    struct Layer {
        double alpha;
        std::size_t depth;  // saved states below the layer
    };

    cairo_t* cr = nullptr;
    Size size;
    double scale = 1;
    cairo_matrix_t base{};  // the y-up space the context started in
    State state;
    std::vector<State> saved;
    std::vector<Layer> layers;

    ~Impl() {
        if (!cr) return;
        while (!saved.empty()) {
            cairo_restore(cr);
            saved.pop_back();
        }
        cairo_restore(cr);  // the host's own state, saved at creation
        cairo_destroy(cr);
    }

    std::size_t layerFloor() const { return layers.empty() ? 0 : layers.back().depth + 1; }

    void transform(const cairo_matrix_t& m) {
        if (state.degenerate) return;
        cairo_matrix_t current, combined;
        cairo_get_matrix(cr, &current);
        cairo_matrix_multiply(&combined, &m, &current);
        cairo_matrix_t check = combined;
        bool finite = std::isfinite(combined.xx) && std::isfinite(combined.yx) && std::isfinite(combined.xy) &&
                      std::isfinite(combined.yy) && std::isfinite(combined.x0) && std::isfinite(combined.y0);
        if (!finite || cairo_matrix_invert(&check) != CAIRO_STATUS_SUCCESS) {
            state.degenerate = true;
            return;
        }
        cairo_set_matrix(cr, &combined);
    }

    bool castsShadow() const {
        return state.shadow && state.shadow->color.alpha > 0 && cairo_get_operator(cr) == CAIRO_OPERATOR_OVER;
    }

    // `userExtents` bounds what the operation paints; it is only needed (and only computed) for a shadow. Both
    // are taken as they are (no std::function of their captures for every operation).
    template <class Extents, class Paint>
    void draw(const Extents& userExtents, const Paint& op) {
        if (state.alpha <= 0 || state.degenerate) return;
        if (castsShadow()) drawShadow(userExtents(), Operation(std::cref(op)), *state.shadow);
        op(cr, state.alpha);
    }

    // Renders the operation alone, unclipped, into a scratch surface, blurs its coverage and paints the shadow
    // colour through it, so a shape outside the clip still casts a shadow inside it.
    void drawShadow(Rect userExtents, const Operation& op, const Shadow& shadow) {
        if (userExtents.isEmpty()) return;
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        Rect shape = deviceBox(m, userExtents.minX(), userExtents.minY(), userExtents.maxX(), userExtents.maxY());
        double cx0, cy0, cx1, cy1;
        cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
        Rect clip = deviceBox(m, cx0, cy0, cx1, cy1);
        double sigma = std::max(shadow.blurRadius, 0.0) / 2;
        double pad = std::ceil(3 * sigma);
        // Device space has y down, the offset is y up on screen.
        Point offset{shadow.offset.x, -shadow.offset.y};
        Rect reach = clip.insetBy(-(pad + std::abs(offset.x)), -(pad + std::abs(offset.y)));
        Rect source = shape.intersection(reach);
        if (source.isEmpty()) return;
        Rect maskArea = source.insetBy(-pad, -pad);
        // A wide blur loses nothing when computed on fewer pixels and magnified smoothly afterwards; this keeps
        // a panel-sized glow within a frame's budget.
        double reduction = std::clamp(std::floor(sigma * scale / 3), 1.0, 16.0);
        double k = scale / reduction;  // scratch pixels per unit
        double x0 = std::floor(maskArea.minX() * k) / k, y0 = std::floor(maskArea.minY() * k) / k;
        int pw = static_cast<int>(std::ceil((maskArea.maxX() - x0) * k));
        int ph = static_cast<int>(std::ceil((maskArea.maxY() - y0) * k));
        if (pw <= 0 || ph <= 0 || double(pw) * ph > maxShadowPixels) return;

        cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
        cairo_surface_set_device_scale(scratch, k, k);
        cairo_surface_set_device_offset(scratch, -x0 * k, -y0 * k);
        cairo_t* sc = cairo_create(scratch);
        cairo_set_matrix(sc, &m);
        cairo_set_line_width(sc, cairo_get_line_width(cr));
        cairo_set_line_cap(sc, cairo_get_line_cap(cr));
        cairo_set_line_join(sc, cairo_get_line_join(cr));
        cairo_set_miter_limit(sc, cairo_get_miter_limit(cr));
        int dashCount = cairo_get_dash_count(cr);
        if (dashCount > 0) {
            std::vector<double> dashes(static_cast<std::size_t>(dashCount));
            double phase = 0;
            cairo_get_dash(cr, dashes.data(), &phase);
            cairo_set_dash(sc, dashes.data(), dashCount, phase);
        }
        op(sc, state.alpha);
        cairo_destroy(sc);
        cairo_surface_flush(scratch);

        cairo_surface_t* mask = blurredAlpha(scratch, sigma * k);
        cairo_surface_destroy(scratch);
        if (!mask) return;
        Point at{x0 + offset.x, y0 + offset.y};
        if (reduction > 1) {
            // Magnified here rather than through a filtered pattern, which pixman samples far more slowly, and
            // only where the clip lets it show.
            int fullW = pw * static_cast<int>(reduction), fullH = ph * static_cast<int>(reduction);
            Rect visible = clip.intersection(Rect(at.x, at.y, fullW / scale, fullH / scale));
            if (visible.isEmpty()) {
                cairo_surface_destroy(mask);
                return;
            }
            int vx0 = std::clamp(static_cast<int>(std::floor((visible.minX() - at.x) * scale)), 0, fullW);
            int vy0 = std::clamp(static_cast<int>(std::floor((visible.minY() - at.y) * scale)), 0, fullH);
            int vx1 = std::clamp(static_cast<int>(std::ceil((visible.maxX() - at.x) * scale)), 0, fullW);
            int vy1 = std::clamp(static_cast<int>(std::ceil((visible.maxY() - at.y) * scale)), 0, fullH);
            cairo_surface_t* part =
                magnifiedAlpha(mask, static_cast<int>(reduction), vx0, vy0, vx1 - vx0, vy1 - vy0);
            cairo_surface_destroy(mask);
            if (!part) return;
            mask = part;
            at = Point{at.x + vx0 / scale, at.y + vy0 / scale};
        }
        cairo_surface_set_device_scale(mask, scale, scale);
        cairo_save(cr);
        cairo_identity_matrix(cr);
        setColor(cr, shadow.color, 1);
        cairo_mask_surface(cr, mask, at.x, at.y);
        cairo_restore(cr);
        cairo_surface_destroy(mask);
    }

    Rect fillExtents(const Path& path) {
        appendPath(cr, path);
        double x0, y0, x1, y1;
        cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
        cairo_new_path(cr);
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }

    Rect strokeExtents(const Path& path) {
        appendPath(cr, path);
        double x0, y0, x1, y1;
        cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
        cairo_new_path(cr);
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }

    // Places a user-space rectangle so that an upright picture of the given pixel size, or the pixel box
    // `source` of it, fills dest with its top row at dest's visual top.
    cairo_matrix_t pictureMatrix(const Rect& source, const Rect& dest) const {
        double sx = source.width() / dest.width(), sy = source.height() / dest.height();
        cairo_matrix_t pm;
        if (state.flipped)
            cairo_matrix_init(&pm, sx, 0, 0, sy, source.minX() - dest.minX() * sx, source.minY() - dest.minY() * sy);
        else
            cairo_matrix_init(&pm, sx, 0, 0, -sy, source.minX() - dest.minX() * sx, source.minY() + dest.maxY() * sy);
        return pm;
    }

    void paintPicture(cairo_surface_t* surface, const Rect& sourcePixels, const Rect& dest, double alpha,
                      std::optional<Color> maskColor, bool clearEdged = false) {
        if (dest.isEmpty() || sourcePixels.isEmpty()) return;
        Rect d(dest.minX(), dest.minY(), std::abs(dest.width()), std::abs(dest.height()));
        cairo_matrix_t pm = pictureMatrix(sourcePixels, d);
        Interpolation quality = state.interpolation;
        draw([d] { return d; }, [=](cairo_t* c, double a) {
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(pictureSourceFor(c, surface));
            cairo_pattern_set_matrix(pattern, &pm);
            cairo_pattern_set_filter(pattern, cairoFilter(quality));
            cairo_save(c);
            if (!clearEdged) {
                // Padding keeps the edges of a scaled picture hard instead of fading into transparency.
                cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
                cairo_rectangle(c, d.minX(), d.minY(), d.width(), d.height());
                cairo_clip(c);
            }
            if (maskColor) {
                setColor(c, *maskColor, a * alpha);
                cairo_mask(c, pattern);
            } else {
                cairo_set_source(c, pattern);
                cairo_paint_with_alpha(c, a * alpha);
            }
            cairo_restore(c);
            cairo_pattern_destroy(pattern);
        });
    }

    // Moves the origin to the corner of a text block whose top edge is at `top`, so Pango (which lays out
    // downwards) draws upright in both orientations.
    void placeTextTop(cairo_t* c, double x, double top) const {
        cairo_translate(c, x, top);
        if (!state.flipped) cairo_scale(c, 1, -1);
    }

    void showLayout(PangoLayout* layout, Color color, double x, double top, Rect extents) {
        draw([extents] { return extents; }, [=, this](cairo_t* c, double a) {
            cairo_save(c);
            placeTextTop(c, x, top);
            setColor(c, color, a);
            cairo_move_to(c, 0, 0);
            pango_cairo_show_layout(c, layout);
            cairo_restore(c);
        });
    }

    // The top edge in current coordinates of a box whose lowest-y corner is at y.
    double topOf(double y, double height) const { return state.flipped ? y : y + height; }
};

Context::Context(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Context::~Context() {
    // A layer left open still shows what was drawn into it.
    while (impl_ && !impl_->layers.empty()) endTransparencyLayer();
}
Context::Context(Context&&) noexcept = default;
Context& Context::operator=(Context&&) noexcept = default;

Context contextForCairo(cairo_t* cr, Size size) {
    auto impl = std::make_unique<Context::Impl>();
    impl->cr = cairo_reference(cr);
    impl->size = size;
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &sx, &sy);
    impl->scale = sx > 0 ? sx : 1;
    cairo_save(cr);
    cairo_translate(cr, 0, size.height);
    cairo_scale(cr, 1, -1);
    cairo_set_line_width(cr, 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 10);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_get_matrix(cr, &impl->base);
    // The host's clip: none or one rectangle is convex; several rectangles or a path may not be.
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    impl->state.convexClip = clip->status == CAIRO_STATUS_SUCCESS && clip->num_rectangles <= 1;
    cairo_rectangle_list_destroy(clip);
    return Context(std::move(impl));
}

Size Context::size() const { return impl_->size; }
double Context::deviceScale() const { return impl_->scale; }
double Context::roundToPixel(double value) const { return std::round(value * impl_->scale) / impl_->scale; }

void Context::save() {
    cairo_save(impl_->cr);
    impl_->saved.push_back(impl_->state);
}

void Context::restore() {
    if (impl_->saved.size() <= impl_->layerFloor()) return;
    cairo_restore(impl_->cr);
    impl_->state = impl_->saved.back();
    impl_->saved.pop_back();
}

void Context::translate(double dx, double dy) { concat(Transform::translation(dx, dy)); }
void Context::scale(double sx, double sy) { concat(Transform::scaling(sx, sy)); }
void Context::rotate(double radians) { concat(Transform::rotation(radians)); }

void Context::concat(const Transform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    impl_->transform(m);
}

Transform Context::currentTransform() const {
    cairo_matrix_t m, inverseBase = impl_->base, result;
    cairo_get_matrix(impl_->cr, &m);
    if (cairo_matrix_invert(&inverseBase) != CAIRO_STATUS_SUCCESS) return Transform{};
    cairo_matrix_multiply(&result, &m, &inverseBase);
    return Transform{result.xx, result.yx, result.xy, result.yy, result.x0, result.y0};
}

void Context::flip(double height) {
    concat(Transform{1, 0, 0, -1, 0, height});
    impl_->state.flipped = !impl_->state.flipped;
}

bool Context::isFlipped() const { return impl_->state.flipped; }

void Context::setGlobalAlpha(double alpha) { impl_->state.alpha = std::clamp(alpha, 0.0, 1.0); }
double Context::globalAlpha() const { return impl_->state.alpha; }

void Context::setBlendMode(BlendMode mode) {
    cairo_operator_t op = mode == BlendMode::clear  ? CAIRO_OPERATOR_CLEAR
                          : mode == BlendMode::copy ? CAIRO_OPERATOR_SOURCE
                                                    : CAIRO_OPERATOR_OVER;
    cairo_set_operator(impl_->cr, op);
}

void Context::setInterpolation(Interpolation quality) { impl_->state.interpolation = quality; }

void Context::setShadow(const Shadow& shadow) { impl_->state.shadow = shadow; }
void Context::clearShadow() { impl_->state.shadow.reset(); }

void Context::beginTransparencyLayer(double alpha) {
    impl_->saved.push_back(impl_->state);
    impl_->layers.push_back({std::clamp(alpha, 0.0, 1.0), impl_->saved.size() - 1});
    cairo_push_group(impl_->cr);
    impl_->state.alpha = 1;
    impl_->state.shadow.reset();
}

void Context::endTransparencyLayer() {
    if (impl_->layers.empty()) return;
    Impl::Layer layer = impl_->layers.back();
    // States saved inside the layer and never restored end with it.
    while (impl_->saved.size() > layer.depth + 1) {
        cairo_restore(impl_->cr);
        impl_->saved.pop_back();
    }
    cairo_pattern_t* group = cairo_pop_group(impl_->cr);
    impl_->state = impl_->saved.back();
    impl_->saved.pop_back();
    impl_->layers.pop_back();
    double x0, y0, x1, y1;
    cairo_clip_extents(impl_->cr, &x0, &y0, &x1, &y1);
    Rect extents(x0, y0, x1 - x0, y1 - y0);
    impl_->draw([extents] { return extents; }, [group, layer](cairo_t* c, double a) {
        cairo_set_source(c, group);
        cairo_paint_with_alpha(c, a * layer.alpha);
    });
    cairo_pattern_destroy(group);
}

void Context::setLineWidth(double width) { cairo_set_line_width(impl_->cr, std::max(width, 0.0)); }

void Context::setLineCap(LineCap cap) {
    cairo_set_line_cap(impl_->cr, cap == LineCap::round    ? CAIRO_LINE_CAP_ROUND
                                  : cap == LineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                           : CAIRO_LINE_CAP_BUTT);
}

void Context::setLineJoin(LineJoin join) {
    cairo_set_line_join(impl_->cr, join == LineJoin::round   ? CAIRO_LINE_JOIN_ROUND
                                   : join == LineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                             : CAIRO_LINE_JOIN_MITER);
}

void Context::setLineDash(const std::vector<double>& dashes, double phase) {
    bool usable = !dashes.empty() && std::all_of(dashes.begin(), dashes.end(), [](double d) { return d >= 0; }) &&
                  std::any_of(dashes.begin(), dashes.end(), [](double d) { return d > 0; });
    if (!usable)
        cairo_set_dash(impl_->cr, nullptr, 0, 0);
    else
        cairo_set_dash(impl_->cr, dashes.data(), static_cast<int>(dashes.size()), phase);
}

void Context::fill(const Path& path, Color color, FillRule rule) {
    if (path.isEmpty()) return;
    impl_->draw([&] { return impl_->fillExtents(path); }, [&](cairo_t* c, double a) {
        appendPath(c, path);
        cairo_set_fill_rule(c, cairoRule(rule));
        setColor(c, color, a);
        cairo_fill(c);
    });
}

void Context::fillRect(const Rect& r, Color color) { fill(Path::rect(r), color); }
void Context::fillRoundedRect(const Rect& r, double radius, Color color) { fill(Path::roundedRect(r, radius), color); }
void Context::fillEllipse(const Rect& r, Color color) { fill(Path::ellipse(r), color); }

void Context::stroke(const Path& path, Color color) {
    if (path.isEmpty()) return;
    impl_->draw([&] { return impl_->strokeExtents(path); }, [&](cairo_t* c, double a) {
        appendPath(c, path);
        setColor(c, color, a);
        cairo_stroke(c);
    });
}

void Context::strokeLine(Point from, Point to, Color color) {
    Path p;
    p.moveTo(from);
    p.lineTo(to);
    stroke(p, color);
}

void Context::clearRect(const Rect& r) {
    if (impl_->state.degenerate) return;
    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr, r.minX(), r.minY(), std::abs(r.width()), std::abs(r.height()));
    cairo_fill(cr);
    cairo_restore(cr);
}

namespace {

void addStops(cairo_pattern_t* pattern, const Gradient& stops, double alpha) {
    for (const GradientStop& s : stops)
        cairo_pattern_add_color_stop_rgba(pattern, std::clamp(s.location, 0.0, 1.0), s.color.red, s.color.green,
                                          s.color.blue, s.color.alpha * alpha);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
}

}  // namespace

void Context::fillLinearGradient(const Path& path, const Gradient& stops, Point start, Point end, FillRule rule) {
    if (path.isEmpty() || stops.empty()) return;
    impl_->draw([&] { return impl_->fillExtents(path); }, [&](cairo_t* c, double a) {
        cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
        addStops(pattern, stops, a);
        appendPath(c, path);
        cairo_set_fill_rule(c, cairoRule(rule));
        cairo_set_source(c, pattern);
        cairo_fill(c);
        cairo_pattern_destroy(pattern);
    });
}

void Context::fillLinearGradient(const Rect& rect, const Gradient& stops, double angleDegrees) {
    double radians = angleDegrees * std::numbers::pi / 180;
    double dx = std::cos(radians), dy = std::sin(radians);
    // Half the extent of the rectangle along the gradient's direction, so the stops span it corner to corner.
    double half = (std::abs(rect.width() * dx) + std::abs(rect.height() * dy)) / 2;
    Point center{rect.midX(), rect.midY()};
    fillLinearGradient(Path::rect(rect), stops, {center.x - dx * half, center.y - dy * half},
                       {center.x + dx * half, center.y + dy * half});
}

void Context::fillRadialGradient(const Path& path, const Gradient& stops, Point startCenter, double startRadius,
                                 Point endCenter, double endRadius, FillRule rule) {
    if (path.isEmpty() || stops.empty()) return;
    impl_->draw([&] { return impl_->fillExtents(path); }, [&](cairo_t* c, double a) {
        cairo_pattern_t* pattern = cairo_pattern_create_radial(startCenter.x, startCenter.y, std::max(startRadius, 0.0),
                                                               endCenter.x, endCenter.y, std::max(endRadius, 0.0));
        addStops(pattern, stops, a);
        appendPath(c, path);
        cairo_set_fill_rule(c, cairoRule(rule));
        cairo_set_source(c, pattern);
        cairo_fill(c);
        cairo_pattern_destroy(pattern);
    });
}

void Context::clip(const Path& path, FillRule rule) {
    if (impl_->state.degenerate) return;
    appendPath(impl_->cr, path);
    cairo_set_fill_rule(impl_->cr, cairoRule(rule));
    cairo_clip(impl_->cr);
    impl_->state.curvedClip = true;
    if (impl_->state.convexClip && !path.isConvex()) impl_->state.convexClip = false;
}

void Context::clipToRect(const Rect& r) {
    if (impl_->state.degenerate) return;
    appendPath(impl_->cr, Path::rect(r));
    cairo_set_fill_rule(impl_->cr, CAIRO_FILL_RULE_WINDING);
    cairo_clip(impl_->cr);
}

Rect Context::clipBounds() const {
    double x0, y0, x1, y1;
    cairo_clip_extents(impl_->cr, &x0, &y0, &x1, &y1);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

void Context::drawImage(const Image& image, const Rect& dest, double alpha) {
    impl_->paintPicture(image.impl().surface, Rect(0, 0, image.pixelWidth(), image.pixelHeight()), dest,
                        std::clamp(alpha, 0.0, 1.0), std::nullopt);
}

void Context::drawImage(const Image& image, const Rect& source, const Rect& dest, double alpha) {
    double s = image.scale();
    Rect pixels(source.minX() * s, source.minY() * s, std::abs(source.width()) * s, std::abs(source.height()) * s);
    impl_->paintPicture(image.impl().surface, pixels, dest, std::clamp(alpha, 0.0, 1.0), std::nullopt);
}

void Context::drawClearEdgedImage(const Image& image, const Rect& dest, double alpha) {
    impl_->paintPicture(image.impl().surface, Rect(0, 0, image.pixelWidth(), image.pixelHeight()), dest,
                        std::clamp(alpha, 0.0, 1.0), std::nullopt, true);
}

// The same unclipped paint as a clear-edged picture's; here the whole device pixels are why it matches drawImage.
void Context::drawCrispImage(const Image& image, const Rect& dest, double alpha) {
    drawClearEdgedImage(image, dest, alpha);
}

void Context::fillImageMask(const Image& mask, const Rect& dest, Color color) {
    impl_->paintPicture(mask.impl().surface, Rect(0, 0, mask.pixelWidth(), mask.pixelHeight()), dest, 1, color);
}

namespace {

// Pixels per user unit along the current transform, for rendering vector pictures sharp.
double pixelsPerUnit(cairo_t* cr, double deviceScale) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double det = std::abs(m.xx * m.yy - m.xy * m.yx);
    return deviceScale * (det > 0 ? std::sqrt(det) : 1);
}

}  // namespace

void Context::drawTemplateIcon(const SvgIcon& icon, const Rect& dest, Color tint) {
    if (dest.isEmpty()) return;
    auto mask = icon.templateImage(Size{std::abs(dest.width()), std::abs(dest.height())},
                                   pixelsPerUnit(impl_->cr, impl_->scale), Color::black());
    if (mask) fillImageMask(*mask, dest, tint);
}

void Context::drawSvg(const SvgIcon& icon, const Rect& dest) {
    if (dest.isEmpty()) return;
    auto picture = icon.image(Size{std::abs(dest.width()), std::abs(dest.height())},
                              pixelsPerUnit(impl_->cr, impl_->scale));
    if (picture) drawImage(*picture, dest);
}

void Context::drawText(std::string_view text, const Font& font, Color color, Point origin) {
    if (text.empty()) return;
    PangoLayout* layout = singleLineLayout(text, font);
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    double height = static_cast<double>(logical.height) / PANGO_SCALE;
    double top = impl_->topOf(origin.y, height);
    // The ink can reach beyond the line box (accents, italics): shadows take the union.
    double x0 = std::min(logical.x, ink.x) / double(PANGO_SCALE);
    double x1 = std::max(logical.x + logical.width, ink.x + ink.width) / double(PANGO_SCALE);
    double up = std::min(logical.y, ink.y) / double(PANGO_SCALE);
    double down = std::max(logical.y + logical.height, ink.y + ink.height) / double(PANGO_SCALE);
    Rect extents = impl_->state.flipped ? Rect(origin.x + x0, top + up, x1 - x0, down - up)
                                        : Rect(origin.x + x0, top - down, x1 - x0, down - up);
    impl_->showLayout(layout, color, origin.x, top, extents);
}

void Context::drawTextAtBaseline(std::string_view text, const Font& font, Color color, Point baseline) {
    TextMetrics m = measureText(text, font);
    double y = impl_->state.flipped ? baseline.y - m.ascent : baseline.y - m.descent;
    drawText(text, font, color, {baseline.x, y});
}

void Context::drawTextCentered(std::string_view text, const Font& font, Color color, const Rect& rect) {
    TextMetrics m = measureText(text, font);
    drawText(text, font, color, {rect.midX() - m.width / 2, rect.midY() - m.height / 2});
}

void Context::drawTextTruncated(std::string_view text, const Font& font, Color color, Point origin,
                                double maxWidth) {
    if (text.empty() || maxWidth <= 0) return;
    PangoLayout* layout = truncatedLayout(text, font, maxWidth);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double height = static_cast<double>(logical.height) / PANGO_SCALE;
    double top = impl_->topOf(origin.y, height);
    Rect extents(origin.x, origin.y, maxWidth, height);
    impl_->showLayout(layout, color, origin.x, top, extents);
}

void Context::drawWrappedText(std::string_view text, const Font& font, Color color, const Rect& rect,
                              TextAlignment alignment, double lineSpacing) {
    if (text.empty() || rect.width() <= 0) return;
    LayoutPtr layout = makeLayout(text, font);
    pango_layout_set_width(layout.get(), static_cast<int>(rect.width() * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_spacing(layout.get(), static_cast<int>(lineSpacing * PANGO_SCALE));
    pango_layout_set_alignment(layout.get(), alignment == TextAlignment::center  ? PANGO_ALIGN_CENTER
                                             : alignment == TextAlignment::right ? PANGO_ALIGN_RIGHT
                                                                                 : PANGO_ALIGN_LEFT);
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    double height = static_cast<double>(logical.height) / PANGO_SCALE;
    double top = impl_->state.flipped ? rect.minY() : rect.maxY();
    Rect extents = impl_->state.flipped ? Rect(rect.minX(), top, rect.width(), height)
                                        : Rect(rect.minX(), top - height, rect.width(), height);
    impl_->showLayout(layout.get(), color, rect.minX(), top, extents);
}

namespace {

// The pixel grid drawing lands on: the group being drawn when there is one, which cairo lines up with the
// surface below it through its device offset.
struct DeviceGrid {
    double scale = 1, offsetX = 0, offsetY = 0;
};

std::optional<DeviceGrid> deviceGrid(cairo_t* cr) {
    cairo_surface_t* target = cairo_get_group_target(cr);
    DeviceGrid grid;
    double sy = 1;
    cairo_surface_get_device_scale(target, &grid.scale, &sy);
    if (grid.scale != sy || !(grid.scale > 0)) return std::nullopt;
    cairo_surface_get_device_offset(target, &grid.offsetX, &grid.offsetY);
    return grid;
}

std::optional<int> wholePixel(double v) {
    const double r = std::round(v);
    if (!(std::abs(v - r) < 1e-6) || std::abs(r) > 1e6) return std::nullopt;
    return static_cast<int>(r);
}

}  // namespace

bool plainCompositing(const Context& context) {
    const Context::Impl& impl = const_cast<Context&>(context).impl();
    return !(impl.state.shadow && impl.state.shadow->color.alpha > 0) && cairo_get_operator(impl.cr) == CAIRO_OPERATOR_OVER;
}

std::optional<DevicePlacement> copyablePlacement(const Context& context, const Rect& area) {
    // Large copies cost more than they save, and a picture of a whole screen is not kept.
    constexpr int maxPixels = 1024 * 1024;
    const Context::Impl& impl = const_cast<Context&>(context).impl();
    const auto& state = impl.state;
    if (state.degenerate || state.alpha != 1 || (state.shadow && state.shadow->color.alpha > 0)) return std::nullopt;
    cairo_t* cr = impl.cr;
    if (cairo_get_operator(cr) != CAIRO_OPERATOR_OVER) return std::nullopt;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0 || std::abs(m.xx) != 1 || std::abs(m.yy) != 1) return std::nullopt;
    const auto grid = deviceGrid(cr);
    if (!grid || area.isEmpty()) return std::nullopt;
    double x0 = area.minX(), y0 = area.minY(), x1 = area.maxX(), y1 = area.maxY();
    cairo_matrix_transform_point(&m, &x0, &y0);
    cairo_matrix_transform_point(&m, &x1, &y1);
    const auto left = wholePixel(std::min(x0, x1) * grid->scale + grid->offsetX);
    const auto top = wholePixel(std::min(y0, y1) * grid->scale + grid->offsetY);
    const auto right = wholePixel(std::max(x0, x1) * grid->scale + grid->offsetX);
    const auto bottom = wholePixel(std::max(y0, y1) * grid->scale + grid->offsetY);
    if (!left || !top || !right || !bottom) return std::nullopt;
    const int width = *right - *left, height = *bottom - *top;
    if (width <= 0 || height <= 0 || static_cast<long>(width) * height > maxPixels) return std::nullopt;
    return DevicePlacement{*left, *top, width, height, grid->scale};
}

Context contextForCopy(const Context& context, cairo_surface_t* pixels, const DevicePlacement& placement) {
    const Context::Impl& from = const_cast<Context&>(context).impl();
    cairo_t* cr = cairo_create(pixels);
    Context copy = contextForCairo(cr, from.size);
    cairo_destroy(cr);
    Context::Impl& to = copy.impl();
    const DeviceGrid grid = deviceGrid(from.cr).value_or(DeviceGrid{placement.scale, 0, 0});
    const double dx = (grid.offsetX - placement.x) / grid.scale, dy = (grid.offsetY - placement.y) / grid.scale;
    cairo_matrix_t m;
    cairo_get_matrix(from.cr, &m);
    m.x0 += dx;
    m.y0 += dy;
    cairo_set_matrix(to.cr, &m);
    to.base = from.base;
    to.base.x0 += dx;
    to.base.y0 += dy;
    to.scale = from.scale;
    to.state = from.state;
    to.state.convexClip = true;
    to.state.curvedClip = false;
    cairo_set_line_width(to.cr, cairo_get_line_width(from.cr));
    cairo_set_line_cap(to.cr, cairo_get_line_cap(from.cr));
    cairo_set_line_join(to.cr, cairo_get_line_join(from.cr));
    cairo_set_miter_limit(to.cr, cairo_get_miter_limit(from.cr));
    if (const int dashCount = cairo_get_dash_count(from.cr); dashCount > 0) {
        std::vector<double> dashes(static_cast<std::size_t>(dashCount));
        double phase = 0;
        cairo_get_dash(from.cr, dashes.data(), &phase);
        cairo_set_dash(to.cr, dashes.data(), dashCount, phase);
    }
    return copy;
}

namespace {

// Whether the box (identity user space) lies inside a convex clip: its corners do. Cairo counts the right and
// bottom edges of the clip's pixel extents as outside, so the corners are tested a 1/1024 pixel in, which the
// clip's 1/256 pixel grid rounds back onto the corners themselves.
bool boxInsideClip(cairo_t* cr, double x, double y, double w, double h, double scale) {
    const double in = 1.0 / (1024 * scale);
    return cairo_in_clip(cr, x + in, y + in) && cairo_in_clip(cr, x + w - in, y + in) &&
           cairo_in_clip(cr, x + in, y + h - in) && cairo_in_clip(cr, x + w - in, y + h - in);
}

}  // namespace

void paintCopy(Context& context, cairo_surface_t* pixels, const DevicePlacement& placement, double alpha) {
    cairo_t* cr = context.impl().cr;
    const DeviceGrid grid = deviceGrid(cr).value_or(DeviceGrid{placement.scale, 0, 0});
    const double x = (placement.x - grid.offsetX) / grid.scale, y = (placement.y - grid.offsetY) / grid.scale;
    const double w = placement.width / grid.scale, h = placement.height / grid.scale;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    // A clip that holds the whole copy changes none of its pixels, but a rounded one costs a mask: it goes.
    const auto& state = context.impl().state;
    if (state.curvedClip && state.convexClip && boxInsideClip(cr, x, y, w, h, grid.scale)) cairo_reset_clip(cr);
    cairo_set_source_surface(cr, pictureSourceFor(cr, pixels), x, y);
    cairo_pattern_t* source = cairo_get_source(cr);
    // Points to the pixels, as a device scale on the pixels would map them.
    cairo_matrix_t toPixels;
    cairo_matrix_init_scale(&toPixels, placement.scale, placement.scale);
    cairo_matrix_translate(&toPixels, -x, -y);
    cairo_pattern_set_matrix(source, &toPixels);
    cairo_pattern_set_filter(source, CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, x, y, w, h);
    if (alpha >= 1) {
        cairo_fill(cr);
    } else {
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, std::max(alpha, 0.0));
    }
    cairo_restore(cr);
}

cairo_surface_t* cairoSurface(const Image& image) { return image.impl().surface; }

}  // namespace lumetto::gfx
