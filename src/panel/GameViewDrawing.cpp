// The host view's own drawing: the notch silhouette and the game screens, each faded with the screen
// cross-fade. The header is the chrome's.
#include <algorithm>
#include <cmath>

#include "panel/GameView.h"
#include "platform/gfx/Context.h"

namespace lumetto {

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

double GameView::screenAlpha(Screen screen) const {
    if (screen == screen_) return transitionInAlpha(transition_);
    if (previousScreen_ && screen == *previousScreen_) return transitionOutAlpha(transition_);
    return 0;
}

namespace {

// The outline of the last size drawn, kept: it changes only while the panel resizes. Main thread only.
const gfx::Path& keptSilhouette(double W, double H, double nh) {
    static double keptW = -1, keptH = -1, keptNh = -1;
    static gfx::Path path;
    if (W != keptW || H != keptH || nh != keptNh) {
        path = GameView::silhouette(W, H, nh);
        keptW = W, keptH = H, keptNh = nh;
    }
    return path;
}

}  // namespace

void GameView::displayContent(gfx::Context& context, const Rect& dirty) {
    const auto& views = subviews();
    const auto overlay = celebration_ && celebration_->isActive()
                             ? std::find(views.begin(), views.end(), celebration_.get())
                             : views.end();
    if (overlay == views.end()) {
        // The panel's picture goes with the celebration.
        if (underConfetti_.size() > 0) underConfetti_.clear();
        View::displayContent(context, dirty);
        return;
    }
    UnderConfettiKey key{ownContentRevision(), {}};
    for (auto view = views.begin(); view != overlay; ++view) key.second.emplace_back(*view, (*view)->contentRevision());
    // The picture holds all of the panel under the overlay, whatever part of it this frame repaints; it is
    // copied onto the cleared panel as draw paints onto it.
    const Rect b = bounds();
    context.clearRect(b);
    underConfetti_.draw(context, b, key, [&](gfx::Context& c) {
        draw(c, b);
        for (auto view = views.begin(); view != overlay; ++view) (*view)->displayInSuperviewCoordinates(c, b);
    });
    // The confetti and what lies above it draw through the outline, as draw leaves it when painted here.
    if (underConfetti_.lastDrawCopied()) context.clip(keptSilhouette(b.width(), b.height(), notchHeight_));
    for (auto view = overlay; view != views.end(); ++view) (*view)->displayInSuperviewCoordinates(context, dirty);
}

void GameView::draw(gfx::Context& context, const Rect&) {
    const double W = bounds().width(), H = bounds().height();
    context.clearRect(bounds());
    const gfx::Path& outline = keptSilhouette(W, H, notchHeight_);
    // Kept as a picture: filling the outline costs cairo its curved corners on every frame.
    silhouettePicture_.draw(context, bounds(), {W, H, notchHeight_},
                            [&](gfx::Context& c) { c.fill(outline, gfx::Color::black()); });
    context.clip(outline);
    drawDangerGlow(context);
    drawOnboardingAccent(context);

    for (const auto& entry : roster_.entries()) {
        auto screen = screenOfGame(entry.row->game);
        // Only the shown screen and the one fading out have a picture.
        if (!screen || screenAlpha(*screen) <= 0) continue;
        const GameSession& session = *entry.session;
        const Size preferred = session.preferredSize();
        drawLayer(context, *screen, preferred.height + entry.row->topMargin, entry.row->revealHeight,
                  [&](gfx::Context& c) { session.draw(c, Size{W, preferred.height}); });
    }
}

// A warning or a celebration: the shown game's glow, stroked outside the silhouette so that only its blurred
// shadow lights the panel's inner edges.
void GameView::drawDangerGlow(gfx::Context& context) {
    auto* shown = currentSession();
    if (!shown) return;
    auto glow = shown->dangerGlow();
    if (!glow) return;
    const double strength = glow->strength * screenAlpha(screen_);
    if (!(strength > 0)) return;
    const double W = bounds().width(), H = bounds().height();
    const gfx::Color color = glow->color.withAlpha(std::min(strength, 1.0));
    gfx::SavedState saved(context);
    context.setShadow(gfx::Shadow{{0, 0}, 32, color});
    context.setLineWidth(24);
    context.stroke(gfx::Path::roundedRect(Rect(-12, -12, W + 24, H + 132), std::min(notchHeight_ / 2, 18.0) + 12),
                   color);
}

void GameView::drawOnboardingAccent(gfx::Context& context) {
    const double alpha = screenAlpha(Screen::onboarding);
    if (!focused_ || !(alpha > 0) || !onboardingView_) return;
    constexpr double diameter = 5, spacing = 10;
    constexpr gfx::Color reached = gfx::Color::fromRgb255(224, 85, 39);
    const auto current = std::find(onboardingFlow.begin(), onboardingFlow.end(), onboardingView_->stage());
    const double W = bounds().width(), cy = bounds().height() - notchHeight_ / 2;
    const auto count = static_cast<double>(onboardingFlow.size());
    gfx::SavedState saved(context);
    context.setGlobalAlpha(alpha);
    for (auto stage = onboardingFlow.begin(); stage != onboardingFlow.end(); ++stage) {
        const double cx = W - 12.5 - spacing * (count - 1 - static_cast<double>(stage - onboardingFlow.begin()));
        const Rect dot(cx - diameter / 2, cy - diameter / 2, diameter, diameter);
        context.fillEllipse(dot, stage <= current ? reached : gfx::Color::white(0.3));
    }
}

void GameView::drawLayer(gfx::Context& context, Screen screen, double contentHeight, double revealHeight,
                         const std::function<void(gfx::Context&)>& body) {
    double alpha = screenAlpha(screen);
    const double W = bounds().width(), H = bounds().height();
    const double visible = std::max(H - notchHeight_, 0.0);
    if (visible <= 0 || alpha <= 0) return;
    gfx::SavedState saved(context);
    context.clipToRect(Rect(0, 0, W, visible));
    const double h = revealHeight > 0 ? revealHeight : contentHeight;
    const double scale = h > 0 ? std::min(std::max(visible / h, 0.0), 1.0) : 1.0;
    alpha *= scale;
    context.setGlobalAlpha(alpha);
    context.translate(0, visible - contentHeight);
    if (alpha < 1) {
        context.beginTransparencyLayer();
        body(context);
        context.endTransparencyLayer();
    } else {
        body(context);
    }
}

}  // namespace lumetto
