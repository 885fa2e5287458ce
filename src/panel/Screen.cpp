/*
 * Translates screens to stored names and to games, in both directions, by searching two constant
 * tables from the top. A new screen needs a row in screenNames and, if it shows a game, one in
 * screenGames; without them the lookups fall back to "menu" or to nothing.
 */
#include "panel/Screen.h"

#include <array>
#include <utility>

namespace lumetto {

namespace {

// The size must match the rows: one too small does not compile, while one too large leaves
// value-initialised entries that pair the menu with an empty name.
constexpr std::array<std::pair<Screen, std::string_view>, 15> screenNames{{
    {Screen::menu, "menu"},
    {Screen::onboarding, "onboarding"},
    {Screen::runner, "runner"},
    {Screen::pong, "pong"},
    {Screen::snake, "snake"},
    {Screen::breakout, "breakout"},
    {Screen::shooter, "shooter"},
    {Screen::blocks, "blocks"},
    {Screen::twenty48, "twenty48"},
    {Screen::solitaire, "solitaire"},
    {Screen::wordScramble, "wordScramble"},
    {Screen::miner, "miner"},
    {Screen::farm, "farm"},
    {Screen::settings, "settings"},
    {Screen::leaderboard, "leaderboard"},
}};

// Pages have no row, so gameOfScreen gives nothing for them.
constexpr std::array<std::pair<Screen, ArcadeGame>, 11> screenGames{{
    {Screen::runner, ArcadeGame::runner},
    {Screen::pong, ArcadeGame::pong},
    {Screen::snake, ArcadeGame::snake},
    {Screen::breakout, ArcadeGame::breakout},
    {Screen::shooter, ArcadeGame::shooter},
    {Screen::blocks, ArcadeGame::fallingBlocks},
    {Screen::twenty48, ArcadeGame::twenty48},
    {Screen::solitaire, ArcadeGame::solitaire},
    {Screen::wordScramble, ArcadeGame::wordScramble},
    {Screen::miner, ArcadeGame::miner},
    {Screen::farm, ArcadeGame::farm},
}};

}  // namespace

std::string_view toString(Screen screen) {
    for (auto [s, name] : screenNames) {
        if (s == screen) return name;
    }
    return "menu";
}

// Matches the whole name and its case, so "Snake" gives nothing; page names such as "settings" are
// found too.
std::optional<Screen> gameScreenFromString(std::string_view raw) {
    for (auto [s, name] : screenNames) {
        if (name == raw) return s;
    }
    return std::nullopt;
}

bool isPageScreen(Screen screen) {
    return screen == Screen::menu || screen == Screen::onboarding || screen == Screen::settings ||
           screen == Screen::leaderboard;
}

std::optional<ArcadeGame> gameOfScreen(Screen screen) {
    for (auto [s, g] : screenGames) {
        if (s == screen) return g;
    }
    return std::nullopt;
}

std::optional<Screen> screenOfGame(ArcadeGame game) {
    for (auto [s, g] : screenGames) {
        if (g == game) return s;
    }
    return std::nullopt;
}

}  // namespace lumetto
