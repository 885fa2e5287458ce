#include "games/arcade/runner/RunnerSession.h"


#include <algorithm>
#include <cmath>
#include <tuple>

#include "games/arcade/ArcadeSnapshot.h"
#include "games/arcade/runner/RunnerDrawing.h"
#include "games/arcade/runner/StreetSpriteAssets.h"

namespace lumetto {

RunnerSession::RunnerSession(const GameEnvironment& environment)
    : environment_(environment), game_(Difficulty::medium) {
    if (const GameAssets* pictures = environment_.pictures) {
        sprites_ = std::make_unique<StreetSprites>(
            [pictures](Obstacle::Kind kind) { return streetObstaclePicture(*pictures, kind); });
    }
    attach();
}

void RunnerSession::attach() {
    game_.randomWord = environment_.randomWord;
    game_.sprites = sprites_.get();
    game_.onNewBest = [this](std::int64_t best) {
        if (onNewBest) onNewBest(best);
    };
}

void RunnerSession::perform(GameControlAction action) {
    switch (action) {
        case GameControlAction::start:
            game_.pressJump();
            game_.releaseJump();
            break;
        case GameControlAction::pause:
            game_.pause();
            break;
        case GameControlAction::resume:
            game_.resume();
            break;
        case GameControlAction::restart:
            game_.reset();
            break;
    }
}

bool RunnerSession::keyDown(const KeyEvent& event) {
    if ((event.keyCode == keys::space || event.keyCode == keys::up) && !event.isRepeat) {
        pressJumpInput(event.keyCode);
        return true;
    }
    return false;
}

void RunnerSession::keyUp(const KeyEvent& event) {
    if (event.keyCode == keys::space || event.keyCode == keys::up) releaseJumpInput(event.keyCode);
}

void RunnerSession::pressJumpInput(keys::KeyCode code) {
    const bool heldBefore = !jumpInputs_.empty();
    jumpInputs_.insert(code);
    if (heldBefore) return;
    if (game_.state == GameState::paused) {
        game_.resume();
    } else {
        game_.pressJump();
    }
}

void RunnerSession::releaseJumpInput(keys::KeyCode code) {
    if (jumpInputs_.erase(code) > 0 && jumpInputs_.empty()) game_.releaseJump();
}

void RunnerSession::releaseAllKeys() {
    jumpInputs_.clear();
    game_.releaseJump();
}

void RunnerSession::mouseDown(Point point, Size size) {
    // The strip under the band takes no click while the run is paused: it holds the control bar.
    const bool inHeader = point.y >= size.height - 26;
    if (inHeader && game_.state == GameState::paused) return;
    pressJumpInput(keys::mouseButton);
}

void RunnerSession::tick(double dt, bool panelOpen) {
    // A running runner waits while the panel is closed; a ready or paused one keeps its animations going.
    // What the picture is made of; while none of it moves, as in a run that is over, no frame is needed.
    auto picture = [this] {
        return std::make_tuple(game_.state, game_.time, game_.runnerY, game_.squash, eyesClosed(game_),
                               game_.obstacles.size());
    };
    const auto before = picture();
    const double topBefore = runnerPictureTop(game_);
    if (panelOpen || game_.state != GameState::running) game_.advance(dt, layoutWidth_, runnerX);
    needsFrame_ = picture() != before;
    changedTop_ = std::max(topBefore, runnerPictureTop(game_));
}

std::optional<Rect> RunnerSession::changedArea() const {
    // Everything on the court stands on the ground: the band up to the highest picture, with the antialiased
    // edges and the whole-pixel landing of the kept pictures.
    constexpr double margin = 2;
    return Rect(0, 0, layoutWidth_, std::min(changedTop_ + margin, courtHeight));
}

double RunnerSession::restFor() const {
    // Out of play only the blink moves the picture.
    if (game_.state == GameState::running) return 0;
    return arcade::untilBlinkChange(game_.blink);
}

void RunnerSession::draw(gfx::Context& context, Size size) const {
    drawRunnerCourt(context, Rect(0, 0, size.width, courtHeight), game_, appearance);
}

void RunnerSession::prepareToDraw() { warmStreetSprites(sprites_.get()); }

files::Bytes RunnerSession::saveData() const { return encodeArcadeSave(game_); }

void RunnerSession::restore(const files::Bytes& payload) {
    game_ = decodeArcadeSave<Game>(payload);
    attach();
}

std::int64_t RunnerSession::phase() const {
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(game_.time / 30)) + 1);
}

std::string RunnerSession::difficulty() const { return std::string(toString(game_.difficulty)); }

}  // namespace lumetto
