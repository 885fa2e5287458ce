/*
 * Checks how a Solitaire game is written to bytes and read back. Saves come from a live game or
 * from saveJson over a hand-built Board, whose JSON the tests edit before passing it to restore. A
 * good save replaces the game's state, a table that breaks the rules throws SaveError and leaves
 * the game as it was, and undecodable data throws the decoder's own exception. Pile 0 is the
 * stock, 1 the waste, 2 to 5 the foundations and 6 to 12 the columns.
 */
#include <gtest/gtest.h>

#include <functional>

#include "games/SolitaireFixtures.h"
#include "games/arcade/ArcadeJson.h"

namespace lumetto {
namespace {

using namespace solitairetest;
using json = nlohmann::ordered_json;

// A running table: columns with face-down cards under face-up runs, something on the waste and a foundation.
Board runningTable() {
    // The keys are pile numbers and the cards run from bottom to top. The tests below address
    // these cards by pile and index, so a change here shifts what they hit.
    return arranged({{1, {up(4, clubs), up(9, diamonds)}},
                     {2, {up(1, hearts), up(2, hearts)}},
                     {6, {down(5, clubs), up(9, spades), up(8, hearts)}},
                     {7, {up(13, diamonds)}},
                     {8, {down(6, spades), down(7, spades), up(6, hearts)}}});
}

TEST(SolitaireSave, AFreshGameSavesTheEmptyTableAndRestores) {
    SolitaireGame game(11);
    const files::Bytes data = game.saveData();
    const json saved = json::parse(data.begin(), data.end());
    // Both sides are compared as text, and ordered_json keeps insertion order, so the key order is
    // pinned as well as the values. No held key appears while nothing is selected.
    EXPECT_EQ(saved.dump(),
              json({{"version", 1},
                    {"state", "idle"},
                    {"board", toJson(Board{.piles = {}, .deal = 1, .completedScore = 0, .seed = 11})},
                    {"history", json::array()},
                    {"cursor", {{"pile", 0}, {"index", 0}}},
                    {"best", 0}})
                  .dump());
    SolitaireGame other(1);
    other.restore(data);
    EXPECT_EQ(other.board(), game.board());
    EXPECT_EQ(other.message(), "Saved deal restored.");
}

TEST(SolitaireSave, APlayedGameRoundTripsWithItsHistoryAndSelection) {
    SolitaireGame game(21);
    game.start();
    for (int i = 0; i < 5; ++i) game.drawFromStock();
    game.select(1, static_cast<std::int64_t>(game.board().piles[1].size()) - 1);
    // Without a selection, the comparison of held() below would match two empty values and prove
    // nothing.
    ASSERT_TRUE(game.held());
    SolitaireGame copy(0);
    copy.restore(game.saveData());
    EXPECT_EQ(copy.board(), game.board());
    EXPECT_EQ(copy.history(), game.history());
    EXPECT_EQ(copy.held(), game.held());
    EXPECT_EQ(copy.cursor(), game.cursor());
    EXPECT_EQ(copy.state(), GameState::running);
    EXPECT_EQ(copy.saveData(), game.saveData());
    // The generator is saved with the board: both continue alike.
    copy.undo();
    game.undo();
    copy.reset();
    game.reset();
    copy.start();
    game.start();
    EXPECT_EQ(copy.board(), game.board());
}

struct Rejection {
    const char* name;
    std::function<void(json&)> damage;
};

// Every case edits a save that is valid before the damage: RestoreNeverLowersTheBest restores the
// same table with only best changed. The two cases about wrongly stacked cards keep the deck
// complete, so the stacking is their one fault.
TEST(SolitaireSave, RefusesEveryTableThatCouldNotArise) {
    const auto card = [](std::int64_t rank, std::int64_t suit, bool faceUp) {
        return json{{"suit", suit}, {"rank", rank}, {"faceUp", faceUp}};
    };
    const std::vector<Rejection> cases{
        {"version 2", [](json& j) { j["version"] = 2; }},
        {"state dead", [](json& j) { j["state"] = "dead"; }},
        {"negative best", [](json& j) { j["best"] = -1; }},
        {"12 piles", [](json& j) { j["board"]["piles"].erase(12); }},
        {"51 cards", [](json& j) { j["board"]["piles"][0].erase(0); }},
        {"53 cards", [&](json& j) { j["board"]["piles"][0].push_back(card(1, 0, false)); }},
        {"two aces of spades",
         [&](json& j) {
             // The stock starts with the ace and the 2 of spades: the 2 becomes a second ace.
             j["board"]["piles"][0][1]["rank"] = 1;
         }},
        {"rank 14", [&](json& j) { j["board"]["piles"][0][0]["rank"] = 14; }},
        {"face-up card in the stock", [](json& j) { j["board"]["piles"][0][0]["faceUp"] = true; }},
        {"face-down card in the waste", [](json& j) { j["board"]["piles"][1][0]["faceUp"] = false; }},
        {"2♥ on A♠",
         [&](json& j) {
             // Swap the suits of the two aces: the hearts foundation now starts with the ace of spades.
             for (auto& pile : j["board"]["piles"]) {
                 for (auto& c : pile) {
                     // The else matters: an ace just turned from spades to hearts would otherwise
                     // match the second test and be turned straight back.
                     if (c["rank"] == 1 && c["suit"] == 0) c["suit"] = 1;
                     else if (c["rank"] == 1 && c["suit"] == 1) c["suit"] = 0;
                 }
             }
         }},
        {"red 6 on red 7",
         [&](json& j) {
             // Column 8 goes from 6♠ and 7♠ face down under 6♥ to 6♠ face down under 7♦ and 6♥
             // face up. The ranks still descend, so only the colours clash.
             auto& column = j["board"]["piles"][8];
             column[2] = card(6, 1, true);
             column[1] = card(7, 2, true);
             // 7♦ came from the stock: give the stock the 7♠ instead.
             for (auto& c : j["board"]["piles"][0]) {
                 if (c["rank"] == 7 && c["suit"] == 2) c["suit"] = 0;
             }
         }},
        {"column without a face-up card", [](json& j) { j["board"]["piles"][8][2]["faceUp"] = false; }},
        {"deal 3 with 1000 banked",
         [](json& j) {
             // Deal 3 means two finished deals at 1000 each, so 2000 would have to be banked, as
             // in the accepted save of the next test.
             j["board"]["deal"] = 3;
             j["board"]["completedScore"] = 1000;
         }},
        {"deal 0", [](json& j) { j["board"]["deal"] = 0; }},
        {"201 history boards",
         [](json& j) {
             for (int i = 0; i < 201; ++i) j["history"].push_back(j["board"]);
         }},
        {"short history board",
         [](json& j) {
             j["history"].push_back(j["board"]);
             j["history"][0]["piles"][0].erase(0);
         }},
        {"held on the stock", [](json& j) { j["held"] = {{"pile", 0}, {"index", 0}}; }},
        {"held on a face-down card", [](json& j) { j["held"] = {{"pile", 6}, {"index", 0}}; }},
        {"held below the waste top", [](json& j) { j["held"] = {{"pile", 1}, {"index", 0}}; }},
        {"held past the pile", [](json& j) { j["held"] = {{"pile", 7}, {"index", 1}}; }},
        {"cursor at the pile size", [](json& j) { j["cursor"] = {{"pile", 7}, {"index", 1}}; }},
        {"cursor on pile 13", [](json& j) { j["cursor"] = {{"pile", 13}, {"index", 0}}; }},
        {"idle with a full table", [](json& j) { j["state"] = "idle"; }},
    };
    // A fresh save per case keeps one case's damage out of the next. The game is already started,
    // so comparing with before shows that a refused restore leaves a table in play untouched.
    for (const auto& c : cases) {
        json save = saveJson(runningTable());
        c.damage(save);
        SolitaireGame game(1);
        game.start();
        const files::Bytes before = game.saveData();
        try {
            game.restore(bytes(save.dump()));
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const SolitaireGame::SaveError& error) {
            EXPECT_STREQ(error.what(), "Invalid Solitaire save.") << c.name;
        }
        EXPECT_EQ(game.saveData(), before) << c.name;
    }
}

TEST(SolitaireSave, DecodingFailuresPassThroughAndAcceptedEdgesRestore) {
    SolitaireGame game(1);
    json missing = saveJson(runningTable());
    missing.erase("cursor");
    EXPECT_THROW(game.restore(bytes(missing.dump())), SnapshotDecodeError);
    json mistyped = saveJson(runningTable());
    mistyped["board"]["seed"] = -1;
    EXPECT_THROW(game.restore(bytes(mistyped.dump())), SnapshotDecodeError);
    EXPECT_THROW(game.restore(bytes("{")), nlohmann::json::exception);

    json later = saveJson(runningTable());
    later["board"]["deal"] = 3;
    later["board"]["completedScore"] = 2000;
    later["cursor"] = {{"pile", 3}, {"index", 0}};  // index 0 of an empty pile
    // Index 1 of column 6 is the 9♠ with the 8♥ on it: a column lets a face-up run be held, while
    // the waste gives only its top card.
    later["held"] = {{"pile", 6}, {"index", 1}};
    EXPECT_NO_THROW(game.restore(bytes(later.dump())));
    // 2000 banked plus 10 for each of the two hearts on the foundation.
    EXPECT_EQ(game.score(), 2020);
    EXPECT_EQ(game.held(), (SolitaireGame::Position{6, 1}));

    // A paused save comes back running. The restore above left a card held, so the empty selection
    // also shows that the old one is dropped.
    json paused = saveJson(runningTable(), "paused");
    game.restore(bytes(paused.dump()));
    EXPECT_EQ(game.state(), GameState::running);
    EXPECT_FALSE(game.held());
}

TEST(SolitaireSave, RestoreNeverLowersTheBest) {
    SolitaireGame game(1);
    game.setBest(900);
    json save = saveJson(runningTable());
    save["best"] = 300;
    game.restore(bytes(save.dump()));
    EXPECT_EQ(game.best(), 900);

    // The 45 foundation cards, K♣ in column 6 and 7♣ to Q♣ in the stock make up the 52. The score
    // is 1000 + 45 × 10 = 1450, above the 900 set earlier, so restoring lifts the best without
    // counting as beating it.
    auto piles = foundationsUpTo({13, 13, 13, 6});
    Board board;
    for (const auto& [pile, cards] : piles) board.piles[static_cast<std::size_t>(pile)] = cards;
    board.piles[6] = {up(13, clubs)};
    for (std::int64_t rank = 7; rank <= 12; ++rank) board.piles[0].push_back(down(rank, clubs));
    board.deal = 2;
    board.completedScore = 1000;
    game.restore(bytes(saveJson(board).dump()));
    EXPECT_EQ(game.best(), 1450);
    EXPECT_FALSE(game.didBeatBest());
}

}  // namespace
}  // namespace lumetto
