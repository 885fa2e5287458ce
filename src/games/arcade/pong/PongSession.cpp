/*
 * Connects the pong model to the host. Pointer events write a target into the game, tick sizes the
 * court, advances the game and eases the buddy after the paddle, and then compares a summary of
 * the visible state with the last one to decide whether a frame is needed. draw passes the same
 * state to drawPong.
 */
#include "games/arcade/pong/PongSession.h"

#include <algorithm>
#include <cmath>

namespace lumetto {

namespace {

// The court's bottom edge lies 6 points above the bottom of the game area.
double courtY(Point point) { return point.y - 6; }

}  // namespace

PongSession::PongSession(std::uint64_t seed) : CourtSession(seed, heldkeys::down, heldkeys::up) {}

void PongSession::mouseDown(Point point, Size size) {
    // The target may lie outside the court, since movePlayer clamps it.
    if (clickSteers(point, size)) game_.pointerTarget = courtY(point);
}

void PongSession::mouseMoved(Point point, Size) {
    if (game_.state == GameState::running) game_.pointerTarget = courtY(point);
}

void PongSession::tick(double dt, bool) {
    // Set before advance, so the steps of this tick use the current width for paddles and walls.
    game_.court = Size{layoutWidth_, courtHeight};
    advance(dt);
    // Covers 18 * dt of the remaining distance, 30 percent at a sixtieth of a second. The limit of
    // 1 stops a long frame from overshooting.
    if (arcade::isUsableFrameTime(dt)) buddyY_ += std::min(18 * dt, 1.0) * (game_.playerY - buddyY_);
    // A hundredth of a pixel at scale 2 from the paddle, the buddy stands with it, so the picture can rest.
    if (std::abs(game_.playerY - buddyY_) < 0.005) buddyY_ = game_.playerY;
    // Must come last, after the game and the buddy have moved.
    needsFrame_ = shownPicture_.update(picture());
}

PongSession::Picture PongSession::picture() const {
    const PongGame& g = game_;
    const bool banner = g.phaseBannerAge && *g.phaseBannerAge < arcade::phaseBannerDuration;
    const std::optional<DangerGlow> glow = dangerGlow();
    // The values follow the member order of Picture. Anything new that drawPong reads has to be
    // added in both, or its changes do not trigger a frame.
    return {g.court,
            g.lives,
            appearance,
            notchHeight_,
            g.playerPaddleRect(),
            g.opponentPaddleRect(),
            g.ballRect(),
            g.serveTimer > 0 ? g.time : -1,
            g.showsServeHint(),
            g.serveDirection,
            g.buddy.squash,
            g.buddy.hop.value_or(-1),
            buddyY_,
            g.buddy.eyesShut(),
            banner ? arcade::phaseBannerOpacity(*g.phaseBannerAge) : -1,
            g.phase(),
            g.showsRallyBanner() ? std::min(*g.longRallyAge / 0.15, 1.0) : -1,
            glow ? glow->color : gfx::Color::clear(),
            glow ? glow->strength : -1};
}

double PongSession::restFor() const {
    const PongGame& g = game_;
    // The exact comparison can succeed because tick snaps the buddy onto the paddle.
    if (g.state == GameState::running || buddyY_ != g.playerY) return 0;
    return std::min(g.buddy.restFor(), arcade::phaseBannerRestFor(g.phaseBannerAge));
}

void PongSession::draw(gfx::Context& context, Size size) const {
    drawPong(context, game_, PongScene{size.width, notchHeight_, buddyY_}, appearance, &pictures_);
}

std::optional<DangerGlow> PongSession::dangerGlow() const {
    // The last life's glow takes precedence over the rally's, which fades in over 0.3 seconds.
    if (auto lastLife = CourtSession::dangerGlow()) return lastLife;
    if (!game_.showsRallyBanner()) return std::nullopt;
    const double fadeIn = std::min(game_.longRallyAge.value_or(0) / 0.3, 1.0);
    return DangerGlow{gfx::Color::rgb(0.9, 0.69, 0.28), (0.55 + 0.0625 * pulse(1.4)) * fadeIn};
}

std::string PongSession::accessibilitySummary() const {
    return "Pong, score " + std::to_string(game_.score) + ", lives " + std::to_string(game_.lives);
}

}  // namespace lumetto
