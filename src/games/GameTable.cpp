#include "games/GameTable.h"

#include <array>

#include <cmath>

#include "games/arcade/blocks/BlocksSession.h"
#include "games/arcade/breakout/BreakoutSession.h"
#include "games/arcade/pong/PongSession.h"
#include "games/arcade/runner/RunnerSession.h"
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

// The wall clock in whole milliseconds since 1970, read anew for each model.
std::uint64_t clockSeed(const GameEnvironment& environment) {
    const double ms = std::floor(environment.now().unixSeconds() * 1000);
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

constexpr double puzzleMargin = 15;

// Plain R starts a board over, as the game's own hint says.
constexpr std::array<GameKeyBinding, 1> restartOnR{{
    {.key = keys::r, .refused = keys::optionFlag, .command = HostCommand::restart},
}};

std::unique_ptr<GameSession> makeRunner(const GameEnvironment& environment) {
    return std::make_unique<RunnerSession>(environment);
}

std::unique_ptr<GameSession> makePong(const GameEnvironment& environment) {
    return std::make_unique<PongSession>(clockSeed(environment));
}

std::unique_ptr<GameSession> makeBreakout(const GameEnvironment& environment) {
    return std::make_unique<BreakoutSession>(clockSeed(environment));
}

std::unique_ptr<GameSession> makeBlocks(const GameEnvironment& environment) {
    return std::make_unique<BlocksSession>(clockSeed(environment));
}

std::unique_ptr<GameSession> makeTwenty48(const GameEnvironment& environment) {
    auto game = std::make_unique<Twenty48Game>(nonZeroSeed(environment));
    game->reducesMotion = environment.reducesMotion;
    return game;
}

const std::array<GameRow, 5> rows{{
    {.game = ArcadeGame::runner, .slotKey = "runner", .make = makeRunner},
    {.game = ArcadeGame::pong, .slotKey = "pong", .make = makePong},
    {.game = ArcadeGame::breakout, .slotKey = "breakout", .make = makeBreakout},
    {.game = ArcadeGame::fallingBlocks, .slotKey = "fallingBlocks", .make = makeBlocks},
    {.game = ArcadeGame::twenty48,
     .slotKey = "twenty48",
     .topMargin = puzzleMargin,
     .keys = restartOnR,
     .make = makeTwenty48},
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
