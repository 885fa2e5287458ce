// The host view's own drawing: the notch silhouette, the header in the notch band and the game screens, each
// faded with the screen cross-fade.
#include "app/GameAssets.h"
#include "app/GameView.h"
#include "app/OpenShortcut.h"
#include "games/arcade/RunnerDrawing.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/ImageSurface.h"
#include "platform/view/View.h"

#include <cmath>

namespace lumetto {

namespace {

constexpr gfx::Color badgeOrange = gfx::Color::fromRgb255(224, 85, 39);

}  // namespace

// The y axis points up: the square corners sit at the top edge H, where the band meets the screen
// edge, and the rounded ones at y = 0. The radius is half the band height but at most 18, so a
// band of 32 gives 16 and one of 36 or more gives 18.
gfx::Path GameView::silhouette(double W, double H, double nh) {
    const double r = std::min(nh / 2, 18.0);
    gfx::Path path;
    path.moveTo({0, H});
    path.lineTo({W, H});
    path.lineTo({W, r});
    path.arcTo({W, 0}, {W - r, 0}, r);
    path.lineTo({r, 0});
    path.arcTo({0, 0}, {0, r}, r);
    path.close();
    return path;
}

namespace {

double roundHalfAwayFromZero(double v) { return std::round(v); }

}  // namespace

// The current screen is tested first, so it takes the incoming curve even if it is also the
// previous one. Screens that are neither get 0, which makes drawLayer skip them.
double GameView::screenAlpha(Screen screen) const {
    if (screen == screen_) return transitionInAlpha(transition_);
    if (previousScreen_ && screen == *previousScreen_) return transitionOutAlpha(transition_);
    return 0;
}

void GameView::draw(gfx::Context& context, const Rect&) {
    const double W = bounds().width(), H = bounds().height();
    context.clearRect(bounds());
    auto outline = silhouette(W, H, notchHeight_);
    context.fill(outline, gfx::Color::black());
    // The clip stays in force for the header and every layer below, so nothing they draw can spill
    // past the rounded corners.
    context.clip(outline);

    drawHeader(context);

    for (const auto& entry : puzzleSessions_) {
        if (!entry.session) continue;
        PuzzleSession& session = *entry.session;
        const Size preferred = session.preferredSize();
        // The session draws from y = 0 up to its preferred height, so the extra 15 stay empty
        // between its top and the band.
        drawLayer(context, entry.screen, preferred.height + 15, std::nullopt,
                  [&](gfx::Context& c) { session.draw(c, Size{W, preferred.height}); });
    }
    drawLayer(context, Screen::runner, 105, std::nullopt,
              [&](gfx::Context& c) { drawRunnerCourt(c, Rect(0, 0, W, 105), *game_, runnerAppearance_); });
}

// Draws one screen in the area below the band, fading it with the cross-fade and with how far the
// panel is open. At a content height of 105 and 42 visible, scale is 0.4, so a cross-fade alpha of
// 0.5 becomes 0.2.
void GameView::drawLayer(gfx::Context& context, Screen screen, double contentHeight,
                         std::optional<double> referenceHeight, const std::function<void(gfx::Context&)>& body) {
    double alpha = screenAlpha(screen);
    const double W = bounds().width(), H = bounds().height();
    const double visible = std::max(H - notchHeight_, 0.0);
    if (visible <= 0 || alpha <= 0) return;
    gfx::SavedState saved(context);
    context.clipToRect(Rect(0, 0, W, visible));
    const double h = referenceHeight.value_or(contentHeight);
    const double scale = h > 0 ? std::min(std::max(visible / h, 0.0), 1.0) : 1.0;
    alpha *= scale;
    context.setGlobalAlpha(alpha);
    // Pins the content's top to the band's lower edge: 42 visible of 105 shifts it by -63, and the
    // clip hides the lower part until the panel grows.
    context.translate(0, visible - contentHeight);
    // While fading, the body is composited as one group so that overlapping shapes do not show
    // through each other; at full alpha the group is not needed.
    if (alpha < 1) {
        context.beginTransparencyLayer();
        body(context);
        context.endTransparencyLayer();
    } else {
        body(context);
    }
}

void GameView::drawHeader(gfx::Context& context) {
    const double W = bounds().width(), H = bounds().height();
    const double nh = notchHeight_, nw = notchWidth_;
    const double h = std::min(nh - 12, 20.0);
    const double inset = (nh - h) / 2;
    const double cy = H - nh / 2;
    // Rounds the width to half points: a band of 32 gives h = 20, 2 * h * 1054 / 1063 is about
    // 39.66, which rounds to 40 and so gives a width of 20.
    const double w = roundHalfAwayFromZero(2 * h * 1054.0 / 1063.0) / 2;

    if (auto icon = cabinetIconImage(w, h)) {
        const double span = contentWidth() - (nw + 88);
        // p runs from 0 at the width nw + 88 to 1 at the full content width, sliding the icon from
        // being centred on x = 22 to a left edge at inset + 2. The test on span avoids a division
        // by zero.
        const double p = span != 0 ? std::clamp((W - (nw + 88)) / span, 0.0, 1.0) : 0.0;
        const double x0 = 22 - w / 2;
        const double x = x0 + (inset + 2 - x0) * p;
        context.drawImage(*icon, Rect(x, cy - h / 2, w, h));
    }

    if (focused_) return;
    const Rect keyCap(W - 38, cy - h / 2, 32, h);
    const double radius = std::max(std::min(nh / 2, 18.0) - inset, 0.0);
    const double q = harvestBadgeProgress_;
    // Smoothstep easing, so q = 0.25 gives about 0.16. The key cap fades by 1 - s while the badge
    // fades in by s.
    const double s = q * q * (3 - 2 * q);
    context.fillRoundedRect(keyCap, radius, gfx::Color::white(0.13, 1 - s));

    auto shortcut = OpenShortcut::defaultShortcut();
    // Missing or undecodable settings data leaves the default shortcut in place.
    if (auto data = settings_.openShortcutData()) {
        if (auto decoded = OpenShortcut::decode(*data)) shortcut = *decoded;
    }
    const std::string text = shortcut.displayText();
    const double measured = gfx::measureText(text, gfx::Font::system(10)).width;
    // Fits the text into about 26 of the cap's 32 points, within font sizes 6 to 10: a text
    // measuring 32.5 at size 10 is drawn at 8.
    const double fontSize = measured < 1 ? 10 : std::clamp(260 / measured, 6.0, 10.0);
    context.drawTextCentered(text, gfx::Font::system(fontSize), gfx::Color::white(0.65, 1 - s), keyCap);

    if (s > 0) {
        const double d = std::min(h, 16.0) * (0.9 + 0.1 * s);
        const Rect circle(keyCap.midX() - d / 2 + 2, keyCap.midY() - d / 2, d, d);
        context.fillEllipse(circle, badgeOrange.withAlpha(s));
        context.drawTextCentered(std::to_string(harvestBadgeCount_),
                                 gfx::Font::monospacedDigitSystem(10, gfx::FontWeight::semibold),
                                 gfx::Color::white(1, s), circle.offsetBy(0, 0.5));
    }
}

std::shared_ptr<gfx::Image> GameView::cabinetIconImage(double width, double height) {
    const double scale = window() ? window()->scaleFactor() : 2;
    if (cabinetIcon_.image && cabinetIcon_.width == width && cabinetIcon_.height == height &&
        cabinetIcon_.scale == scale) {
        return cabinetIcon_.image;
    }
    // The outer optional records that loading was tried, so a null result is kept and not loaded
    // again on every frame.
    if (!cabinetImage_) {
        cabinetImage_ = GameAssets::shared().image("Pindrel");
    }
    if (!*cabinetImage_) return nullptr;
    // Rendered once per size and scale so the header costs one image draw a frame.
    gfx::ImageSurface surface(Size{width, height}, scale);
    {
        auto context = surface.context();
        context.setInterpolation(gfx::Interpolation::high);
        context.drawImage(**cabinetImage_, Rect(0, 0, width, height));
    }
    cabinetIcon_ = {surface.toImage(), width, height, scale};
    return cabinetIcon_.image;
}

}  // namespace lumetto
