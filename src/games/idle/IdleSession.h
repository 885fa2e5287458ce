// What the miner and the farm share on the game seam: no runs, scores or pauses; the buddy's colours; the
// environment's clock; play stepped only while the screen is shown on the open panel.
#pragma once

#include <optional>

#include <limits>

#include "games/GameSession.h"

namespace lumetto {

class IdleSession : public GameSession {
public:
    explicit IdleSession(const GameEnvironment& environment) : environment_(environment) {}

    // No runs: never a game in play for the host's run and autosave rules.
    GameState state() const override { return GameState::idle; }
    bool supportsPause() const override { return false; }
    std::int64_t score() const override { return 0; }
    std::int64_t best() const override { return 0; }
    void setBest(std::int64_t) override {}
    bool didBeatBest() const override { return false; }
    void perform(GameControlAction) override {}
    // The idle games keep their own width.
    void setLayoutWidth(double) override {}
    void setAppearance(const RunnerAppearance& look) override { appearance = look; }
    void setShown(bool shown) override { shown_ = shown; }
    // A hidden idle game steps nothing and shows nothing.
    bool needsFrame() const override { return shown_ && pictureChanged_; }
    double restFor() const override { return shown_ ? stillFor() : std::numeric_limits<double>::infinity(); }
    // Nothing is seen of a closed panel; what the economy earned meanwhile comes in with `advanceClock`.
    void tick(double dt, bool panelOpen) override {
        pictureChanged_ = shown_ && panelOpen && update(environment_.now(), dt);
    }

    // The per-frame step while the screen is shown on the open panel: the economy's clock and the game's
    // animations; true when it changed what `draw` shows.
    virtual bool update(Date now, double dt) = 0;
    // After the last update, how long the picture stays as it is without input (see `restFor`).
    virtual double stillFor() const = 0;
    bool reducesMotion() const { return environment_.reducesMotion && environment_.reducesMotion(); }

    RunnerAppearance appearance;

protected:
    Date now() const { return environment_.now(); }
    const GameEnvironment& environment() const { return environment_; }

    // The payload last handed out and the economy's clock in it. The host's save pass brings the clock up to
    // now every second of play; when nothing else moved and a restore would give the same game whichever clock
    // the slot holds, the game hands out the same bytes again and the slot is not rewritten.
    struct ClockedSave {
        files::Bytes bytes;
        Date clock;
    };
    mutable std::optional<ClockedSave> lastSave;

private:
    GameEnvironment environment_;
    bool shown_ = true;
    bool pictureChanged_ = true;
};

}  // namespace lumetto
