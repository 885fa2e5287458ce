/*
 * Turns keys, clicks and pointer moves into held inputs and calls on one ShooterGame, and steps,
 * draws and saves that game for the host. Key events change a set of held keys, from which the
 * move direction and the firing flag are worked out afresh. A tick hands the game its court size,
 * advances it and notes whether the picture changed. Restoring replaces the game whole, so its
 * callback and held inputs are set up again afterwards.
 */
#include "games/arcade/shooter/ShooterSession.h"

#include <tuple>

#include "games/arcade/ArcadeModel.h"
#include "games/arcade/ArcadeSnapshot.h"
#include "games/arcade/shooter/ShooterDrawing.h"

namespace lumetto {

namespace {

bool isLeft(keys::KeyCode k) { return k == keys::left || k == keys::a; }
bool isRight(keys::KeyCode k) { return k == keys::right || k == keys::d; }
bool isFire(keys::KeyCode k) { return k == keys::space || k == keys::up || k == keys::w; }
// The strip under the notch band holds the control bar, so clicks there are not the game's.
constexpr double headerStrip = 26;

// What the picture is made of beyond the play, which moves only with the play time.
auto picture(const ShooterGame& g) {
    // make_tuple copies the values, pops included, so a picture taken before a step can still be
    // compared once the game has changed.
    return std::make_tuple(g.state, g.time, g.court, g.buddy.eyesShut(), g.buddy.squash, g.buddy.hop,
                           arcade::shownBannerAge(g.phaseBannerAge), g.pops);
}

}  // namespace

ShooterSession::ShooterSession(std::uint64_t seed) : game_(seed) { attach(); }

void ShooterSession::attach() {
    game_.onNewBest = [this](std::int64_t best) {
        // Looked up when a best is reported, so the host may set or replace its callback after
        // construction.
        if (onNewBest) onNewBest(best);
    };
}

void ShooterSession::perform(GameControlAction action) { arcade::performControl(game_, action); }

bool ShooterSession::keyDown(const KeyEvent& event) {
    const keys::KeyCode key = event.keyCode;
    const bool waiting = game_.state == GameState::idle || game_.state == GameState::dead;
    if (isLeft(key) || isRight(key)) {
        if (waiting) {
            // A direction still held from the last run must not start a new one; a fresh press is
            // needed.
            if (event.isRepeat) return true;
            performFromKey(GameControlAction::start);
        }
        heldKeys_.insert(key);
        updateHeldInputs();
        return true;
    }
    if (!isFire(key) && key != keys::returnKey) return false;
    if (event.isRepeat) return true;
    if (waiting) {
        performFromKey(GameControlAction::start);
    } else if (game_.state == GameState::running) {
        game_.fire();
    } else {
        performFromKey(GameControlAction::resume);
        // The key that resumes is not recorded as held, so it does not fire until it is pressed
        // again.
        return true;
    }
    if (key != keys::returnKey) {
        heldKeys_.insert(key);
        updateHeldInputs();
    }
    return true;
}

void ShooterSession::keyUp(const KeyEvent& event) {
    if (heldKeys_.erase(event.keyCode) > 0) updateHeldInputs();
}

void ShooterSession::releaseAllKeys() {
    heldKeys_.clear();
    game_.pointerTarget.reset();
    updateHeldInputs();
}

void ShooterSession::updateHeldInputs() {
    bool left = false, right = false, fire = false;
    for (keys::KeyCode k : heldKeys_) {
        left |= isLeft(k);
        right |= isRight(k);
        fire |= isFire(k);
    }
    // Equal flags mean neither direction or both, and the ship stands still. With left and A both
    // down, releasing one still leaves −1.
    game_.moveDirection = left == right ? 0 : (left ? -1 : 1);
    game_.isFiring = fire;
}

void ShooterSession::mouseDown(Point point, Size size) {
    // y grows upwards, so the strip is at the top: in an area 152 points high, clicks from y = 126
    // up are ignored.
    if (point.y >= size.height - headerStrip) return;
    switch (game_.state) {
        case GameState::idle:
        case GameState::dead:
            game_.newGame();
            break;
        case GameState::running:
            game_.fire();
            break;
        case GameState::paused:
            game_.resume();
            break;
    }
}

void ShooterSession::mouseMoved(Point point, Size size) {
    if (game_.state == GameState::running) game_.pointerTarget = courtX(point.x, size.width);
}

void ShooterSession::tick(double dt, bool) {
    const auto before = picture(game_);
    // Set before the step so that it runs with the current width; as the court is part of the
    // picture, a resize also asks for a frame.
    game_.court = Size{layoutWidth_, courtHeight};
    game_.advance(dt);
    needsFrame_ = picture(game_) != before;
}

double ShooterSession::restFor() const {
    const ShooterGame& g = game_;
    const bool moving = g.state == GameState::running || !g.pops.empty() || arcade::shownBannerAge(g.phaseBannerAge);
    // 0 asks for no rest while something moves; otherwise the buddy's face decides how long the
    // picture can stand.
    return moving ? 0 : g.buddy.restFor();
}

void ShooterSession::draw(gfx::Context& context, Size size) const {
    drawShooter(context, size, game_, appearance, &pictures_);
}

files::Bytes ShooterSession::saveData() const { return encodeArcadeSave(game_); }

void ShooterSession::restore(const files::Bytes& payload) {
    game_ = decodeArcadeSave<ShooterGame>(payload);
    attach();
    // A save leaves the held inputs out, so keys that are still down must be applied to the new
    // game.
    updateHeldInputs();
}

std::string ShooterSession::accessibilitySummary() const { return "shooter game"; }

}  // namespace lumetto
