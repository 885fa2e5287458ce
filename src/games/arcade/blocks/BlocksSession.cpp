#include "games/arcade/blocks/BlocksSession.h"

#include <algorithm>
#include <cmath>

#include "games/arcade/HeldKeys.h"

namespace lumetto {

double BlocksSession::headerInset() const {
    const double nh = notchHeight_;
    return (nh - std::min(nh - 12, 20.0)) / 2 + 2;
}

bool BlocksSession::keyDown(const KeyEvent& event) {
    using namespace heldkeys;
    const keys::KeyCode code = event.keyCode;
    const bool held = contains(left, code) || contains(right, code) || contains(down, code);
    const bool turns = code == keys::up || code == keys::w || code == keys::x || code == keys::z;
    if (held || turns) {
        // The model repeats a held shift itself, so the keyboard's repeats are ignored.
        if (event.isRepeat) return true;
        if (isReadyOrOver()) performFromKey(GameControlAction::start);
        if (held) {
            holdKey(code);
        } else {
            game_.rotate(code != keys::z);
        }
        return true;
    }
    if (code == keys::returnKey || code == keys::space) {
        if (event.isRepeat) return true;
        if (isReadyOrOver()) {
            performFromKey(GameControlAction::start);
        } else if (game_.state == GameState::paused) {
            performFromKey(GameControlAction::resume);
        } else if (code == keys::space) {
            game_.hardDrop();
        }
        return true;
    }
    return false;
}

void BlocksSession::updateHeldInputs() {
    game_.setMoveDirection(heldkeys::direction(heldKeys(), heldkeys::left, heldkeys::right));
    game_.isSoftDropping = heldkeys::anyHeld(heldKeys(), heldkeys::down);
}

void BlocksSession::mouseDown(Point point, Size size) {
    // The strip under the band holds the control bar.
    if (point.y >= size.height - 26) return;
    switch (game_.state) {
        case GameState::idle:
        case GameState::dead:
            game_.newGame();
            return;
        case GameState::paused:
            game_.resume();
            return;
        case GameState::running:
            break;
    }
    if (!game_.piece) return;
    const double column = std::floor((point.x - blocksWellOriginX(size.width)) / 10);
    const auto cells = BlocksGame::pieceCells(*game_.piece);
    const auto [lowest, highest] = std::minmax_element(
        cells.begin(), cells.end(), [](const BlocksGame::Cell& a, const BlocksGame::Cell& b) { return a.x < b.x; });
    if (static_cast<double>(lowest->x) > column) {
        game_.move(-1);
    } else if (static_cast<double>(highest->x) < column) {
        game_.move(1);
    } else {
        game_.rotate(true);
    }
}

void BlocksSession::tick(double dt, bool) {
    advance(dt);
    needsFrame_ = shownPicture_.update(picture());
}

BlocksSession::Picture BlocksSession::picture() const {
    const BlocksGame& g = game_;
    const bool banner = g.phaseBannerAge && *g.phaseBannerAge < arcade::phaseBannerDuration;
    return {g.next,
            headerInset(),
            settledCells(g),
            g.piece,
            g.holdTimer > 0 ? g.time : -1,
            g.pops,
            banner ? arcade::phaseBannerOpacity(*g.phaseBannerAge) : -1,
            g.level()};
}

double BlocksSession::restFor() const { return arcade::restUntilBannerChanges(game_); }

void BlocksSession::draw(gfx::Context& context, Size size) const {
    drawBlocks(context, game_, size.width, headerInset(), &pictures_);
}

std::string BlocksSession::accessibilitySummary() const {
    return "Blocks, score " + std::to_string(game_.score) + ", lines " + std::to_string(game_.lines);
}

}  // namespace lumetto
