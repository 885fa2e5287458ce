#include "panel/PanelChrome.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "platform/assets/GameAssets.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/ImageSurface.h"
#include "platform/gfx/Text.h"

namespace lumetto {

namespace {

constexpr gfx::Color badgeOrange = gfx::Color::fromRgb255(224, 85, 39);
constexpr double harvestBadgeDuration = 0.22;
// The cabinet icon's art is 32 by 32 pixels (stored eight times enlarged).
constexpr int cabinetArtPixels = 32;

// The largest side within maxSide at which every art pixel covers a whole number of device pixels, or where even
// one per art pixel is too large, a whole number of art pixels per device pixel: pixel art stays crisp.
double pixelArtSide(int artPixels, double maxSide, double scale) {
    const double fit = std::floor(maxSide * scale / artPixels);
    if (fit >= 1) return fit * artPixels / scale;
    return artPixels / std::ceil(artPixels / (maxSide * scale)) / scale;
}

}  // namespace

PanelChrome::PanelChrome() : View(Rect(0, 0, 0, 0)) {
    leaderboardButton.playsPressSound = false;
    for (View* view : std::initializer_list<View*>{&backButton, &settingsButton, &leaderboardButton, &bestBadge})
        addSubview(view);
}

View* PanelChrome::hitTest(Point point) {
    View* hit = View::hitTest(point);
    return hit == this ? nullptr : hit;
}

bool PanelChrome::stepHarvestBadge(int readyCount, bool reduceMotion, double dt) {
    const double target = readyCount > 0 ? 1 : 0;
    // The closed header keeps drawing the last count while its badge fades out.
    if (readyCount > 0) harvestBadgeCount_ = readyCount;
    if (reduceMotion) {
        const bool moved = harvestBadgeProgress_ != target;
        harvestBadgeProgress_ = target;
        return moved;
    }
    if (harvestBadgeProgress_ == target) return false;
    const double stepSize = dt / harvestBadgeDuration;
    harvestBadgeProgress_ = target > harvestBadgeProgress_ ? std::min(target, harvestBadgeProgress_ + stepSize)
                                                           : std::max(target, harvestBadgeProgress_ - stepSize);
    return true;
}

PanelChrome::KeyCapLayout PanelChrome::keyCapLayout(const std::string& text, double stripWidth) {
    constexpr double earWidth = 32, margin = 3, readable = 8;
    const double measured = gfx::measureText(text, gfx::Font::system(10)).width;
    if (measured < 1) return {earWidth, 10};
    // Symbols fit the 32-point cap in the ear at 10 points; Linux's word labels ("Ctrl+Alt+G") would shrink
    // to an unreadable size there, so the cap grows leftwards into the strip under the notch instead, up to
    // the end of the left ear, and only a text too wide even for that shrinks below the readable size.
    const double widest = std::max(stripWidth - 6 - 44, earWidth);
    double fontSize = std::clamp(260 / measured, readable, 10.0);
    if (measured * fontSize / 10 + 2 * margin > widest) fontSize = std::max((widest - 2 * margin) * 10 / measured, 6.0);
    const double width = std::clamp(std::ceil(measured * fontSize / 10) + 2 * margin, earWidth, widest);
    return {width, fontSize};
}

void PanelChrome::draw(gfx::Context& context, const Rect&) {
    const double W = bounds().width(), H = bounds().height();
    const double nh = header.notchHeight, nw = header.notchWidth;
    const double h = std::min(nh - 12, 20.0);
    const double inset = (nh - h) / 2;
    const double cy = H - nh / 2;
    const double w = std::round(2 * h * 1054.0 / 1063.0) / 2;

    const double scale = window() ? window()->scaleFactor() : 2;
    const double side = pixelArtSide(cabinetArtPixels, std::min(w, h), scale);
    if (auto icon = cabinetIconImage(side, side)) {
        const double span = header.contentWidth - (nw + 88);
        const double p = span != 0 ? std::clamp((W - (nw + 88)) / span, 0.0, 1.0) : 0.0;
        const double x0 = 22 - w / 2;
        const double x = x0 + (inset + 2 - x0) * p;
        // On whole device pixels, so that each art pixel lands on whole pixels too.
        auto snap = [scale](double v) { return std::round(v * scale) / scale; };
        context.drawImage(*icon, Rect(snap(x + (w - side) / 2), snap(cy - side / 2), side, side));
    }

    if (header.open) return;
    const Rect ear(W - 38, cy - h / 2, 32, h);
    const KeyCapLayout cap = keyCapLayout(header.keyCapText, W);
    const Rect keyCap(W - 6 - cap.width, ear.minY(), cap.width, h);
    const double radius = std::max(std::min(nh / 2, 18.0) - inset, 0.0);
    const double q = harvestBadgeProgress_;
    const double s = q * q * (3 - 2 * q);
    context.fillRoundedRect(keyCap, radius, gfx::Color::white(0.13, 1 - s));
    context.drawTextCentered(header.keyCapText, gfx::Font::system(cap.fontSize), gfx::Color::white(0.65, 1 - s),
                             keyCap);

    if (s > 0) {
        const double d = std::min(h, 16.0) * (0.9 + 0.1 * s);
        const Rect circle(ear.midX() - d / 2 + 2, ear.midY() - d / 2, d, d);
        context.fillEllipse(circle, badgeOrange.withAlpha(s));
        context.drawTextCentered(std::to_string(harvestBadgeCount_),
                                 gfx::Font::monospacedDigitSystem(10, gfx::FontWeight::semibold),
                                 gfx::Color::white(1, s), circle.offsetBy(0, 0.5));
    }
}

std::shared_ptr<gfx::Image> PanelChrome::cabinetIconImage(double width, double height) {
    const double scale = window() ? window()->scaleFactor() : 2;
    if (cabinetIcon_.image && cabinetIcon_.width == width && cabinetIcon_.height == height &&
        cabinetIcon_.scale == scale) {
        return cabinetIcon_.image;
    }
    if (cabinetArtMissing_) return nullptr;
    const std::shared_ptr<gfx::Image> art = GameAssets::shared().image("Pindrel");
    if (!art) {
        cabinetArtMissing_ = true;
        return nullptr;
    }
    // Rendered once per size and scale so the header costs one image draw a frame.
    gfx::ImageSurface surface(Size{width, height}, scale);
    {
        auto context = surface.context();
        context.setInterpolation(gfx::Interpolation::none);
        context.drawImage(*art, Rect(0, 0, width, height));
    }
    cabinetIcon_ = {surface.toImage(), width, height, scale};
    return cabinetIcon_.image;
}

}  // namespace lumetto
