// The one drawing surface of the program: a thin owner of a cairo context with y pointing up.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/base/Geometry.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Path.h"
#include "platform/gfx/Text.h"
#include "platform/gfx/Transform.h"

namespace lumetto::gfx {

class SvgIcon;

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };
// normal paints over, clear erases to transparent, copy replaces the pixels with the source.
enum class BlendMode { normal, clear, copy };
// none keeps hard pixels (pixel art); high smooths when scaling.
enum class Interpolation { none, low, high };

struct GradientStop {
    double location = 0;  // 0…1 along the gradient
    Color color;
};
using Gradient = std::vector<GradientStop>;

struct Shadow {
    Point offset;          // in points, y up on screen whatever the transform
    double blurRadius = 0; // in points
    Color color = Color::black(1.0 / 3);
};

// Made by the window host for a window's drawing pass or by an `ImageSurface`. Drawing starts with the origin
// at the bottom-left of the area and y growing upwards. save/restore pairs cover every state below (transform,
// clip, colours of lines, alpha, shadow, blend mode, interpolation, flipped).
class Context {
public:
    struct Impl;

    explicit Context(std::unique_ptr<Impl> impl);
    ~Context();
    Context(Context&&) noexcept;
    Context& operator=(Context&&) noexcept;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // The drawing area in points and its pixels per point.
    Size size() const;
    double deviceScale() const;
    // Rounds a length in points to whole device pixels.
    double roundToPixel(double value) const;

    void save();
    // Ignored when nothing is saved.
    void restore();

    void translate(double dx, double dy);
    void scale(double sx, double sy);
    // Counter-clockwise when y points up.
    void rotate(double radians);
    void concat(const Transform& t);
    Transform currentTransform() const;
    // For a flipped view of the given height: the origin moves to the top and y grows downwards; text and
    // images keep drawing upright.
    void flip(double height);
    bool isFlipped() const;

    void setGlobalAlpha(double alpha);
    double globalAlpha() const;
    void setBlendMode(BlendMode mode);
    void setInterpolation(Interpolation quality);

    // Until restore (or clearShadow), every fill, stroke, image and text also casts this shadow.
    void setShadow(const Shadow& shadow);
    void clearShadow();

    // Everything drawn until the matching end is composited as one picture with this alpha (times the global
    // alpha and with the shadow current at begin). The layer starts at alpha 1 with no shadow.
    void beginTransparencyLayer(double alpha = 1);
    void endTransparencyLayer();

    void setLineWidth(double width);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    // Empty dashes means a solid line.
    void setLineDash(const std::vector<double>& dashes, double phase = 0);

    void fill(const Path& path, Color color, FillRule rule = FillRule::nonZero);
    void fillRect(const Rect& r, Color color);
    void fillRoundedRect(const Rect& r, double radius, Color color);
    void fillEllipse(const Rect& r, Color color);
    void stroke(const Path& path, Color color);
    void strokeLine(Point from, Point to, Color color);
    // Erases to transparent whatever the blend mode.
    void clearRect(const Rect& r);

    // Gradients extend their end colours beyond the stops.
    void fillLinearGradient(const Path& path, const Gradient& stops, Point start, Point end,
                            FillRule rule = FillRule::nonZero);
    // The gradient runs through rect at `angleDegrees` (0 = from min-x to max-x, 90 = from min-y to max-y).
    void fillLinearGradient(const Rect& rect, const Gradient& stops, double angleDegrees);
    void fillRadialGradient(const Path& path, const Gradient& stops, Point startCenter, double startRadius,
                            Point endCenter, double endRadius, FillRule rule = FillRule::nonZero);

    // Narrows the clip; save/restore undo it.
    void clip(const Path& path, FillRule rule = FillRule::nonZero);
    void clipToRect(const Rect& r);
    // The clip's bounding box in current coordinates.
    Rect clipBounds() const;

    // The whole image into dest, upright; `alpha` multiplies the global alpha.
    void drawImage(const Image& image, const Rect& dest, double alpha = 1);
    // Part of the image, `source` in the image's points with y down from its top-left, into dest.
    void drawImage(const Image& image, const Rect& source, const Rect& dest, double alpha = 1);
    // The whole image into dest, at any turn, for a picture whose outer two rows and columns of pixels are clear
    // and that is not drawn smaller than its pixels: the same pixels as drawImage, without the clip to dest and
    // the padded edges, which would cost a mask for every turned picture.
    void drawClearEdgedImage(const Image& image, const Rect& dest, double alpha = 1);
    // The whole image into dest, upright, with Interpolation::none and each of its pixels covering whole device
    // pixels: the same pixels as drawImage, without its clip to dest.
    void drawCrispImage(const Image& image, const Rect& dest, double alpha = 1);
    // Fills `color` through the image's alpha, as for template pictures.
    void fillImageMask(const Image& mask, const Rect& dest, Color color);

    // Template icon: the SVG's coverage in `tint`, rendered for dest's size at the device scale.
    void drawTemplateIcon(const SvgIcon& icon, const Rect& dest, Color tint);
    void drawSvg(const SvgIcon& icon, const Rect& dest);

    // One line of text with the line box's lowest-y corner at origin (bottom-left when y is up).
    void drawText(std::string_view text, const Font& font, Color color, Point origin);
    void drawTextAtBaseline(std::string_view text, const Font& font, Color color, Point baseline);
    // The line box centred in rect.
    void drawTextCentered(std::string_view text, const Font& font, Color color, const Rect& rect);
    // Cut with an ellipsis at the end when wider than maxWidth.
    void drawTextTruncated(std::string_view text, const Font& font, Color color, Point origin, double maxWidth);
    // Wrapped at word boundaries into rect's width, from rect's top edge down.
    void drawWrappedText(std::string_view text, const Font& font, Color color, const Rect& rect,
                         TextAlignment alignment = TextAlignment::left, double lineSpacing = 0);

    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// Saves on construction and restores on destruction.
class SavedState {
public:
    explicit SavedState(Context& context) : context_(context) { context_.save(); }
    ~SavedState() { context_.restore(); }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    Context& context_;
};

}  // namespace lumetto::gfx
