// The screens of the panel, their stored names, and which game each game screen shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "games/GameCatalogue.h"

namespace lumetto {

enum class Screen : std::uint8_t {
    menu,
    onboarding,
    runner,
    pong,
    snake,
    breakout,
    shooter,
    blocks,
    twenty48,
    solitaire,
    wordScramble,
    miner,
    farm,
    settings,
    leaderboard,
};

std::string_view toString(Screen screen);
std::optional<Screen> gameScreenFromString(std::string_view raw);
// The menu, onboarding, settings and leaderboard pages.
bool isPageScreen(Screen screen);
std::optional<ArcadeGame> gameOfScreen(Screen screen);
std::optional<Screen> screenOfGame(ArcadeGame game);

}  // namespace lumetto
