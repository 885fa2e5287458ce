#include "games/arcade/breakout/BreakoutSession.h"

#include "games/arcade/breakout/BreakoutDrawing.h"

namespace lumetto {

BreakoutSession::BreakoutSession(std::uint64_t seed) : CourtSession(seed, heldkeys::left, heldkeys::right) {}

void BreakoutSession::mouseDown(Point point, Size size) {
    if (clickSteers(point, size)) game_.pointerTarget = courtX(point, size);
}

void BreakoutSession::mouseMoved(Point point, Size size) {
    if (game_.state == GameState::running) game_.pointerTarget = courtX(point, size);
}

void BreakoutSession::tick(double dt, bool) {
    game_.court = Size{layoutWidth_, courtHeight};
    advance(dt);
}

void BreakoutSession::draw(gfx::Context& context, Size size) const {
    drawBreakout(context, game_, size.width, appearance.bodyColor);
}

std::string BreakoutSession::accessibilitySummary() const {
    return "Breakout, score " + std::to_string(game_.score) + ", lives " + std::to_string(game_.lives);
}

}  // namespace lumetto
