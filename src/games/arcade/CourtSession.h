// What pong and breakout share on the game seam: a model on a court the host sizes, two held key groups
// that steer the paddle, Return or Space to start and resume, the save slot and the last-life glow.
#pragma once

#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "games/GameSession.h"
#include "games/arcade/ArcadeSnapshot.h"
#include "games/arcade/HeldKeys.h"

namespace lumetto {

template <class Model>
class CourtSession : public GameSession {
public:
    using Cue = typename Model::Cue;

    CourtSession(std::uint64_t seed, heldkeys::Group negative, heldkeys::Group positive)
        : game_(seed), negative_(negative), positive_(positive) {
        attach();
    }

    Model& game() { return game_; }
    const Model& game() const { return game_; }
    const std::set<keys::KeyCode>& heldKeys() const { return heldKeys_; }
    // What the model reported in the last frame, for sounds and animations.
    const std::vector<Cue>& frameCues() const { return frameCues_; }
    RunnerAppearance appearance;

    GameState state() const override { return game_.state; }
    std::int64_t score() const override { return game_.score; }
    std::int64_t best() const override { return game_.best; }
    void setBest(std::int64_t best) override { game_.best = best; }
    bool didBeatBest() const override { return game_.didBeatBest; }

    void perform(GameControlAction action) override {
        switch (action) {
            case GameControlAction::start:
                game_.newGame();
                break;
            case GameControlAction::pause:
                game_.pause();
                break;
            case GameControlAction::resume:
                game_.resume();
                break;
            case GameControlAction::restart:
                game_.resetToReady();
                break;
        }
    }

    [[nodiscard]] bool keyDown(const KeyEvent& event) override {
        const keys::KeyCode code = event.keyCode;
        if (code == keys::returnKey || code == keys::space) {
            if (event.isRepeat) return true;
            if (isReadyOrOver()) {
                performFromKey(GameControlAction::start);
            } else if (game_.state == GameState::paused) {
                performFromKey(GameControlAction::resume);
            }
            return true;
        }
        if (!heldkeys::contains(negative_, code) && !heldkeys::contains(positive_, code)) return false;
        if (isReadyOrOver()) {
            // A repeat does not start a game; the first press does.
            if (event.isRepeat) return true;
            performFromKey(GameControlAction::start);
        }
        heldKeys_.insert(code);
        updateHeldInputs();
        return true;
    }

    void keyUp(const KeyEvent& event) override {
        if (heldKeys_.erase(event.keyCode) > 0) updateHeldInputs();
    }

    // Pointer targets stay as they are.
    void releaseAllKeys() override {
        heldKeys_.clear();
        updateHeldInputs();
    }

    void setLayoutWidth(double width) override { layoutWidth_ = width; }
    void setAppearance(const RunnerAppearance& look) override { appearance = look; }

    [[nodiscard]] files::Bytes saveData() const override { return encodeArcadeSave(game_); }

    void restore(const files::Bytes& payload) override {
        game_ = decodeArcadeSave<Model>(payload);
        // The restored model holds no keys; the keys held now belong to the game it replaced.
        heldKeys_.clear();
        attach();
    }

    std::optional<DangerGlow> dangerGlow() const override {
        const bool inPlay = game_.state == GameState::running || game_.state == GameState::paused;
        if (!(game_.lives == 1 && inPlay)) return std::nullopt;
        // Pulses 0.9 times a second with the play time, so it holds still while paused.
        return DangerGlow{gfx::Color::rgb(0.95, 0.18, 0.18), 0.75 + 0.0625 * pulse(0.9)};
    }

protected:
    bool isReadyOrOver() const { return game_.state == GameState::idle || game_.state == GameState::dead; }

    // Clicks on the strip under the band go to the control bar; elsewhere a click starts a ready or finished
    // game and resumes a paused one, straight on the model; true when the game is running and the click is
    // the game's to steer with.
    bool clickSteers(Point point, Size size) {
        if (point.y >= size.height - 26) return false;
        if (isReadyOrOver()) {
            game_.newGame();
            return false;
        }
        if (game_.state == GameState::paused) {
            game_.resume();
            return false;
        }
        return true;
    }

    // 0…1 at the given rate per second of play.
    double pulse(double perSecond) const {
        return 0.5 + 0.5 * std::sin(2 * std::numbers::pi * perSecond * game_.time);
    }

    void advance(double dt) {
        game_.advance(dt);
        frameCues_ = game_.drainCues();
    }

    double layoutWidth_ = 320;
    Model game_;

private:
    void attach() {
        game_.onNewBest = [this](std::int64_t best) {
            if (onNewBest) onNewBest(best);
        };
    }

    // A key that starts or resumes the game lets go of every held key first, as the host's actions do.
    void performFromKey(GameControlAction action) {
        releaseAllKeys();
        perform(action);
    }

    void updateHeldInputs() { game_.moveDirection = heldkeys::direction(heldKeys_, negative_, positive_); }

    heldkeys::Group negative_;
    heldkeys::Group positive_;
    std::set<keys::KeyCode> heldKeys_;
    std::vector<Cue> frameCues_;
};

}  // namespace lumetto
