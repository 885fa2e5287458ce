/*
 * Paints one pong frame from the model and a few host values, without changing the model. drawPong
 * moves the origin to the court's bottom-left corner, and what follows is placed in court
 * coordinates with y up: net, hearts, paddles, ball, serve hint, buddy and at last a banner over
 * them. The hearts can come from a kept picture, which is redrawn when its key changes.
 */
#include "games/arcade/pong/PongDrawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>

#include "games/arcade/ArcadeConventions.h"
#include "games/arcade/BuddyShape.h"
#include "games/arcade/PhaseBanner.h"

namespace lumetto {

namespace {

constexpr std::array<std::string_view, 4> heartRows = {".X.X.", "XXXXX", ".XXX.", "..X.."};

const gfx::Color spentHeart = gfx::Color::white(0.22);
const gfx::Color rallyGold = gfx::Color::rgb(0.9, 0.69, 0.28);

// Pulses three times a second between 0.55 and 1 while the ball waits for its serve.
double waitingBallOpacity(double serveTimer, double time) {
    // Written as a negation so that a NaN timer also gives the steady, fully opaque ball.
    if (!(serveTimer > 0)) return 1;
    return 0.55 + 0.45 * (0.5 + 0.5 * std::sin(2 * std::numbers::pi * 3 * time));
}

void drawServeHint(gfx::Context& context, const PongGame& game, double alpha) {
    const Rect ball = game.ballRect();
    const double d = game.serveDirection;
    // The chevron's tip lies 9 points beyond the ball's edge and its arms start 3 points nearer
    // the ball. This relies on serveDirection being +1 or -1, since it also scales the arm length.
    const double tip = d > 0 ? ball.maxX() + 9 : ball.minX() - 9;
    const double back = tip - 3 * d;
    gfx::Path chevron;
    chevron.moveTo(Point{back, ball.midY() + 3});
    chevron.lineTo(Point{tip, ball.midY()});
    chevron.lineTo(Point{back, ball.midY() - 3});
    gfx::SavedState state(context);
    context.setLineWidth(1.5);
    context.setLineCap(gfx::LineCap::round);
    context.setLineJoin(gfx::LineJoin::round);
    context.stroke(chevron, gfx::Color::white(0.75, alpha));
}

void drawBuddy(gfx::Context& context, const PongGame& game, const PongScene& scene, const RunnerAppearance& look) {
    const double W = game.court.width, H = game.court.height;
    const double s = game.buddy.squash;
    const double lift = game.buddy.lift(6);
    // Keeps the 14-point body inside the court: at height 96 its centre stays within 7 and 89
    // before the lift. A NaN buddyY fails the comparison and lands on 7.
    double y = scene.buddyY >= 7 ? std::min(scene.buddyY, H - 7) : std::min(7.0, H - 7);
    y += lift;
    // Squash trades height for width: 0.3 gives a body of 18.2 by 9.8. At 1 or -1 one side becomes
    // zero, and the check below then skips the body.
    const double bw = (1 + s) * 14, bh = (1 - s) * 14;
    const double cx = pongBuddyCentreX(scene, W);
    const Rect body(cx - bw / 2, y - bh / 2, bw, bh);
    if (bw > 0 && bh > 0 && std::isfinite(bw) && std::isfinite(bh) && std::isfinite(y))
        fillShadedPath(context, buddyBodyPath(body), look.bodyColor, body, look.highlight, look.shade);
    const double e = game.buddy.eyesShut() ? 1 : 4.06;
    const double gx = (game.ballCenter.x - body.midX()) / W;
    const double gy = (game.ballCenter.y - body.midY()) / (H / 2);
    // The eyes follow the ball to the right, never to the left.
    const double shiftX = gx >= 0 ? 14 * 0.07 * std::min(gx, 1.0) : 0;
    // The vertical look is limited to 0.7 points either way, reached when the ball is half a court
    // height from the body's centre.
    const double shiftY = gy >= -1 ? 0.7 * std::min(gy, 1.0) : -0.7;
    const double eyeY = body.minY() + 0.54 * bh + shiftY;
    for (double at : {0.36, 0.67}) {
        context.fill(gfx::Path::roundedRect(Rect(body.minX() + at * bw - 1.12 + shiftX, eyeY - e / 2, 2.24, e), 1.12),
                     look.eyeColor);
    }
}

}  // namespace

void drawLifeHeart(gfx::Context& context, gfx::Color color, double x, double y, double p) {
    for (std::size_t k = 0; k < heartRows.size(); ++k) {
        for (std::size_t c = 0; c < heartRows[k].size(); ++c) {
            if (heartRows[k][c] != 'X') continue;
            // Row 0 is the top one, so with y up row k has its lower edge k + 1 pixels below y.
            context.fillRect(Rect(x + p * static_cast<double>(c), y - p * static_cast<double>(k + 1), p, p), color);
        }
    }
}

void drawLifeHearts(gfx::Context& context, Size court, std::int64_t lives, gfx::Color lit) {
    // Hearts are 10 points wide and start 16 apart, so the row spans 2 * 16 + 10 = 42 points, the
    // width centred here.
    for (int i = 1; i <= 3; ++i)
        drawLifeHeart(context, lives >= i ? lit : spentHeart, (court.width - 42) / 2 + 16 * (i - 1),
                      court.height + 11, 2);
}

double pongBuddyCentreX(const PongScene& scene, double courtWidth) {
    const double nh = scene.notchHeight;
    // A notch of 32 gives an icon 20 high and, rounded to half points, 20 wide; its centre is at 6
    // + 2 + 10 = 18. The last term turns view coordinates into court ones.
    const double ih = std::min(nh - 12, 20.0);
    const double iw = std::round(2 * ih * 1054 / 1063) / 2;
    return (nh - ih) / 2 + 2 + iw / 2 - (scene.viewWidth - courtWidth) / 2;
}

void drawPong(gfx::Context& context, const PongGame& game, const PongScene& scene, const RunnerAppearance& look,
              PongPictures* pictures) {
    gfx::SavedState outer(context);
    const double W = game.court.width, H = game.court.height;
    // The 6 points below the court must match courtY in the session, or the pointer and the paddle
    // drift apart.
    context.translate((scene.viewWidth - W) / 2, 6);

    {
        // The inner scope ends the dash pattern before the shapes below are drawn.
        gfx::SavedState dashed(context);
        context.setLineWidth(1);
        context.setLineDash({3, 3}, 0);
        context.strokeLine(Point{W / 2, 2}, Point{W / 2, H - 2}, gfx::Color::white(0.22));
    }
    if (pictures) {
        // The hearts, with a point to spare.
        const double x0 = std::floor((W - 42) / 2) - 1, x1 = std::ceil((W + 42) / 2) + 1;
        // The hearts reach from H + 3 to H + 11, so this box must grow with them or the kept
        // picture cuts them off. Whatever drawLifeHearts reads belongs in the key, or a stale
        // picture stays up.
        pictures->hearts.draw(context, Rect(x0, std::floor(H + 2), x1 - x0, 10),
                              PongPictures::HeartsKey{game.court, game.lives, look.bodyColor},
                              [&](gfx::Context& c) { drawLifeHearts(c, game.court, game.lives, look.bodyColor); });
    } else {
        drawLifeHearts(context, game.court, game.lives, look.bodyColor);
    }
    context.fill(gfx::Path::roundedRect(game.playerPaddleRect(), 1.5), gfx::Color::white(0.92));
    context.fill(gfx::Path::roundedRect(game.opponentPaddleRect(), 1.5), gfx::Color::white(0.62));
    const double ballAlpha = waitingBallOpacity(game.serveTimer, game.time);
    context.fillEllipse(game.ballRect(), gfx::Color::white(0.92, ballAlpha));
    if (game.showsServeHint()) drawServeHint(context, game, ballAlpha);
    drawBuddy(context, game, scene, look);

    const Point bannerCentre{W * 0.5, H * 0.68};
    // The phase banner goes first and the rally text shows only when it drew nothing, as both use
    // the same spot. showsRallyBanner also guarantees that longRallyAge holds a value here.
    if (!drawPhaseBanner(context, game.phaseBannerAge, game.phase() + 1, bannerCentre) && game.showsRallyBanner())
        drawBannerText(context, "Rally!", rallyGold.withAlpha(std::min(*game.longRallyAge / 0.15, 1.0)), bannerCentre);
}

}  // namespace lumetto
