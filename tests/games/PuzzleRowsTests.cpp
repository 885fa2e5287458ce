/*
 * Plays solitaire and word scramble the way the app reaches them: a row is looked up in the game
 * table, makes a session from an environment, and the session then takes clicks, keys and ticks.
 * Each played session is saved and restored into a second one made by the same row, and the two
 * saves must match. Afterwards the session is drawn at scales 1 and 2 and single pixels are
 * compared with expected colours. A last test loads a handwritten word scramble save to reach an
 * exact state for drawing.
 */
#include <gtest/gtest.h>

#include "games/PuzzleKeys.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "games/GameTable.h"
#include "games/puzzle/solitaire/SolitaireGame.h"
#include "games/puzzle/wordScramble/WordScrambleGame.h"
#include "platform/gfx/ImageSurface.h"
#include "platform/keys/KeyCodes.h"
#include "support/Fonts.h"

namespace lumetto {
namespace {

using puzzletest::key;

GameEnvironment environment() {
    GameEnvironment e;
    std::uint64_t word = 12345;
    // The counter is captured by value and lives in the closure, so each environment starts again
    // from 12345 and test runs repeat. The unsigned addition wraps round at 2^64, which is well
    // defined.
    e.randomWord = [word]() mutable { return word += 0x9E3779B97F4A7C15ull; };
    e.reducesMotion = [] { return false; };
    e.resources = std::filesystem::path(LUMETTO_SOURCE_DIR) / "resources";
    return e;
}

gfx::Pixel rgb(double r, double g, double b) {
    // Expects fractions from 0 to 1 and rounds to the nearest byte: 0.035 × 255 = 8.925 becomes 9.
    // Anything above 1 would not fit the byte.
    auto c = [](double v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
    return {c(r), c(g), c(b), 255};
}

::testing::AssertionResult near(const gfx::Pixel& actual, const gfx::Pixel& expected) {
    // Two steps either way allow for rounding in the drawing, so an expected 9 accepts 7 to 11.
    // Alpha is not compared; where a pixel must be clear, the tests check its alpha directly.
    auto close = [](int a, int b) { return std::abs(a - b) <= 2; };
    if (close(actual.red, expected.red) && close(actual.green, expected.green) && close(actual.blue, expected.blue)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "pixel (" << int(actual.red) << ", " << int(actual.green) << ", "
                                         << int(actual.blue) << ")";
}

// Sizes and sample points are in points, so the callers use the same coordinates at either scale.
// The inner block ends the context's life before the surface is handed back.
gfx::ImageSurface render(const GameSession& session, Size size, double scale) {
    gfx::ImageSurface surface(size, scale);
    {
        gfx::Context context = surface.context();
        session.draw(context, size);
    }
    return surface;
}

class PuzzleRows : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the fonts are fixed before anything is laid
    // out or drawn.
    static void SetUpTestSuite() { lumetto::testing::pinFonts(); }
};

TEST_F(PuzzleRows, SolitaireIsPlayedThroughItsRowAndResumesExactly) {
    const GameRow* row = findGameRow(ArcadeGame::solitaire);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->slotKey, "solitaire");
    // An assertion that stops the test, because the next line indexes the first key.
    ASSERT_EQ(row->keys.size(), 1u);
    EXPECT_EQ(row->keys[0].key, keys::r);
    auto session = row->make(environment());
    session->setLayoutWidth(320);
    EXPECT_FALSE(session->supportsPause());
    EXPECT_EQ(session->preferredSize(), (Size{320, 136}));
    // A click anywhere in the area deals.
    session->mouseDown({300, 3}, session->preferredSize());
    EXPECT_EQ(session->state(), GameState::running);
    // Dealing makes the area 18 points taller, from 136 to 154. Clicks and drawing after this must
    // use the new size, or positions counted from its height would miss.
    EXPECT_EQ(session->preferredSize(), (Size{320, 154}));
    EXPECT_TRUE(session->keyDown(key(keys::d, "d")));
    // A click on the stock draws again.
    session->mouseDown({20, 154 - 20}, session->preferredSize());
    auto& game = dynamic_cast<SolitaireGame&>(*session);
    // One card came from the d key and one from the click on the stock, so a missed input leaves
    // fewer than two.
    EXPECT_EQ(game.board().piles[1].size(), 2u);

    auto resumed = row->make(environment());
    // This session was given no layout width and no moves, so matching bytes depend on what the
    // save carries.
    resumed->restore(session->saveData());
    EXPECT_EQ(resumed->saveData(), session->saveData());

    for (double scale : {1.0, 2.0}) {
        const Size size = session->preferredSize();
        const auto surface = render(*session, size, scale);
        // The cursor stays on the stock after drawing: its top card, a back, is outlined in the accent colour.
        EXPECT_TRUE(near(surface.pixelAt({8.5, size.height - 30}), rgb(224 / 255.0, 85 / 255.0, 39 / 255.0))) << scale;
        EXPECT_TRUE(near(surface.pixelAt({14, size.height - 40}), rgb(0.2, 0.155, 0.115))) << scale;  // the back
        // Slot 2 stays empty; foundation 1 shows its empty slot.
        EXPECT_EQ(surface.pixelAt({8 + 44.29 * 2 + 20, size.height - 30}).alpha, 0) << scale;
        // Slots start at 8 and repeat about every 44.29 points, so slot 3 begins at 8 + 132.87 =
        // 140.87 and the sample lies 3 points inside it. The expected grey is 9, far enough from 0
        // that an undrawn pixel fails.
        EXPECT_TRUE(near(surface.pixelAt({8 + 44.29 * 3 + 3, size.height - 12}), rgb(0.035, 0.035, 0.035))) << scale;
    }
}

TEST_F(PuzzleRows, WordScrambleIsPlayedThroughItsRowOnTheShippedRacks) {
    const GameRow* row = findGameRow(ArcadeGame::wordScramble);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->slotKey, "wordScramble");
    EXPECT_TRUE(row->keys.empty());
    auto session = row->make(environment());
    auto& game = dynamic_cast<WordScrambleGame&>(*session);
    EXPECT_TRUE(game.lexicon().isComplete());
    EXPECT_GT(game.lexicon().racks().size(), 30u);
    session->setLayoutWidth(305);
    const Size size = session->preferredSize();
    EXPECT_EQ(size, (Size{305, 166}));

