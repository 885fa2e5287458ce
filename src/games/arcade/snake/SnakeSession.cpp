/*
 * Passes keys, clicks and frame time to the game and tells its host when to draw. Input starts or
 * resumes a run, or steers it. Each tick advances the game first and the head's catch-up after it,
 * then compares what the picture depends on before and after, so an unchanged picture asks for no
 * frame.
 */
#include "games/arcade/snake/SnakeSession.h"

#include <cmath>
#include <optional>
#include <tuple>

#include "games/arcade/ArcadeModel.h"
#include "games/arcade/ArcadeSnapshot.h"

namespace lumetto {

namespace {

constexpr double headerStrip = 26;

std::optional<SnakeGame::Direction> directionOf(keys::KeyCode key) {
    using D = SnakeGame::Direction;
    if (key == keys::up || key == keys::w) return D::up;
    if (key == keys::down || key == keys::s) return D::down;
    if (key == keys::left || key == keys::a) return D::left;
    if (key == keys::right || key == keys::d) return D::right;
    return std::nullopt;
}

// What the picture is made of beyond the play, which moves only with the play time.
auto picture(const SnakeGame& g, const SnakeHeadCatchUp& catchUp) {
    // The time stands in for body, food and timers, because the game's step adds to it before
    // anything else.
    return std::make_tuple(g.state, g.time, g.buddy.eyesShut(), g.buddy.squash, g.buddy.hop,
                           arcade::shownBannerAge(g.phaseBannerAge), catchUp.offset);
}

}  // namespace

SnakeSession::SnakeSession(std::uint64_t seed) : game_(seed) { attach(); }

// The callback holds this session's address and passes the news on to whoever listens at that
// moment. It must be set again whenever game_ is replaced as a whole.
void SnakeSession::attach() {
    game_.onNewBest = [this](std::int64_t best) {
        if (onNewBest) onNewBest(best);
    };
}

// In an area 320 wide the 300-point board starts at x 10, so the point 165, 51 becomes 155, 45,
// the centre of the starting head's cell.
Point SnakeSession::boardPoint(Point point, Size area) {
    const double boardWidth = SnakeGame::columns * SnakeGame::cellSize;
    return Point{point.x - std::round((area.width - boardWidth) / 2), point.y - 6};
}

void SnakeSession::perform(GameControlAction action) { arcade::performControl(game_, action); }

bool SnakeSession::keyDown(const KeyEvent& event) {
    const bool waiting = game_.state == GameState::idle || game_.state == GameState::dead;
    if (event.keyCode == keys::returnKey || event.keyCode == keys::space) {
        // A held key is swallowed, so that it can't start a new run right after a crash.
        if (event.isRepeat) return true;
        if (waiting) {
            performFromKey(GameControlAction::start);
        } else if (game_.state == GameState::paused) {
            performFromKey(GameControlAction::resume);
        }
        return true;
    }
    const auto direction = directionOf(event.keyCode);
    if (!direction) return false;
    if (waiting) {
        if (event.isRepeat) return true;
        // The start comes before the turn because turn() ignores calls unless the game is running.
        // The key that starts a run thus also gives its first turn.
        performFromKey(GameControlAction::start);
    }
    game_.turn(*direction);
    return true;
}

void SnakeSession::mouseDown(Point point, Size size) {
    // y points up, so this is the strip along the top edge, where clicks don't reach the game.
    if (point.y >= size.height - headerStrip) return;
    switch (game_.state) {
        case GameState::idle:
        case GameState::dead:
            game_.newGame();
            break;
        case GameState::running:
            game_.steer(boardPoint(point, size));
            break;
        case GameState::paused:
            game_.resume();
            break;
    }
}

void SnakeSession::tick(double dt, bool) {
    const auto before = picture(game_, catchUp_);
    game_.advance(dt);
    catchUp_.update(game_, dt);
    needsFrame_ = picture(game_, catchUp_) != before;
}

double SnakeSession::restFor() const {
    const SnakeGame& g = game_;
    // Zero asks for the next frame at once. The head's offset counts too, since it may still be
    // fading after the run has ended.
    const bool moving =
        g.state == GameState::running || arcade::shownBannerAge(g.phaseBannerAge) || catchUp_.offset != Point{};
    return moving ? 0 : g.buddy.restFor();
}

void SnakeSession::draw(gfx::Context& context, Size size) const {
    drawSnake(context, size, game_, appearance, catchUp_.offset, &pictures_);
}

files::Bytes SnakeSession::saveData() const { return encodeArcadeSave(game_); }

void SnakeSession::restore(const files::Bytes& payload) {
    game_ = decodeArcadeSave<SnakeGame>(payload);
    attach();
    // An offset left from the replaced game would shift the restored snake's head.
    catchUp_ = SnakeHeadCatchUp{};
}

}  // namespace lumetto
