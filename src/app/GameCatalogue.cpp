/*
 * Keeps one compile-time table that ties each arcade game to its identifier and its display title,
 * and answers lookups from it. Going from game to text indexes the table by the enum value, while
 * going from text to game scans it. The identifier also names the game's menu icon asset, so
 * changing one there changes which image is loaded.
 */
#include "app/GameCatalogue.h"

#include <string>

#include "app/GameAssets.h"
#include "platform/gfx/Image.h"

namespace lumetto {

namespace {

struct CatalogueEntry {
    ArcadeGame game;
    std::string_view identifier;
    std::string_view title;
};

constexpr std::array<CatalogueEntry, allArcadeGames.size()> catalogue{{
    {ArcadeGame::runner, "runner", "Runner"},
    {ArcadeGame::snake, "snake", "Snake"},
    {ArcadeGame::pong, "pong", "Pong"},
    {ArcadeGame::breakout, "breakout", "Breakout"},
    {ArcadeGame::fallingBlocks, "fallingBlocks", "Blocks"},
    {ArcadeGame::shooter, "shooter", "Shooter"},
    {ArcadeGame::twenty48, "twenty48", "2048"},
    {ArcadeGame::solitaire, "solitaire", "Solitaire"},
    {ArcadeGame::wordScramble, "wordScramble", "Word Scramble"},
    {ArcadeGame::miner, "miner", "Miner"},
    {ArcadeGame::farm, "farm", "Farm"},
    {ArcadeGame::idleCombat, "idleCombat", "Idle Combat"},
}};

// Lookups index without a bounds check, so each row must sit at its enum value: snake, in row 1,
// must have value 1. A reordered row or enum case stops the build.
constexpr bool inCaseOrder() {
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        if (catalogue[i].game != allArcadeGames[i] || static_cast<std::size_t>(allArcadeGames[i]) != i) return false;
    }
    return true;
}
static_assert(inCaseOrder(), "the catalogue table is indexed by the case value");

const CatalogueEntry& entry(ArcadeGame game) { return catalogue[static_cast<std::size_t>(game)]; }

constexpr std::array<ArcadeGame, 3> idleGames{ArcadeGame::miner, ArcadeGame::farm, ArcadeGame::idleCombat};

}  // namespace

std::string_view toString(ArcadeGame game) { return entry(game).identifier; }

// Matches the identifier exactly, not the title: "fallingBlocks" is found, "Blocks" gives nullopt.
std::optional<ArcadeGame> arcadeGameFromString(std::string_view identifier) {
    for (const auto& item : catalogue) {
        if (item.identifier == identifier) return item.game;
    }
    return std::nullopt;
}

std::string_view title(ArcadeGame game) { return entry(game).title; }

bool isScored(ArcadeGame game) {
    for (auto idle : idleGames) {
        if (idle == game) return false;
    }
    return true;
}

MenuIconTable makeMenuIconTable(const GameAssets& assets) {
    MenuIconTable table;
    for (auto game : allArcadeGames) {
        table[static_cast<std::size_t>(game)] = assets.bitmapImageRep("MenuIcons/" + std::string(toString(game)));
    }
    return table;
}

const gfx::Image* menuIconImage(ArcadeGame game) {
    // Built on the first call and kept afterwards; callers borrow the pointer and must not delete
    // it.
    static const MenuIconTable table = makeMenuIconTable(GameAssets::shared());
    return table[static_cast<std::size_t>(game)].get();
}

}  // namespace lumetto
