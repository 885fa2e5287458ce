/*
 * Checks the table that maps games to their save slots and factories, then plays 2048 through the
 * PuzzleSession interface alone, as a host would.
 */
#include <gtest/gtest.h>

#include "games/GameTable.h"
#include "games/puzzle/PuzzleSession.h"

#include <set>
#include "games/puzzle/twenty48/Twenty48Game.h"

namespace lumetto {
namespace {

// Every game that plays has exactly one row, slot keys are distinct save-slot names, and rows are found by game.
TEST(GameTable, OneRowPerGameWithDistinctSlotsFoundByGame) {
    std::set<ArcadeGame> games;
    std::set<std::string_view> slots;
    for (const GameRow& row : gameTable()) {
        EXPECT_TRUE(games.insert(row.game).second) << toString(row.game);
        EXPECT_TRUE(slots.insert(row.slotKey).second) << row.slotKey;
        // Compares addresses, so the lookup must return the table's own row and not a copy.
        EXPECT_EQ(findGameRow(row.game), &row);
        EXPECT_NE(row.make, nullptr);
        EXPECT_NE(row.slotKey, "navigation");
    }
    EXPECT_EQ(findGameRow(ArcadeGame::idleCombat), nullptr);
}

TEST(PuzzleSessionList, TheHostDrives2048ThroughTheRole) {
    Twenty48Game game(0);
    PuzzleSession& session = game;
    int changes = 0;
    std::int64_t newBest = 0;
    session.onChange = [&] { ++changes; };
    session.onNewBest = [&](std::int64_t best) { newBest = best; };
    // Set before the start, so that the opening score of 2 beats it. With two 2s on the board the
    // score is 2, not 4: it follows the highest tile, not the sum.
    session.setBest(0);
    EXPECT_FALSE(session.supportsPause());
    session.start();
    EXPECT_EQ(session.state(), GameState::running);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(newBest, 2);
    EXPECT_EQ(session.score(), 2);
    EXPECT_TRUE(session.didBeatBest());
    // 2048 does not support pausing, so the call leaves it running.
    session.pause();
    EXPECT_EQ(session.state(), GameState::running);
    session.tick(1.0 / 60);
    EXPECT_FALSE(session.saveData().empty());
}

}  // namespace
}  // namespace lumetto
