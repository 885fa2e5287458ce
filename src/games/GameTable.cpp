#include "games/GameTable.h"

#include <array>

#include "games/arcade/runner/RunnerSession.h"
#include "games/idle/farm/FarmGame.h"
#include "games/idle/miner/MinerGame.h"
#include "games/puzzle/twenty48/Twenty48Game.h"

namespace lumetto {

namespace {

// 1 + a draw below 2^64 − 1, so never 0.
std::uint64_t nonZeroSeed(const GameEnvironment& environment) {
    constexpr std::uint64_t bound = ~std::uint64_t{0};
    // Rejection keeps the draw uniform below the bound; only the all-ones word is refused.
    for (;;) {
        const std::uint64_t word = environment.randomWord();
        if (word < bound) return word + 1;
    }
}

constexpr double puzzleMargin = 15;

// Plain R starts a board over, as the game's own hint says.
constexpr std::array<GameKeyBinding, 1> restartOnR{{
    {.key = keys::r, .refused = keys::optionFlag, .command = HostCommand::restart},
}};

std::unique_ptr<GameSession> makeRunner(const GameEnvironment& environment) {
    return std::make_unique<RunnerSession>(environment);
}

std::unique_ptr<GameSession> makeTwenty48(const GameEnvironment& environment) {
    auto game = std::make_unique<Twenty48Game>(nonZeroSeed(environment));
    game->reducesMotion = environment.reducesMotion;
    return game;
}

std::unique_ptr<GameSession> makeMiner(const GameEnvironment& environment) {
    return std::make_unique<MinerGame>(environment);
}

std::unique_ptr<GameSession> makeFarm(const GameEnvironment& environment) {
    return std::make_unique<FarmGame>(environment);
}

const std::array<GameRow, 4> rows{{
    {.game = ArcadeGame::runner, .slotKey = "runner", .make = makeRunner},
    {.game = ArcadeGame::twenty48,
     .slotKey = "twenty48",
     .topMargin = puzzleMargin,
     .keys = restartOnR,
     .make = makeTwenty48},
    {.game = ArcadeGame::miner, .slotKey = "miner", .make = makeMiner},
    {.game = ArcadeGame::farm, .slotKey = "farm", .make = makeFarm},
}};

}  // namespace

std::span<const GameRow> gameTable() { return rows; }

const GameRow* findGameRow(ArcadeGame game) {
    for (const GameRow& row : rows) {
        if (row.game == game) return &row;
    }
    return nullptr;
}

}  // namespace lumetto
