// The state every game reports to the host, saved as its raw string.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lumetto {

enum class GameState : std::uint8_t { idle, running, paused, dead };

std::string_view toString(GameState state);
std::optional<GameState> gameStateFromString(std::string_view raw);

}  // namespace lumetto
