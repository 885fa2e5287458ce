/*
 * Checks the solitaire rules, scoring, undo and keys on whole games. A table is either dealt by
 * start() from the seed or laid out with the fixtures and loaded; then moves, selections, draws or
 * key events act on it, and board(), cursor(), message() and score() show the result. Piles are
 * numbered 0 for the stock, 1 for the waste, 2 to 5 for the foundations and 6 to 12 for the
 * columns, and the last card of a pile is its top. Each change puts the earlier board into the
 * history, which undo() takes back one at a time.
 */
#include <gtest/gtest.h>

#include "games/PuzzleKeys.h"

#include "games/SolitaireFixtures.h"
#include "platform/keys/KeyCodes.h"
#include "platform/keys/KeyEvent.h"

namespace lumetto {
namespace {

using puzzletest::key;

using namespace solitairetest;
using State = GameState;
using Position = SolitaireGame::Position;

// Tells a finished or fresh table from one in play: 52 is complete, 0 is a new deal.
std::size_t foundationCards(const Board& board) {
    std::size_t n = 0;
    for (int f = 2; f <= 5; ++f) n += board.piles[f].size();
    return n;
}

TEST(SolitaireDeal, FreshDealHasTheKlondikeShapeAndDependsOnlyOnTheSeed) {
    SolitaireGame a(42), b(42), c(43);
    EXPECT_EQ(a.state(), State::idle);
    EXPECT_EQ(a.preferredSize().height, 2 * 54 + 28);
    a.start();
    b.start();
    c.start();
    EXPECT_EQ(a.board(), b.board());
    EXPECT_NE(a.board().piles, c.board().piles);
    EXPECT_EQ(a.state(), State::running);
    // The columns take 1 + 2 + … + 7 = 28 of the 52 cards, which leaves 24.
    ASSERT_EQ(a.board().piles[0].size(), 24u);
    for (const Card& card : a.board().piles[0]) EXPECT_FALSE(card.faceUp);
    EXPECT_TRUE(a.board().piles[1].empty());
    for (int k = 0; k < 7; ++k) {
        const auto& column = a.board().piles[6 + k];
        ASSERT_EQ(column.size(), static_cast<std::size_t>(k + 1));
        // Only the last card of a column, its top, is face up.
        for (std::size_t i = 0; i < column.size(); ++i) EXPECT_EQ(column[i].faceUp, i + 1 == column.size());
    }
    EXPECT_TRUE(SolitaireGame::isValidBoard(a.board(), false));
    EXPECT_EQ(a.preferredSize(), (Size{320, 154}));

    // The generator continues, so a restart deals another table.
    const auto first = a.board().piles;
    a.reset();
    EXPECT_EQ(a.state(), State::idle);
    // After a reset the piles stay empty until start() deals.
    EXPECT_EQ(a.board().piles, Board{}.piles);
    a.start();
    EXPECT_NE(a.board().piles, first);
}

TEST(SolitaireDeal, TheStockRecyclesWithoutDrawingAndReplaysTheSameOrder) {
    SolitaireGame game(5);
    game.start();
    std::vector<Card> drawn;
    for (int i = 0; i < 24; ++i) {
        game.drawFromStock();
        drawn.push_back(game.board().piles[1].back());
        EXPECT_TRUE(drawn.back().faceUp);
    }
    EXPECT_EQ(game.message(), "D draws the next card.");
    EXPECT_TRUE(game.board().piles[0].empty());
    // The 25th call finds the stock empty and only turns the waste back over; it takes another
    // call to draw a card.
    game.drawFromStock();
    EXPECT_EQ(game.message(), "Stock recycled. Press D to draw.");
    EXPECT_EQ(game.board().piles[0].size(), 24u);
    EXPECT_TRUE(game.board().piles[1].empty());
    for (const Card& card : game.board().piles[0]) EXPECT_FALSE(card.faceUp);
    for (int i = 0; i < 24; ++i) {
        game.drawFromStock();
        // Cards are drawn from the back of the stock, so the same order comes up again only if the
        // waste is put back reversed.
        EXPECT_EQ(game.board().piles[1].back(), drawn[static_cast<std::size_t>(i)]) << i;
    }
}

TEST(SolitaireDeal, EmptyStockAndWasteSayTheyAreEmptyAndChangeNothing) {
    SolitaireGame game(1);
    // Every card away from stock and waste: the foundations hold all but the kings, the kings stand in columns.
    auto piles = foundationsUpTo({12, 12, 12, 12});
    // 4 × 12 cards on the foundations and four kings in columns make all 52, so stock and waste
    // are both empty.
    for (int s = 0; s < 4; ++s) piles.push_back({6 + s, {up(13, s)}});
    Board board;
    for (const auto& [pile, cards] : piles) board.piles[static_cast<std::size_t>(pile)] = cards;
    board.seed = 3;
    load(game, board);
    int changes = 0;
    // Set after load() so that only changes made by the draw are counted.
    game.onChange = [&] { ++changes; };
    game.drawFromStock();
    EXPECT_EQ(game.message(), "The stock and waste are empty.");
    EXPECT_EQ(changes, 0);
    // A draw that does nothing must not record a board, or undo would seem to do nothing.
    EXPECT_TRUE(game.history().empty());
}

struct MoveCase {
    const char* name;
    std::vector<Card> source;  // column 1, top card moved
    std::vector<Card> target;  // column 2 (empty for an empty column)
    // The answer expected from both canMove() and move().
    bool allowed;
};

TEST(SolitaireRules, ColumnMovesNeedAlternatingColoursDescendingRanksAndKingsOnEmptyColumns) {
    const std::vector<MoveCase> cases{
        {"red 7 on black 8", {up(7, hearts)}, {up(8, spades)}, true},
        {"red 7 on red 8", {up(7, hearts)}, {up(8, diamonds)}, false},
        {"black 7 on black 8", {up(7, clubs)}, {up(8, spades)}, false},
        {"red 7 on black 9", {up(7, hearts)}, {up(9, spades)}, false},
        {"queen into an empty column", {up(12, hearts)}, {}, false},
        {"king into an empty column", {up(13, hearts)}, {}, true},
    };
    for (const auto& c : cases) {
        SolitaireGame game(1);
        load(game, arranged({{6, c.source}, {7, c.target}}));
        const std::int64_t index = static_cast<std::int64_t>(c.source.size()) - 1;
        // Asked before the move, because a successful move takes the card away from pile 6. The
        // two answers must agree, and asking must change nothing.
        EXPECT_EQ(game.canMove(6, index, 7), c.allowed) << c.name;
        EXPECT_EQ(game.move(6, index, 7), c.allowed) << c.name;
        if (!c.allowed) {
            EXPECT_EQ(game.message(), "Use alternating colors, descending ranks. Empty columns need a king.") << c.name;
        }
    }
}

TEST(SolitaireRules, FoundationsTakeAcesAnywhereThenTheNextCardOfTheirSuit) {
    SolitaireGame game(1);
    load(game, arranged({{2, {up(1, hearts)}}, {6, {up(2, hearts)}}, {7, {up(1, spades)}}, {8, {up(2, clubs)}},
                         {9, {up(3, spades)}}}));
    EXPECT_TRUE(game.canMove(7, 0, 3));   // ace of spades onto an empty foundation
    EXPECT_TRUE(game.canMove(7, 0, 5));   // … any of them
    EXPECT_FALSE(game.canMove(7, 0, 2));  // not onto the ace of hearts
    EXPECT_TRUE(game.canMove(6, 0, 2));   // 2♥ onto A♥
    EXPECT_FALSE(game.canMove(8, 0, 2));  // 2♣ not onto A♥
    EXPECT_FALSE(game.canMove(6, 0, 3));  // 2♥ not onto an empty foundation
    EXPECT_FALSE(game.canMove(0, 0, 2));  // never from the stock
    EXPECT_FALSE(game.canMove(6, 0, 1));  // never onto the waste
    // A foundation's top card may come back onto a column.
    EXPECT_TRUE(game.canMove(2, 0, 8));
    EXPECT_TRUE(game.move(6, 0, 2));
    // Two hearts on the foundation at 10 points each, with nothing banked on the first deal.
    EXPECT_EQ(game.score(), 20);
}

TEST(SolitaireRules, RunsMoveTogetherAndUncoverTheCardBelow) {
    SolitaireGame game(1);
    // The run of 9♠, 8♥ and 7♣ starts at index 1 and fits on 10♦ by its lowest card, the black 9.
    load(game, arranged({{6, {down(5, clubs), up(9, spades), up(8, hearts), up(7, clubs)}}, {7, {up(10, diamonds)}}}));
    EXPECT_TRUE(game.canPick(6, 1));
    // The face-down 5♣ cannot be picked, so a run can start no lower than the first face-up card.
    EXPECT_FALSE(game.canPick(6, 0));
    ASSERT_TRUE(game.move(6, 1, 7));
    EXPECT_EQ(game.board().piles[7].size(), 4u);
    ASSERT_EQ(game.board().piles[6].size(), 1u);
    // The 5♣ was face down and is turned up by the move, since it is now the top.
    EXPECT_TRUE(game.board().piles[6][0].faceUp);
    // The three cards land at indices 1 to 3, and the cursor follows to the top one.
    EXPECT_EQ(game.cursor(), (Position{7, 3}));
    EXPECT_EQ(game.message(), "Card moved. U undoes the move.");
}

TEST(SolitaireRules, ReturnMovesACardWithOneDestinationAndSelectsOneWithSeveral) {
    {
        SolitaireGame game(1);
        load(game, arranged({{6, {up(7, hearts)}}, {7, {up(8, spades)}}}));
        game.select(6, 0);  // pick, then clear, leaving the cursor there
        game.select(6, 0);
        // 8♠ is the only place for 7♥: the empty columns take only kings and the empty foundations
        // only aces. So one activation moves it without asking.
        game.activateCursor();
        EXPECT_EQ(game.board().piles[7].size(), 2u);
    }
    {
        SolitaireGame game(1);
        load(game, arranged({{6, {up(1, spades)}}}));
        game.select(6, 0);
        game.select(6, 0);
        game.activateCursor();
        // All four empty foundations would take the ace, but they count as one destination, so it
        // moves at once instead of being held.
        ASSERT_EQ(game.board().piles[2].size(), 1u);  // the first empty foundation
    }
    {
        SolitaireGame game(1);
        load(game, arranged({{6, {up(7, hearts)}}, {7, {up(8, spades)}}, {8, {up(8, clubs)}}}));
        game.select(6, 0);
        game.select(6, 0);
        game.activateCursor();
        // Both black eights take the red 7, so the card is only picked up and waits for a choice.
        EXPECT_EQ(game.held(), (Position{6, 0}));
        EXPECT_EQ(game.message(), "Choose a destination. Enter moves. Space clears the same selection.");
        // While a card is held, selecting another pile makes the move instead of a new pick.
        game.select(8, 0);
        EXPECT_EQ(game.board().piles[8].size(), 2u);
    }
}

TEST(SolitaireRules, CompletingTheFoundationsBanksAndDealsAgainAndUndoGoesBack) {
    SolitaireGame game(9);
    auto piles = foundationsUpTo({13, 13, 13, 12});
    // 51 cards are on the foundations and the last king lies on the waste, so a single move
    // completes the deal.
    piles.push_back({1, {up(13, clubs)}});
    Board board;
    for (const auto& [pile, cards] : piles) board.piles[static_cast<std::size_t>(pile)] = cards;
    board.seed = 9;
    load(game, board);
    std::vector<std::int64_t> bests;
    game.onNewBest = [&](std::int64_t best) { bests.push_back(best); };
    ASSERT_TRUE(game.move(1, 0, 5));
    EXPECT_EQ(game.board().deal, 2);
    // The finished deal counts 1000 and the new foundations are empty, so the 520 points of its
    // cards are not added on top.
    EXPECT_EQ(game.score(), 1000);
    EXPECT_EQ(game.message(), "Deal complete! A new deal is ready.");
    EXPECT_TRUE(SolitaireGame::isValidBoard(game.board(), false));
    EXPECT_EQ(foundationCards(game.board()), 0u);
    // Called once with the final 1000; the score on the way there is not reported by itself.
    EXPECT_EQ(bests, std::vector<std::int64_t>{1000});

    game.undo();
    EXPECT_EQ(game.board().deal, 1);
    EXPECT_EQ(foundationCards(game.board()), 51u);
    // Back on deal 1 nothing is banked and 51 cards at 10 points give 510. The best stays at 1000,
    // since undo does not take a record back.
    EXPECT_EQ(game.score(), 510);
    EXPECT_EQ(game.best(), 1000);
    EXPECT_EQ(game.message(), "Move undone.");
}

TEST(SolitaireRules, HistoryKeepsTheLatestTwoHundredBoards) {
    SolitaireGame game(3);
    game.start();
    const Board dealt = game.board();
    // Recycling counts as a change too: 24 draws and one recycle make 25 calls, so 201 calls are
    // eight full rounds and one draw, each adding a board.
    for (int i = 0; i < 201; ++i) game.drawFromStock();
    EXPECT_EQ(game.history().size(), 200u);
    for (int i = 0; i < 200; ++i) game.undo();
    EXPECT_TRUE(game.history().empty());
    // The oldest board, the fresh deal, was dropped: the table is one draw after it.
    EXPECT_EQ(game.board().piles[1].size(), 1u);
    EXPECT_NE(game.board(), dealt);
    const Board before = game.board();
    // With the history empty, undo must leave the table alone.
    game.undo();
    EXPECT_EQ(game.board(), before);
}

TEST(SolitaireKeys, ModifiersRepeatsAndIdleKeys) {
    SolitaireGame game(1);
    // Before the game starts D is not handled at all, while Return and space are.
    EXPECT_FALSE(game.handleKey(key(keys::d, "d")));
    // Reported as handled so that it goes no further, but a repeat does not start the game.
    EXPECT_TRUE(game.handleKey(key(keys::returnKey, "\r", 0, true)));
    EXPECT_EQ(game.state(), State::idle);
    EXPECT_TRUE(game.handleKey(key(keys::space, " ")));
    EXPECT_EQ(game.state(), State::running);
    for (keys::ModifierFlags flag : {keys::controlFlag, keys::optionFlag, keys::commandFlag}) {
        // Keys with control, option or command are refused, which leaves them to the caller's
        // shortcuts; the waste stays empty below.
        EXPECT_FALSE(game.handleKey(key(keys::d, "d", flag)));
    }
    EXPECT_TRUE(game.board().piles[1].empty());
    // Shift is let through, so a capital D draws as well.
    EXPECT_TRUE(game.handleKey(key(keys::d, "D", keys::shiftFlag)));
    EXPECT_EQ(game.board().piles[1].size(), 1u);
    // Z undoes the draw, just as U does.
    EXPECT_TRUE(game.handleKey(key(keys::z, "z")));
    EXPECT_TRUE(game.board().piles[1].empty());
    EXPECT_FALSE(game.handleKey(key(keys::q, "q")));
}

TEST(SolitaireKeys, CursorWalksTheTopRowAndTheColumns) {
    SolitaireGame game(1);
    load(game, arranged({{6, {up(13, spades)}}, {12, {down(2, clubs), down(3, clubs), up(9, hearts), up(8, clubs)}}}));
    // 52 cards less the five laid out, which puts the stock's top card at index 46.
    ASSERT_EQ(game.board().piles[0].size(), 47u);
    struct Step {
        keys::KeyCode key;
        Position expected;
    };
    // Each step goes on from where the last one ended, starting at the stock. Going down from the
    // top row enters a column at its first face-up card, index 2 in column 7, while going sideways
    // lands on the top card, index 3. Between the rows, pile 0 leads to 6, 7 to 1, and 5 and 12 to
    // each other.
    const std::vector<Step> steps{
        {keys::left, {5, 0}},    // wraps from the stock to foundation 4
        {keys::down, {12, 2}},   // foundation 4 → column 7 at its first face-up card
        {keys::down, {12, 3}},
        {keys::down, {12, 3}},   // stops at the top card
        {keys::up, {12, 2}},
        {keys::up, {5, 0}},      // above the face-up part: back to the top row
        {keys::up, {5, 0}},      // the top row goes no higher
        {keys::right, {0, 46}},  // wraps to the stock, at its top card
        {keys::down, {6, 0}},
        {keys::left, {12, 3}},   // columns wrap too
        {keys::right, {6, 0}},
        {keys::right, {7, 0}},   // an empty column
        {keys::up, {1, 0}},
    };
    for (const auto& step : steps) {
        EXPECT_TRUE(game.handleKey(key(step.key)));
        EXPECT_EQ(game.cursor(), step.expected) << step.expected.pile << "/" << step.expected.index;
    }
}

TEST(SolitaireKeys, SummaryNamesThePileTheCardAndTheMessage) {
    SolitaireGame game(1);
    EXPECT_EQ(game.accessibilitySummary(),
              "Solitaire. Deal 1. Score 0. Stock: Empty. Draw a card or choose a face-up card.");
    load(game, arranged({{2, {up(1, hearts)}}, {6, {down(5, clubs), up(12, hearts)}}}));
    // The first select picks the queen up, so the summary ends with the request for a destination.
    game.select(6, 1);
    EXPECT_EQ(game.accessibilitySummary(), "Solitaire. Deal 1. Score 10. Column 1: Q \u2665. Choose a destination. "
                                           "Enter moves. Space clears the same selection.");
    game.select(6, 1);
    // The card at index 0 is face down: the cursor goes to it but nothing is picked, and the
    // summary must not give away its rank or suit.
    game.select(6, 0);
    EXPECT_EQ(game.accessibilitySummary(),
              "Solitaire. Deal 1. Score 10. Column 1: Face-down card. Choose a face-up card.");
}

}  // namespace
}  // namespace lumetto
