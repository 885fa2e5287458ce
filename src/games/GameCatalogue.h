// The closed list of games the cabinet knows, with the identifier under which each is filed everywhere.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace lumetto {

class GameAssets;
namespace gfx {
class Image;
}

enum class ArcadeGame : std::uint8_t {
    runner,
    snake,
    pong,
    breakout,
    fallingBlocks,
    shooter,
    twenty48,
    solitaire,
    wordScramble,
    miner,
    farm,
    // Listed so stored data that names it still parses; it has no screen and is never offered.
    idleCombat,
};

// Declaration order: the menu, the category lists and the stored favourites follow it.
inline constexpr std::array<ArcadeGame, 12> allArcadeGames{
    ArcadeGame::runner,        ArcadeGame::snake,   ArcadeGame::pong,     ArcadeGame::breakout,
    ArcadeGame::fallingBlocks, ArcadeGame::shooter, ArcadeGame::twenty48, ArcadeGame::solitaire,
    ArcadeGame::wordScramble,  ArcadeGame::miner,   ArcadeGame::farm,     ArcadeGame::idleCombat,
};

// The stored identifier ("runner", "fallingBlocks", "twenty48", ...).
std::string_view toString(ArcadeGame game);
// Exact, case-sensitive match against the twelve identifiers.
std::optional<ArcadeGame> arcadeGameFromString(std::string_view identifier);
// The title shown to the player ("Blocks", "2048", ...).
std::string_view title(ArcadeGame game);
// Whether a finished run counts as a scored run (celebration, leaderboard): not for the idle games.
bool isScored(ArcadeGame game);
// How the host treats a game's keys, usage time and runs.
enum class GameKind : std::uint8_t {
    // Real-time: plain P pauses, R restarts, backtick and Delete lead out; a run ends at game over.
    arcade,
    // Turn-based: Ctrl (or Super) with P or R; only backtick leads out, other keys may type.
    puzzle,
    // Earns while shown: its time counts, it has no runs.
    idle,
};
GameKind kindOf(ArcadeGame game);
// The miner and the farm (and the retired idle combat): they earn while shown and have no runs.
bool isIdleGame(ArcadeGame game);

// Each game's menu icon, the pack entry "MenuIcons/" + identifier; null where the pack has none or it does not
// decode. Indexed by case value.
using MenuIconTable = std::array<std::shared_ptr<const gfx::Image>, allArcadeGames.size()>;
MenuIconTable makeMenuIconTable(const GameAssets& assets);
// From the shared pack, built once on first use and kept for the run; null when the game has no icon.
const gfx::Image* menuIconImage(ArcadeGame game);

}  // namespace lumetto
