/*
 * Checks the game catalogue against a hand-written table of expected values, one row per game. The
 * first test walks that table in step with allArcadeGames and checks the conversions in both
 * directions, from enum to text and back. The second checks that parsing accepts an identifier
 * only when it matches exactly.
 */
#include <gtest/gtest.h>

#include <string>

#include "games/GameCatalogue.h"

namespace lumetto {
namespace {

struct CatalogueRow {
    ArcadeGame game;
    const char* identifier;
    const char* title;
    bool scored;
};

// Row i is compared with allArcadeGames[i] and with the enum value i, so a new game has to go in
// at its enum position, not simply at the end.
const CatalogueRow rows[] = {
    {ArcadeGame::runner, "runner", "Runner", true},
    {ArcadeGame::snake, "snake", "Snake", true},
    {ArcadeGame::pong, "pong", "Pong", true},
    {ArcadeGame::breakout, "breakout", "Breakout", true},
    {ArcadeGame::fallingBlocks, "fallingBlocks", "Blocks", true},
    {ArcadeGame::shooter, "shooter", "Shooter", true},
    {ArcadeGame::twenty48, "twenty48", "2048", true},
    {ArcadeGame::solitaire, "solitaire", "Solitaire", true},
    {ArcadeGame::wordScramble, "wordScramble", "Word Scramble", true},
    {ArcadeGame::miner, "miner", "Miner", false},
    {ArcadeGame::farm, "farm", "Farm", false},
    {ArcadeGame::idleCombat, "idleCombat", "Idle Combat", false},
};

TEST(GameCatalogue, TableInCaseOrder) {
    // Stops the test on a size mismatch, since the loop would otherwise read past the end of rows.
    ASSERT_EQ(std::size(rows), allArcadeGames.size());
    for (std::size_t i = 0; i < allArcadeGames.size(); ++i) {
        const auto& row = rows[i];
        EXPECT_EQ(allArcadeGames[i], row.game) << i;
        EXPECT_EQ(static_cast<std::size_t>(row.game), i);
        EXPECT_EQ(toString(row.game), row.identifier);
        EXPECT_EQ(title(row.game), row.title);
        EXPECT_EQ(isScored(row.game), row.scored) << row.identifier;
        EXPECT_EQ(arcadeGameFromString(row.identifier), row.game);
    }
}

TEST(GameCatalogue, ParsingIsExact) {
    // Near misses: wrong case, stray spaces, and titles given in place of identifiers, such as
    // "2048" for twenty48.
    for (const char* text : {"Runner", "blocks", "", "2048", "Blocks", "runner ", " snake", "idlecombat"}) {
        EXPECT_FALSE(arcadeGameFromString(text).has_value()) << '"' << text << '"';
    }
    EXPECT_EQ(arcadeGameFromString("idleCombat"), ArcadeGame::idleCombat);
    // A string_view that is a prefix of a longer buffer matches by its own length only.
    std::string longer = "snakes";
    EXPECT_EQ(arcadeGameFromString(std::string_view(longer).substr(0, 5)), ArcadeGame::snake);
}

}  // namespace
}  // namespace lumetto
