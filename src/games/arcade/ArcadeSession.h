// What the seeded arcade games share on the game seam: the model's numbers, the control actions, a set of
// held keys, the frame's cues and the save slot.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "games/GameSession.h"
#include "games/arcade/ArcadeModel.h"
#include "games/arcade/ArcadeSnapshot.h"

namespace lumetto {

template <class Model>
class ArcadeSession : public GameSession {
public:
    using Cue = typename Model::Cue;

    explicit ArcadeSession(std::uint64_t seed) : game_(seed) { attach(); }

    Model& game() { return game_; }
    const Model& game() const { return game_; }
    const std::set<keys::KeyCode>& heldKeys() const { return heldKeys_; }
    // What the model reported in the last frame, for sounds and animations.
    const std::vector<Cue>& frameCues() const { return frameCues_; }

    GameState state() const override { return game_.state; }
    std::int64_t score() const override { return game_.score; }
    std::int64_t best() const override { return game_.best; }
    void setBest(std::int64_t best) override { game_.best = arcadesave::validBest(best); }
    bool didBeatBest() const override { return game_.didBeatBest; }

    void perform(GameControlAction action) override { arcade::performControl(game_, action); }

    void keyUp(const KeyEvent& event) override {
        if (heldKeys_.erase(event.keyCode) > 0) updateHeldInputs();
    }

    // Pointer targets stay as they are.
    void releaseAllKeys() override {
        heldKeys_.clear();
        updateHeldInputs();
    }

    [[nodiscard]] files::Bytes saveData() const override { return encodeArcadeSave(game_); }

    void restore(const files::Bytes& payload) override {
        game_ = decodeArcadeSave<Model>(payload);
        // The restored model holds no keys; the keys held now belong to the game it replaced.
        heldKeys_.clear();
        attach();
    }

protected:
    bool isReadyOrOver() const { return game_.state == GameState::idle || game_.state == GameState::dead; }

    void holdKey(keys::KeyCode code) {
        heldKeys_.insert(code);
        updateHeldInputs();
    }

    // Writes the model's held inputs from the held keys.
    virtual void updateHeldInputs() = 0;

    void advance(double dt) {
        game_.advance(dt);
        frameCues_ = game_.drainCues();
    }

    Model game_;

private:
    void attach() {
        game_.onNewBest = [this](std::int64_t best) {
            if (onNewBest) onNewBest(best);
        };
    }

    std::set<keys::KeyCode> heldKeys_;
    std::vector<Cue> frameCues_;
};

}  // namespace lumetto
