// What pong and breakout share on the game seam: a court the host sizes, two held key groups that steer the
// paddle, Return or Space to start and resume, clicks that start, resume or steer, and the last-life glow.
#pragma once

#include <cmath>
#include <numbers>
#include <optional>

#include "games/arcade/ArcadeSession.h"
#include "games/arcade/HeldKeys.h"

namespace lumetto {

template <class Model>
class CourtSession : public ArcadeSession<Model> {
    using Base = ArcadeSession<Model>;

public:
    CourtSession(std::uint64_t seed, heldkeys::Group negative, heldkeys::Group positive)
        : Base(seed), negative_(negative), positive_(positive) {}

    RunnerAppearance appearance;

    [[nodiscard]] bool keyDown(const KeyEvent& event) override {
        const keys::KeyCode code = event.keyCode;
        if (code == keys::returnKey || code == keys::space) {
            if (event.isRepeat) return true;
            if (this->isReadyOrOver()) {
                this->performFromKey(GameControlAction::start);
            } else if (this->game_.state == GameState::paused) {
                this->performFromKey(GameControlAction::resume);
            }
            return true;
        }
        if (!heldkeys::contains(negative_, code) && !heldkeys::contains(positive_, code)) return false;
        if (this->isReadyOrOver()) {
            // A repeat does not start a game; the first press does.
            if (event.isRepeat) return true;
            this->performFromKey(GameControlAction::start);
        }
        this->holdKey(code);
        return true;
    }

    void setLayoutWidth(double width) override { layoutWidth_ = width; }
    void setAppearance(const RunnerAppearance& look) override { appearance = look; }

    std::optional<DangerGlow> dangerGlow() const override {
        const GameState state = this->game_.state;
        const bool inPlay = state == GameState::running || state == GameState::paused;
        if (!(this->game_.lives == 1 && inPlay)) return std::nullopt;
        // Pulses 0.9 times a second with the play time, so it holds still while paused.
        return DangerGlow{gfx::Color::rgb(0.95, 0.18, 0.18), 0.75 + 0.0625 * pulse(0.9)};
    }

protected:
    // Clicks on the strip under the band go to the control bar; elsewhere a click starts a ready or finished
    // game and resumes a paused one, straight on the model; true when the game is running and the click is
    // the game's to steer with.
    bool clickSteers(Point point, Size size) {
        if (point.y >= size.height - 26) return false;
        if (this->isReadyOrOver()) {
            this->game_.newGame();
            return false;
        }
        if (this->game_.state == GameState::paused) {
            this->game_.resume();
            return false;
        }
        return true;
    }

    // 0…1 at the given rate per second of play.
    double pulse(double perSecond) const {
        return 0.5 + 0.5 * std::sin(2 * std::numbers::pi * perSecond * this->game_.time);
    }

    void updateHeldInputs() override {
        this->game_.moveDirection = heldkeys::direction(this->heldKeys(), negative_, positive_);
    }

    double layoutWidth_ = 320;

private:
    heldkeys::Group negative_;
    heldkeys::Group positive_;
};

}  // namespace lumetto
