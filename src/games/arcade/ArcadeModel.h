// The control actions of the host on a seeded arcade model.
#pragma once

#include "games/GameSession.h"

namespace lumetto::arcade {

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
