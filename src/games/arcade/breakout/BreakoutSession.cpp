/*
 * Connects the breakout rules to the host: pointer positions become paddle targets, and each tick
 * sizes the court, advances the game and compares a summary of the new picture with the last one
 * to decide whether a frame is needed.
 */
#include "games/arcade/breakout/BreakoutSession.h"

namespace lumetto {

BreakoutSession::BreakoutSession(std::uint64_t seed) : CourtSession(seed, heldkeys::left, heldkeys::right) {}

void BreakoutSession::mouseDown(Point point, Size size) {
    if (clickSteers(point, size)) game_.pointerTarget = courtX(point, size);
}

void BreakoutSession::mouseMoved(Point point, Size size) {
    if (game_.state == GameState::running) game_.pointerTarget = courtX(point, size);
}

void BreakoutSession::tick(double dt, bool) {
    // The court is sized before advancing so that steps and picture use the current layout width.
    game_.court = Size{layoutWidth_, courtHeight};
    advance(dt);
    needsFrame_ = shownPicture_.update(picture());
}

// Unused values are pinned to −1. Game time enters only while the serve pulse shows; otherwise it
// would make every tick look like a new picture.
BreakoutSession::Picture BreakoutSession::picture() const {
    const BreakoutGame& g = game_;
    const bool banner = g.phaseBannerAge && *g.phaseBannerAge < arcade::phaseBannerDuration;
    const std::optional<DangerGlow> glow = dangerGlow();
    return {breakoutWallKey(g, appearance.bodyColor),
            g.pops,
            g.paddleRect(),
            g.ballRect(),
            g.serveTimer > 0 ? g.time : -1,
            banner ? arcade::phaseBannerOpacity(*g.phaseBannerAge) : -1,
            g.board(),
            glow ? glow->strength : -1};
}

double BreakoutSession::restFor() const { return arcade::restUntilBannerChanges(game_); }

void BreakoutSession::draw(gfx::Context& context, Size size) const {
    drawBreakout(context, game_, size.width, appearance.bodyColor, &pictures_);
}

std::string BreakoutSession::accessibilitySummary() const {
    return "Breakout, score " + std::to_string(game_.score) + ", lives " + std::to_string(game_.lives);
}

}  // namespace lumetto
