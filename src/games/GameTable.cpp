#include "games/GameTable.h"

#include <array>
#include <cmath>

#include "games/arcade/blocks/BlocksSession.h"
#include "games/arcade/breakout/BreakoutSession.h"
#include "games/arcade/pong/PongSession.h"
#include "games/arcade/runner/RunnerSession.h"
#include "games/arcade/shooter/ShooterSession.h"
#include "games/arcade/snake/SnakeSession.h"
#include "games/idle/farm/FarmGame.h"
#include "games/idle/miner/MinerGame.h"
#include "games/puzzle/solitaire/SolitaireGame.h"
#include "games/puzzle/twenty48/Twenty48Game.h"
#include "games/puzzle/wordScramble/WordScrambleGame.h"
#include "platform/base/Paths.h"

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

// The wall clock in whole milliseconds since 1970, made distinct when several models are seeded at once.
std::uint64_t modelSeed(const GameEnvironment& environment) {
    static std::uint64_t lastSeed = 0;
    const double ms = std::floor(environment.now().unixSeconds() * 1000);
    const std::uint64_t now = ms > 0 && ms < 1.8e19 ? static_cast<std::uint64_t>(ms) : 0;
    lastSeed = now > lastSeed ? now : lastSeed + 1;
    return lastSeed;
}

constexpr double puzzleMargin = 15;

// Plain R starts a board over, as the game's own hint says.
constexpr std::array<GameKeyBinding, 1> restartOnR{{
    {.key = keys::r, .refused = keys::optionFlag, .command = HostCommand::restart},
}};

std::unique_ptr<GameSession> makeRunner(const GameEnvironment& environment) {
    return std::make_unique<RunnerSession>(environment);
}

std::unique_ptr<GameSession> makeSnake(const GameEnvironment& environment) {
    return std::make_unique<SnakeSession>(modelSeed(environment));
}

std::unique_ptr<GameSession> makeShooter(const GameEnvironment& environment) {
    return std::make_unique<ShooterSession>(modelSeed(environment));
}

std::unique_ptr<GameSession> makePong(const GameEnvironment& environment) {
    return std::make_unique<PongSession>(modelSeed(environment));
}

std::unique_ptr<GameSession> makeBreakout(const GameEnvironment& environment) {
    return std::make_unique<BreakoutSession>(modelSeed(environment));
}

std::unique_ptr<GameSession> makeBlocks(const GameEnvironment& environment) {
    return std::make_unique<BlocksSession>(modelSeed(environment));
}

std::unique_ptr<GameSession> makeTwenty48(const GameEnvironment& environment) {
    auto game = std::make_unique<Twenty48Game>(nonZeroSeed(environment));
    game->reducesMotion = environment.reducesMotion;
    return game;
}

std::unique_ptr<GameSession> makeSolitaire(const GameEnvironment& environment) {
    return std::make_unique<SolitaireGame>(nonZeroSeed(environment));
}

std::unique_ptr<GameSession> makeWordScramble(const GameEnvironment& environment) {
    const std::filesystem::path resources =
        environment.resources.empty() ? paths::resourceDirectory() : environment.resources;
    return std::make_unique<WordScrambleGame>(nonZeroSeed(environment),
                                              WordScrambleLexicon::load(resources / WordScrambleLexicon::folderName),
                                              environment.reducesMotion);
}

std::unique_ptr<GameSession> makeMiner(const GameEnvironment& environment) {
    return std::make_unique<MinerGame>(environment);
}

std::unique_ptr<GameSession> makeFarm(const GameEnvironment& environment) {
    return std::make_unique<FarmGame>(environment);
}

// In the order of the frame steps and the save pass: the arcade games, the puzzles, the idle games.
const auto rows = std::to_array<GameRow>({
    {.game = ArcadeGame::runner, .slotKey = "runner", .make = makeRunner},
    {.game = ArcadeGame::pong, .slotKey = "pong", .make = makePong},
    {.game = ArcadeGame::snake, .slotKey = "snake", .make = makeSnake},
    {.game = ArcadeGame::breakout, .slotKey = "breakout", .make = makeBreakout},
    {.game = ArcadeGame::shooter, .slotKey = "shooter", .make = makeShooter},
    {.game = ArcadeGame::fallingBlocks, .slotKey = "fallingBlocks", .make = makeBlocks},
    {.game = ArcadeGame::twenty48,
     .slotKey = "twenty48",
     .topMargin = puzzleMargin,
     .keys = restartOnR,
     .make = makeTwenty48},
    {.game = ArcadeGame::solitaire,
     .slotKey = "solitaire",
     .topMargin = puzzleMargin,
     .keys = restartOnR,
     .make = makeSolitaire},
    // No host key on plain R: it types a letter.
    {.game = ArcadeGame::wordScramble, .slotKey = "wordScramble", .topMargin = puzzleMargin, .make = makeWordScramble},
    {.game = ArcadeGame::miner, .slotKey = "miner", .make = makeMiner},
    // The farm's pages differ in height; each fades in at one pace, fully shown once the open field's (the
    // shortest) is uncovered.
    {.game = ArcadeGame::farm, .slotKey = "farm", .revealHeight = 322, .make = makeFarm},
});

}  // namespace

std::span<const GameRow> gameTable() { return rows; }

const GameRow* findGameRow(ArcadeGame game) {
    for (const GameRow& row : rows) {
        if (row.game == game) return &row;
    }
    return nullptr;
}

void prefetchGameResources() {
    const std::filesystem::path resources = paths::resourceDirectory();
    if (!resources.empty()) WordScrambleLexicon::prefetch(resources / WordScrambleLexicon::folderName);
}

}  // namespace lumetto