    session->mouseDown({150, 100}, size);
    EXPECT_EQ(session->state(), GameState::running);
    // Clicking every tile spells the rack's own letters.
    for (const Rect& tile : WordScrambleGame::tileFrames(size)) session->mouseDown({tile.midX(), tile.midY()}, size);
    EXPECT_EQ(game.input().size(), 6u);
    // A copy of the text, so the comparison after the extra click is with the letters as they were
    // before it.
    const std::string typed = game.input();
    session->mouseDown({game.tileFrames(size)[0].midX(), game.tileFrames(size)[0].midY()}, size);
    EXPECT_EQ(game.input(), typed);  // every tile taken
    const Rect submit = WordScrambleGame::submitButtonFrame(size);
    EXPECT_DOUBLE_EQ(submit.minX(), 269);
    // The last tile ends 8 points before the right edge: 305 - 8 = 297.
    EXPECT_DOUBLE_EQ(WordScrambleGame::tileFrames(size)[5].maxX(), 297);
    session->mouseDown({submit.midX(), submit.midY()}, size);
    // The rack's letters in tile order need not form a word, so the test asks just that submitting
    // replaced the opening prompt, whichever answer came.
    EXPECT_NE(game.feedback(), "Enter submits your word.");

    // This second has to pass before the drawing below, which expects 59 of 60 left. On a bar from
    // 8 to 297 the fill would end near 8 + 289 × 59/60 = 292.2, between the samples at 280 and
    // 295.
    session->tick(1, true);
    EXPECT_TRUE(session->keyDown(key(keys::space, " ")));
    auto resumed = row->make(environment());
    resumed->restore(session->saveData());
    EXPECT_EQ(resumed->saveData(), session->saveData());
    EXPECT_EQ(resumed->state(), GameState::paused);

    for (double scale : {1.0, 2.0}) {
        const auto surface = render(*session, size, scale);
        const gfx::Pixel accent = rgb(224 / 255.0, 85 / 255.0, 39 / 255.0);
        // 59 of 60 seconds left: the bar is orange near its right end but not at it.
        EXPECT_TRUE(near(surface.pixelAt({280, size.height - 9.5}), accent)) << scale;
        EXPECT_TRUE(near(surface.pixelAt({295, size.height - 9.5}), rgb(0.15, 0.15, 0.15))) << scale;
        // The submit button and three dashed empty word slots (one row of 11-point dashes).
        EXPECT_TRUE(near(surface.pixelAt({submit.minX() + 3, submit.midY()}), accent)) << scale;
        EXPECT_TRUE(near(surface.pixelAt({20, 20}), rgb(0.045, 0.045, 0.045))) << scale;
    }
}

TEST_F(PuzzleRows, TakenTilesAndFilledSlotsAreDrawnDimmedAndSolid) {
    // The lexicon has no sources; the rack's letters come from the save instead, so the test does
    // not depend on the shipped word lists.
    WordScrambleGame game(3, std::make_shared<const WordScrambleLexicon>(WordScrambleLexicon::Sources{}),
                          [] { return false; });
    nlohmann::json s = {{"version", 2}, {"state", "running"}, {"score", 90}, {"best", 90}, {"round", 1},
                        {"remaining", 30.0}, {"rackIndex", 17}, {"letters", "BUTTON"}, {"input", ""},
                        {"found", {"BUT"}}, {"randomState", 1}};
    const std::string text = s.dump();
    game.restore(files::Bytes(text.begin(), text.end()));
    // Needed after the restore so that the clicks below reach a running round, even though the
    // save already says running.
    game.resume();
    const Size size{305, 166};
    const auto tiles = WordScrambleGame::tileFrames(size);
    // BUTTON has a T at tiles 2 and 3. Clicking tile 3 types a T, yet the drawing marks tile 2 as
    // taken: typed letters use up the first matching tile, not the one clicked.
    game.handleClick({tiles[3].midX(), tiles[3].midY()}, size);
    EXPECT_EQ(game.input(), "T");
    const auto surface = render(game, size, 1);
    // Taken and free differ by about 8 byte steps, 26 against 34, more than the tolerances of 2 on
    // both can bridge, so neither shade passes for the other.
    EXPECT_TRUE(near(surface.pixelAt({tiles[2].minX() + 4, tiles[2].midY()}), rgb(0.1, 0.1, 0.1)));     // taken
    EXPECT_TRUE(near(surface.pixelAt({tiles[3].minX() + 4, tiles[3].midY()}), rgb(0.135, 0.135, 0.135)));  // free
    EXPECT_TRUE(near(surface.pixelAt({12, 28}), rgb(0.12, 0.12, 0.12)));  // the found word's slot
    game.handleClick({tiles[2].midX(), tiles[2].midY()}, size);
    game.handleClick({tiles[3].midX(), tiles[3].midY()}, size);
    game.handleClick({tiles[2].midX(), tiles[2].midY()}, size);
    // Three more clicks on the two T tiles end at two letters, because the rack has no third T to
    // give.
    EXPECT_EQ(game.input(), "TT");
}

}  // namespace
}  // namespace lumetto
