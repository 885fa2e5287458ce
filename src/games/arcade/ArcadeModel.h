// What the seeded arcade models share in how they are driven: the frame update around their step, and the
// control actions of the host.
#pragma once

#include <cmath>

#include "games/GameSession.h"
#include "games/arcade/ArcadeConventions.h"

namespace lumetto::arcade {

// Blink, buddy values, banner age and flashes move in every state; the model's step runs in fixed steps only
// while it runs.
template <class Model, class Step>
void advanceModel(Model& m, double dt, Step step) {
    if (!isUsableFrameTime(dt)) return;
    m.blink = std::fmod(m.blink + dt, blinkPeriod);
    advanceBuddy(m.buddySquash, m.buddySquint, m.buddyHop, dt);
    if (m.phaseBannerAge) *m.phaseBannerAge += dt;
    if constexpr (requires { m.pops; }) ageFlashes(m.pops, dt);
    runFixedSteps(m.accumulatedTime, dt, [&m] { return m.state == GameState::running; }, step);
}

// start, pause, resume and restart on a model with newGame, pause, resume and resetToReady.
template <class Model>
void performControl(Model& m, GameControlAction action) {
    switch (action) {
        case GameControlAction::start:
            m.newGame();
            break;
        case GameControlAction::pause:
            m.pause();
            break;
        case GameControlAction::resume:
            m.resume();
            break;
        case GameControlAction::restart:
            m.resetToReady();
            break;
    }
}

}  // namespace lumetto::arcade
