/*
 * Turns a game state into its saved name and back through one array, whose order must follow the
 * enum because the value is the index.
 */
#include "games/GameState.h"

#include <array>

namespace lumetto {

namespace {
constexpr std::array<std::string_view, 4> stateNames{"idle", "running", "paused", "dead"};
}

std::string_view toString(GameState state) { return stateNames[static_cast<std::size_t>(state)]; }

std::optional<GameState> gameStateFromString(std::string_view raw) {
    for (std::size_t i = 0; i < stateNames.size(); ++i)
        if (stateNames[i] == raw) return static_cast<GameState>(i);
    return std::nullopt;
}

}  // namespace lumetto
