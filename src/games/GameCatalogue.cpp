/*
 * Answers a game's identifier, title, kind and menu icon, mostly from one constant table with a
 * row per game. The enum's value is the row number, so a lookup by game is a plain index, and a
 * compile-time check keeps rows and enum in step. Only the way back from an identifier searches
 * the rows.
 */
#include "games/GameCatalogue.h"

#include <string>

#include "platform/assets/GameAssets.h"
#include "platform/gfx/Image.h"

namespace lumetto {

namespace {

struct CatalogueEntry {
    ArcadeGame game;
    std::string_view identifier;
    std::string_view title;
    GameKind kind;
};

constexpr std::array<CatalogueEntry, allArcadeGames.size()> catalogue{{
    {ArcadeGame::runner, "runner", "Runner", GameKind::arcade},
    {ArcadeGame::snake, "snake", "Snake", GameKind::arcade},
    {ArcadeGame::pong, "pong", "Pong", GameKind::arcade},
    {ArcadeGame::breakout, "breakout", "Breakout", GameKind::arcade},
    {ArcadeGame::fallingBlocks, "fallingBlocks", "Blocks", GameKind::arcade},
    {ArcadeGame::shooter, "shooter", "Shooter", GameKind::arcade},
    {ArcadeGame::twenty48, "twenty48", "2048", GameKind::puzzle},
    {ArcadeGame::solitaire, "solitaire", "Solitaire", GameKind::puzzle},
    {ArcadeGame::wordScramble, "wordScramble", "Word Scramble", GameKind::puzzle},
    {ArcadeGame::miner, "miner", "Miner", GameKind::idle},
    {ArcadeGame::farm, "farm", "Farm", GameKind::idle},
    {ArcadeGame::idleCombat, "idleCombat", "Idle Combat", GameKind::idle},
}};

// Two rows swapped, say pong at index 1 where snake has value 1, fail the build. So does a row
// left out: the array's last entry is then zero-filled and reads as runner.
constexpr bool inCaseOrder() {
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        if (catalogue[i].game != allArcadeGames[i] || static_cast<std::size_t>(allArcadeGames[i]) != i) return false;
    }
    return true;
}
static_assert(inCaseOrder(), "the catalogue table is indexed by the case value");

// The value must be a declared case, 0 to 11: the index is not range-checked.
const CatalogueEntry& entry(ArcadeGame game) { return catalogue[static_cast<std::size_t>(game)]; }


}  // namespace

std::string_view toString(ArcadeGame game) { return entry(game).identifier; }

std::optional<ArcadeGame> arcadeGameFromString(std::string_view identifier) {
    for (const auto& item : catalogue) {
        if (item.identifier == identifier) return item.game;
    }
    return std::nullopt;
}

std::string_view title(ArcadeGame game) { return entry(game).title; }

bool isScored(ArcadeGame game) { return !isIdleGame(game); }

GameKind kindOf(ArcadeGame game) { return entry(game).kind; }

bool isIdleGame(ArcadeGame game) { return kindOf(game) == GameKind::idle; }

MenuIconTable makeMenuIconTable(const GameAssets& assets) {
    MenuIconTable table;
    for (auto game : allArcadeGames) {
        table[static_cast<std::size_t>(game)] = assets.bitmapImageRep("MenuIcons/" + std::string(toString(game)));
    }
    return table;
}

// The static table shares ownership of the images, so callers get a plain pointer they must not
// delete. The first call asks the pack for every game's icon.
const gfx::Image* menuIconImage(ArcadeGame game) {
    static const MenuIconTable table = makeMenuIconTable(GameAssets::shared());
    return table[static_cast<std::size_t>(game)].get();
}

}  // namespace lumetto
