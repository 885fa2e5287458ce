// The host view's runner and 2048, for tests that drive them through the host.
#pragma once

#include "games/arcade/runner/RunnerSession.h"
#include "games/puzzle/twenty48/Twenty48Game.h"
#include "panel/GameView.h"

namespace lumetto::testing {

inline RunnerSession& runnerSessionOf(GameView& view) {
    return static_cast<RunnerSession&>(*view.roster().session(ArcadeGame::runner));
}
inline Game& runnerOf(GameView& view) { return runnerSessionOf(view).game(); }
inline Twenty48Game& twenty48Of(GameView& view) {
    return static_cast<Twenty48Game&>(*view.roster().session(ArcadeGame::twenty48));
}

}  // namespace lumetto::testing
