#include "games/arcade/pong/PongSession.h"

#include <algorithm>

#include "games/arcade/pong/PongDrawing.h"

namespace lumetto {

namespace {

// The court's bottom edge lies 6 points above the bottom of the game area.
double courtY(Point point) { return point.y - 6; }

}  // namespace

PongSession::PongSession(std::uint64_t seed) : CourtSession(seed, heldkeys::down, heldkeys::up) {}

void PongSession::mouseDown(Point point, Size size) {
    if (clickSteers(point, size)) game_.pointerTarget = courtY(point);
}

void PongSession::mouseMoved(Point point, Size) {
    if (game_.state == GameState::running) game_.pointerTarget = courtY(point);
}

void PongSession::tick(double dt, bool) {
    game_.court = Size{layoutWidth_, courtHeight};
    advance(dt);
    buddyY_ += std::min(18 * dt, 1.0) * (game_.playerY - buddyY_);
}

void PongSession::draw(gfx::Context& context, Size size) const {
    drawPong(context, game_, PongScene{size.width, notchHeight_, buddyY_}, appearance);
}

std::optional<DangerGlow> PongSession::dangerGlow() const {
    if (auto lastLife = CourtSession::dangerGlow()) return lastLife;
    if (!game_.showsRallyBanner()) return std::nullopt;
    const double fadeIn = std::min(game_.longRallyAge.value_or(0) / 0.3, 1.0);
    return DangerGlow{gfx::Color::rgb(0.9, 0.69, 0.28), (0.55 + 0.0625 * pulse(1.4)) * fadeIn};
}

std::string PongSession::accessibilitySummary() const {
    return "Pong, score " + std::to_string(game_.score) + ", lives " + std::to_string(game_.lives);
}

}  // namespace lumetto
