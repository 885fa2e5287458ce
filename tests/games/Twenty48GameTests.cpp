/*
 * Checks the rules of Twenty48Game through its public interface: sliding and merging, seeded
 * spawning, keys and clicks, best tracking, and saving and restoring. Most tests build a JSON save
 * of a chosen board and pass it to restore, which puts the game in a known position and generator
 * state. They then move, press a key or click, and compare the board, state and generator state
 * with expected values. Because spawns follow from the generator state, whole boards can be
 * compared exactly. Each test builds its own games, so the tests share nothing but constants and
 * helpers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "games/puzzle/twenty48/Twenty48Game.h"
#include "platform/keys/KeyCodes.h"
#include "platform/view/Events.h"

namespace lumetto {
namespace {

using Board = Twenty48Game::Board;
using Direction = Twenty48Game::Direction;
using State = GameState;

// The largest power of two that a signed 64-bit cell can hold, as doubling it would need 2^63. The
// 64-bit literal matters, since shifting a 32-bit int by 62 is undefined.
constexpr std::int64_t twoTo62 = std::int64_t{1} << 62;

files::Bytes bytes(const std::string& text) { return files::Bytes(text.begin(), text.end()); }

std::string text(const files::Bytes& data) { return std::string(data.begin(), data.end()); }

// A well-formed version 2 save of the board in the given state.
std::string saveText(const Board& board, const std::string& state, std::uint64_t randomState = 99) {
    // Score and best both take the highest tile, because a version 2 save is refused when its
    // score differs from that tile. A board holding 2, 4 and 8 gives 8; an all-empty board gives
    // 0, as an idle save needs.
    const std::int64_t highest = *std::max_element(board.begin(), board.end());
    nlohmann::ordered_json j;
    j["version"] = 2;
    j["board"] = board;
    j["score"] = highest;
    j["best"] = highest;
    j["state"] = state;
    // The value stays unsigned up to the JSON number, so generator states above 2^63 are written
    // without turning negative.
    j["randomState"] = randomState;
    j["didBeatBest"] = false;
    return j.dump();
}

// A game restored to the board, so that tests start from a known position.
void load(Twenty48Game& game, const Board& board, const std::string& state = "running", std::uint64_t random = 99) {
    // The board has to satisfy the checks in restore. A running board needs at least two tiles and
    // a possible move, and a dead one must have no move left; otherwise restore throws and the
    // test fails here. The saved generator state also replaces the seed given to the constructor.
    game.restore(bytes(saveText(board, state, random)));
}

int tileCount(const Board& board) {
    return static_cast<int>(std::count_if(board.begin(), board.end(), [](std::int64_t v) { return v != 0; }));
}

// Both character fields receive the same text, so these events look like presses without a
// modifier that changes the character.
KeyEvent key(keys::KeyCode code, std::string characters, bool repeat = false) {
    KeyEvent event;
    event.keyCode = code;
    event.characters = characters;
    event.charactersIgnoringModifiers = characters;
    event.isRepeat = repeat;
    return event;
}

// No tile can slide or merge in any direction, and there is no empty cell.
const Board lockedBoard{2, 4, 2, 4, 4, 2, 4, 2, 2, 4, 2, 4, 4, 2, 4, 2};

TEST(Twenty48Slide, LinesSlideAndMergeFromTheLeadingEdge) {
    struct Case {
        std::array<std::int64_t, 4> in, out;
    };
    // Index 0 is the edge the tiles slide towards. A tile made by a merge does not merge again in
    // the same slide: 2, 2, 4 becomes 4, 4 and not 8. With three equal tiles the pair nearest the
    // edge merges, so 4, 4, 4 becomes 8, 4.
    const Case cases[] = {
        {{2, 2, 2, 2}, {4, 4, 0, 0}},
        {{2, 2, 4, 0}, {4, 4, 0, 0}},
        {{4, 4, 4, 0}, {8, 4, 0, 0}},
        {{2, 0, 2, 2}, {4, 2, 0, 0}},
        {{2, 2, 2, 0}, {4, 2, 0, 0}},
        {{2, 4, 8, 16}, {2, 4, 8, 16}},
        {{0, 0, 0, 2}, {2, 0, 0, 0}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{4, 4, 8, 8}, {8, 16, 0, 0}},
        {{twoTo62 / 2, twoTo62 / 2, 0, 0}, {twoTo62, 0, 0, 0}},
        // Merging two 2^62 tiles would overflow a signed 64-bit cell.
        {{twoTo62, twoTo62, 0, 0}, {twoTo62, twoTo62, 0, 0}},
        {{0, twoTo62, 0, twoTo62}, {twoTo62, twoTo62, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Twenty48Game::slideLine(c.in), c.out)
            << c.in[0] << "," << c.in[1] << "," << c.in[2] << "," << c.in[3];
    }
}

TEST(Twenty48Slide, EachDirectionSlidesItsLinesTowardsItsEdge) {
    // Only cell 5 is left empty by the slides below, so the spawn lands in a known set of cells.
    const Board start{2, 2, 0, 0,  //
                      0, 0, 0, 0,  //
                      0, 0, 0, 0,  //
                      0, 0, 0, 0};
    struct Case {
        Direction direction;
        Board expected;  // before the spawn
    };
    // Up is absent because both tiles already sit in the top row and differ in column, so an
    // upward move would change nothing and return false. The next test covers that direction.
    const Case cases[] = {
        {Direction::left, {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {Direction::right, {0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {Direction::down, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0, 0}},
    };
    for (const auto& c : cases) {
        Twenty48Game game(7);
        load(game, start);
        ASSERT_TRUE(game.move(c.direction));
        // A copy, so that the spawned tile can be taken out again before the comparison.
        Board without = game.board();
        int spawned = 0;
        for (int i = 0; i < 16; ++i) {
            // A cell that should be empty but is filled must hold the spawn. After the left move
            // the expected board has just a 4 in cell 0, so a new tile in one of the other fifteen
            // cells is counted and cleared. A second stray tile would make the count 2.
            if (c.expected[i] == 0 && without[i] != 0) {
                EXPECT_TRUE(without[i] == 2 || without[i] == 4);
                without[i] = 0;
                ++spawned;
            }
        }
        EXPECT_EQ(spawned, 1);
        EXPECT_EQ(without, c.expected);
    }
}

TEST(Twenty48Slide, ColumnsMergeUpwardsWithPairsFromTheTop) {
    Twenty48Game game(3);
    load(game, {2, 0, 0, 0,  //
                2, 0, 0, 0,  //
                2, 0, 0, 0,  //
                4, 0, 0, 0});
    ASSERT_TRUE(game.move(Direction::up));
    // The column 2, 2, 2, 4 becomes 4, 2, 4: the top two merge, the third 2 has no partner, and
    // the 4 below it stays apart.
    EXPECT_EQ(game.board()[0], 4);
    EXPECT_EQ(game.board()[4], 2);
    EXPECT_EQ(game.board()[8], 4);
    // This cell is empty after the slide and could receive the spawn. It stays empty because the
    // generator state of 99 from the save places the new tile elsewhere, so another default state
    // could break this line.
    EXPECT_EQ(game.board()[12], 0);
    // Three tiles are left in the column, and the spawn is the fourth.
    EXPECT_EQ(tileCount(game.board()), 4);
}

TEST(Twenty48Generator, StartSpawnsFromTheSeededSequence) {
    struct Case {
        std::uint64_t seed;
        Board board;
        std::uint64_t randomState;
    };
    // These boards and end states pin the generator itself. Changing its arithmetic, the number or
    // order of draws, or the way a draw picks a cell or value changes them, and a saved game would
    // then continue differently.
    const Case cases[] = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2}, 7401132627792533940ULL},
        // One tile in ten is a 4.
        {45, {0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0}, 10613142546274845361ULL},
    };
    for (const auto& c : cases) {
        Twenty48Game game(c.seed);
        game.start();
        EXPECT_EQ(game.board(), c.board) << c.seed;
        EXPECT_EQ(game.randomState(), c.randomState) << c.seed;
        EXPECT_EQ(game.state(), State::running);
    }
}

TEST(Twenty48Generator, AMoveSpawnsOneTileFromTheContinuedSequence) {
    Twenty48Game game(0);
    game.start();
    ASSERT_TRUE(game.move(Direction::left));
    // Seed 0 starts with a 2 in cells 14 and 15. Sliding left merges them into the 4 in cell 12,
    // and the next draws put a 2 in cell 10.
    const Board expected{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 4, 0, 0, 0};
    EXPECT_EQ(game.board(), expected);
    EXPECT_EQ(game.randomState(), 10346034117385188870ULL);
}

TEST(Twenty48Move, AMoveThatChangesNothingSpawnsNothingAndLeavesTheGeneratorAlone) {
    Twenty48Game game(5);
    const Board board{2, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    load(game, board, "running", 12345);
    int changes = 0;
    game.onChange = [&] { ++changes; };

    // The 2 and 4 already touch the left and top edges and differ in value, so neither direction
    // can slide or merge them.
    EXPECT_FALSE(game.move(Direction::left));
    EXPECT_FALSE(game.move(Direction::up));
    // The result of handleKey says whether the key was used, not whether the board changed. It is
    // true here although the same move returned false above.
    EXPECT_TRUE(game.handleKey(key(keys::left, "")));  // still a used key
    EXPECT_EQ(game.board(), board);
    EXPECT_EQ(game.randomState(), 12345u);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(game.state(), State::running);
}

TEST(Twenty48Move, AnEffectiveMoveCallsOnChangeOnce) {
    Twenty48Game game(5);
    load(game, {2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    int changes = 0;
    game.onChange = [&] { ++changes; };
    EXPECT_TRUE(game.move(Direction::left));
    // The merge and the spawn are reported together, not as two changes.
    EXPECT_EQ(changes, 1);
}

TEST(Twenty48Move, NothingMovesUnlessRunning) {
    Twenty48Game idle(1);
    EXPECT_FALSE(idle.move(Direction::left));
    EXPECT_EQ(tileCount(idle.board()), 0);
    // The generator still holds its seed, so a refused move makes no draw. Calling move does not
    // start an idle game, whereas a direction key does.
    EXPECT_EQ(idle.randomState(), 1u);
}

TEST(Twenty48Over, FillingTheLastCellWithNoMergeLeftEndsTheGame) {
    Twenty48Game game(11);
    // Whatever tile lands in cell 12 (2 or 4), its neighbours 8 and 32 leave no merge.
    load(game, {2, 4, 2, 4,    //
                4, 2, 4, 2,    //
                8, 16, 8, 16,  //
                32, 64, 32, 0});
    // The upper rows are full and have no equal neighbours. The bottom row slides to 0, 32, 64,
    // 32, which leaves cell 12 as the one place for the spawn.
    ASSERT_TRUE(game.handleKey(key(keys::right, "")));
    EXPECT_EQ(game.state(), State::dead);
    EXPECT_EQ(tileCount(game.board()), 16);
    EXPECT_FALSE(Twenty48Game::canMove(game.board()));
    EXPECT_EQ(nlohmann::json::parse(text(game.saveData()))["state"], "dead");

    const Board over = game.board();
    const auto random = game.randomState();
    // Direction keys are still reported as used on a dead game but do not start a new one, unlike
    // on an idle game. This keeps a held arrow from wiping the final board.
    for (auto code : {keys::left, keys::right, keys::up, keys::down}) {
        EXPECT_TRUE(game.handleKey(key(code, "")));
    }
    EXPECT_EQ(game.board(), over);
    EXPECT_EQ(game.randomState(), random);
    EXPECT_EQ(game.state(), State::dead);
}

TEST(Twenty48Over, SpaceReturnRAndAClickStartANewGame) {
    struct Case {
        const char* name;
        std::function<void(Twenty48Game&)> act;
    };
    const Case cases[] = {
        {"space", [](Twenty48Game& g) { EXPECT_TRUE(g.handleKey(key(keys::space, " "))); }},
        {"return", [](Twenty48Game& g) { EXPECT_TRUE(g.handleKey(key(keys::returnKey, "\r"))); }},
        {"r", [](Twenty48Game& g) { EXPECT_TRUE(g.handleKey(key(keys::r, "r"))); }},
        {"click",
         [](Twenty48Game& g) {
             // The point lies inside the board square, which runs from 8 to 310 on both axes at
             // this size.
             g.handleClick({100, 100}, {320, 318});
         }},
    };
    for (const auto& c : cases) {
        Twenty48Game game(4);
        load(game, lockedBoard, "dead");
        ASSERT_EQ(game.state(), State::dead);
        c.act(game);
        EXPECT_EQ(game.state(), State::running) << c.name;
        // Two tiles show that the board was cleared and filled afresh; the locked board had
        // sixteen.
        EXPECT_EQ(tileCount(game.board()), 2) << c.name;
    }
}

TEST(Twenty48Cap, TilesOfTwoTo62NeverMerge) {
    Board full;
    full.fill(twoTo62);
    // Every neighbour is equal and yet no move exists, so canMove has to apply the same cap as
    // slideLine. If they disagreed, a full board like this would count as playable with no move
    // that changes it.
    EXPECT_FALSE(Twenty48Game::canMove(full));

    Board halves;
    halves.fill(twoTo62);
    // Two neighbours of 2^61 can still merge into 2^62, which gives this full board one legal
    // merge.
    halves[0] = halves[1] = twoTo62 / 2;
    EXPECT_TRUE(Twenty48Game::canMove(halves));

    Twenty48Game game(2);
    load(game, full, "dead");
    // The score is the highest tile, not a sum. Adding up sixteen tiles of 2^62 would give 2^66,
    // beyond 64 bits.
    EXPECT_EQ(game.score(), twoTo62);
    EXPECT_EQ(game.state(), State::dead);

    Twenty48Game pair(2);
    load(pair, {twoTo62, twoTo62, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // The move counts as effective because the tiles slide to cells 2 and 3, even though they do
    // not merge there.
    ASSERT_TRUE(pair.move(Direction::right));
    EXPECT_EQ(pair.board()[2], twoTo62);
    EXPECT_EQ(pair.board()[3], twoTo62);
    EXPECT_EQ(pair.score(), twoTo62);
}

TEST(Twenty48Keys, ADirectionWhileIdleStartsAGameAndMovesInTheSamePress) {
    Twenty48Game pressed(0);
    EXPECT_TRUE(pressed.handleKey(key(keys::left, "")));

    // The twin starts and moves in two explicit calls from the same seed. Equal boards and
    // generator states show that the single key press makes the same draws in the same order.
    Twenty48Game twin(0);
    twin.start();
    ASSERT_TRUE(twin.move(Direction::left));

    EXPECT_EQ(pressed.state(), State::running);
    EXPECT_EQ(pressed.board(), twin.board());
    EXPECT_EQ(pressed.randomState(), twin.randomState());
    EXPECT_EQ(tileCount(pressed.board()), 2);  // two started tiles merged, then one spawned
}

TEST(Twenty48Keys, ArrowsAndLettersMapToDirections) {
    struct Case {
        keys::KeyCode code;
        const char* characters;
        Direction direction;
    };
    const Case cases[] = {
        {keys::left, "", Direction::left}, {keys::right, "", Direction::right}, {keys::up, "", Direction::up},
        {keys::down, "", Direction::down}, {keys::a, "a", Direction::left},     {keys::d, "D", Direction::right},
        {keys::w, "w", Direction::up},     {keys::s, "s", Direction::down},
    };
    // Each direction gives a different result here. The 4 in cell 5 goes to cell 4, 7, 1 or 13 for
    // left, right, up or down, so a key mapped to the wrong direction shows up.
    const Board start{0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    for (const auto& c : cases) {
        // Both games are loaded with the same generator state, so their spawns match and whole
        // boards can be compared.
        Twenty48Game byKey(9), byMove(9);
        load(byKey, start);
        load(byMove, start);
        EXPECT_TRUE(byKey.handleKey(key(c.code, c.characters)));
        byMove.move(c.direction);
        EXPECT_EQ(byKey.board(), byMove.board()) << c.code << " " << c.characters;
    }
}

TEST(Twenty48Keys, RepeatsOfSpaceReturnPAndRAreSwallowed) {
    struct Case {
        keys::KeyCode code;
        const char* characters;
        bool repeat;
        bool used;
        State after;  // from an idle game
    };
    // A repeated space, return, P or R is reported as used but has no effect, so holding one
    // cannot restart the game again and again. A fresh P press is left unused because the game has
    // no pause.
    const Case cases[] = {
        {keys::space, " ", true, true, State::idle},
        {keys::returnKey, "\r", true, true, State::idle},
        {keys::p, "p", true, true, State::idle},
        {keys::r, "r", true, true, State::idle},
        {keys::p, "p", false, false, State::idle},
        {keys::x, "x", false, false, State::idle},
        {keys::space, " ", false, true, State::running},
        {keys::returnKey, "\r", false, true, State::running},
        {keys::r, "R", false, true, State::running},
        // Held arrows keep moving.
        {keys::left, "", true, true, State::running},
    };
    for (const auto& c : cases) {
        Twenty48Game game(1);
        EXPECT_EQ(game.handleKey(key(c.code, c.characters, c.repeat)), c.used) << c.code;
        EXPECT_EQ(game.state(), c.after) << c.code;
    }
}

TEST(Twenty48Keys, RStartsAFreshGameWhileRunning) {
    Twenty48Game game(6);
    load(game, {2, 4, 8, 16, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(game.handleKey(key(keys::r, "r")));
    EXPECT_EQ(game.state(), State::running);
    EXPECT_EQ(tileCount(game.board()), 2);
    // The score is the highest tile, and a fresh game holds just 2s and 4s, so the old 32 would be
    // caught here.
    EXPECT_LE(game.score(), 4);
}

TEST(Twenty48Lifecycle, PauseDoesNothingAndPausingIsNotSupported) {
    Twenty48Game game(1);
    game.start();
    EXPECT_FALSE(game.supportsPause());
    game.pause();
    EXPECT_EQ(game.state(), State::running);
}

TEST(Twenty48Lifecycle, StartWhileRunningDoesNothingAndResetStartsAFreshGame) {
    Twenty48Game game(1);
    load(game, {2, 4, 8, 16, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const auto before = game.board();
    game.start();
    // While running, start leaves the board alone, so calling it twice cannot lose a game. Use
    // reset to restart regardless of progress.
    EXPECT_EQ(game.board(), before);
    game.reset();
    EXPECT_EQ(game.state(), State::running);
    EXPECT_EQ(tileCount(game.board()), 2);
}

TEST(Twenty48Best, TheFirstGameRaisesTheBestAndANewGameClearsDidBeatBest) {
    Twenty48Game game(0);
    std::vector<std::int64_t> raises;
    game.onNewBest = [&](std::int64_t best) { raises.push_back(best); };
    game.start();
    // Seed 0 places two 2s, which lifts the best from 0 to 2.
    EXPECT_EQ(game.best(), 2);
    EXPECT_TRUE(game.didBeatBest());
    ASSERT_TRUE(game.move(Direction::left));  // 2 + 2 = 4
    EXPECT_EQ(game.best(), 4);
    // One call for each new best value: 2 from the start, although two tiles were placed, and 4
    // from the merge.
    EXPECT_EQ(raises, (std::vector<std::int64_t>{2, 4}));

    // The best of 4 survives the reset while the flag is cleared. Matching the best is not beating
    // it, so even a spawned 4 would raise nothing.
    game.reset();
    EXPECT_FALSE(game.didBeatBest());  // the new game's tiles do not exceed 4
    EXPECT_EQ(raises.size(), 2u);
}

TEST(Twenty48Best, AHostBestAboveTheBoardIsKept) {
    Twenty48Game game(0);
    // The best is set before the callback is attached, so the counter sees just what start does.
    game.setBest(2048);
    int raises = 0;
    game.onNewBest = [&](std::int64_t) { ++raises; };
    game.start();
    EXPECT_EQ(game.best(), 2048);
    EXPECT_FALSE(game.didBeatBest());
    EXPECT_EQ(raises, 0);
}

TEST(Twenty48Click, OnlyAClickOnTheBoardWhileNotRunningStartsTheGame) {
    const Size area{320, 318};
    struct Case {
        Point point;
        bool starts;
    };
    // The lower edges belong to the board and the upper ones do not: 8 starts a game and 309.9
    // does too, but 7.9 and 310 do not.
    const Case cases[] = {
        // The board square is (8, 8, 302, 302).
        {{8, 8}, true},      {{309.9, 309.9}, true}, {{160, 160}, true},
        {{7.9, 100}, false}, {{310, 100}, false},    {{100, 311}, false},
    };
    for (const auto& c : cases) {
        Twenty48Game game(1);
        game.handleClick(c.point, area);
        EXPECT_EQ(game.state() == State::running, c.starts) << c.point.x << "," << c.point.y;
    }

    Twenty48Game running(1);
    running.start();
    const auto board = running.board();
    running.handleClick({100, 100}, area);
    EXPECT_EQ(running.board(), board);
}

TEST(Twenty48Session, SummaryAndPreferredSize) {
    Twenty48Game game(1);
    load(game, {2, 0, 0, 4, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0});
    // Cells are read row by row from the top, so the 8 in cell 10 is the third entry of the third
    // row (10 / 4 = 2, 10 % 4 = 2).
    EXPECT_EQ(game.accessibilitySummary(),
              "2048. Score 8. Rows from top: 2, empty, empty, 4; empty, empty, empty, empty; "
              "empty, empty, 8, empty; empty, empty, empty, empty");
    EXPECT_EQ(game.preferredSize(), (Size{320, 318}));
    // The height follows the width less 2 points, so 400 gives 398 as the default 320 gives 318.
    game.layoutWidth = 400;
    EXPECT_EQ(game.preferredSize(), (Size{400, 398}));
    EXPECT_EQ(Twenty48Game(1).score(), 0);
}

TEST(Twenty48Save, WritesVersion2WithItsKeysInOrder) {
    Twenty48Game game(0);
    game.start();
    // The comparison is on the raw text, so key order and spacing count as well as values. The
    // flag is true because start has just raised the best from 0 to 2.
    EXPECT_EQ(text(game.saveData()),
              R"({"version":2,"board":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,2,2],"score":2,"best":2,"state":"running",)"
              R"("randomState":7401132627792533940,"didBeatBest":true})");
}

TEST(Twenty48Save, RoundTripsExactlyIncludingAGeneratorStateAbove2To63) {
    // This is 2^64 − 59, which fits an unsigned 64-bit number but not a signed one.
    const std::uint64_t bigState = 18446744073709551557ULL;
    Twenty48Game original(bigState);
    original.start();
    // The result is ignored on purpose: the round trip has to hold whether or not the move changed
    // the board.
    original.move(Direction::down);
    Twenty48Game restored(1);
    restored.restore(original.saveData());
    EXPECT_EQ(restored.board(), original.board());
    EXPECT_EQ(restored.randomState(), original.randomState());
    EXPECT_EQ(restored.best(), original.best());
    EXPECT_EQ(restored.didBeatBest(), original.didBeatBest());
    EXPECT_EQ(restored.state(), original.state());
    EXPECT_EQ(restored.saveData(), original.saveData());

    // The start above has already advanced the first game's generator, so its state may no longer
    // be above 2^63. Loading the large value directly makes sure that such a state is read back
    // unchanged.
    Twenty48Game big(2);
    load(big, {2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "running", bigState);
    EXPECT_EQ(big.randomState(), bigState);
}

TEST(Twenty48Restore, StatesMapAndNoCallbackRuns) {
    struct Case {
        const char* saved;
        Board board;
        State restored;
    };
    const Board two{2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // A saved pause comes back as running, since the game itself cannot be paused.
    const Case cases[] = {
        {"idle", Board{}, State::idle},
        {"running", two, State::running},
        {"paused", two, State::running},
        {"dead", lockedBoard, State::dead},
    };
    for (const auto& c : cases) {
        Twenty48Game game(1);
        bool called = false;
        // The callbacks are attached before loading so that a call made by restore would be
        // noticed. Restoring the board of two 2s lifts the best from 0 to 2, and even that stays
        // silent.
        game.onChange = [&] { called = true; };
        game.onNewBest = [&](std::int64_t) { called = true; };
        game.layoutWidth = 410;
        load(game, c.board, c.saved);
        EXPECT_EQ(game.state(), c.restored) << c.saved;
        EXPECT_EQ(game.board(), c.board) << c.saved;
        EXPECT_FALSE(called) << c.saved;
        // The layout width belongs to the host and is not part of a save, so restoring must leave
        // it as it was.
        EXPECT_EQ(game.layoutWidth, 410);
    }
}

TEST(Twenty48Restore, ABestIsNeverLowered) {
    Twenty48Game game(1);
    game.setBest(4096);
    load(game, {2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // The save carries a best of 2. The larger of the saved and current values wins, so loading an
    // old save cannot erase a record.
    EXPECT_EQ(game.best(), 4096);
}

TEST(Twenty48Restore, Version1TakesTheBestFromTheBoardAndClearsDidBeatBest) {
    const std::string v1 =
        R"({"version":1,"board":[2,4,0,0,0,0,0,0,0,0,0,0,0,0,0,64],"score":10,"best":1000,"state":"running",)"
        R"("randomState":77,"didBeatBest":true})";
    Twenty48Game game(1);
    game.restore(bytes(v1));
    // The stored score of 10 and best of 1000 are both dropped in favour of the highest tile, 64.
    // Version 1 values need not match any tile, so they cannot be compared with version 2 ones.
    EXPECT_EQ(game.best(), 64);
    EXPECT_FALSE(game.didBeatBest());
    EXPECT_EQ(game.randomState(), 77u);
    EXPECT_EQ(game.state(), State::running);
    EXPECT_EQ(game.score(), 64);

    Twenty48Game higher(1);
    higher.setBest(128);
    higher.restore(bytes(v1));
    // The best already held is above the 64 taken from the board, so it stays.
    EXPECT_EQ(higher.best(), 128);
}

// The two ways a restore fails: invalid means readable JSON whose values break a rule of the game,
// reported as SaveError; decoding means broken JSON, a missing key or a wrong type, reported by
// the JSON library's own exception.
enum class Rejection { invalid, decoding };

struct RejectCase {
    const char* name;
    std::string save;
    Rejection rejection;
};

// Returns the base save with one field replaced, or removed when the value is empty. The value is
// JSON text, so a string needs its own quotes, as in "\"idle\"". Passing one result as the base of
// another call changes several fields, and the innermost call runs first.
std::string withField(const std::string& key, const std::string& value,
                      const std::string& base = R"({"version":2,"board":[2,2,0,0,0,0,0,0,0,0,0,0,0,0,0,0],)"
                                                R"("score":2,"best":2,"state":"running","randomState":5,)"
                                                R"("didBeatBest":false})") {
    auto j = nlohmann::ordered_json::parse(base);
    if (value.empty()) {
        j.erase(key);
    } else {
        j[key] = nlohmann::ordered_json::parse(value);
    }
    return j.dump();
}

TEST(Twenty48Restore, RejectsEveryBrokenRuleAndLeavesTheGameUntouched) {
    // The board is empty and the state idle, but the score of 2 from the base save remains, which
    // is what makes it invalid.
    const std::string v1Idle = withField(
        "state", "\"idle\"", withField("version", "1", withField("board", "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]")));
    // Where one change would break a second rule, another field is adjusted to keep the case on
    // its target. For example, a score of 4 on a board of 2s comes with a best of 4, so the best
    // is not below the score.
    const RejectCase cases[] = {
        {"idle with a tile", withField("state", "\"idle\""), Rejection::invalid},
        {"idle with a score", v1Idle, Rejection::invalid},
        {"running without a move", saveText(lockedBoard, "running"), Rejection::invalid},
        {"paused without a move", saveText(lockedBoard, "paused"), Rejection::invalid},
        {"dead with a move", withField("state", "\"dead\""), Rejection::invalid},
        {"running with one tile", withField("board", "[2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]"), Rejection::invalid},
        {"dead with one tile", withField("state", "\"dead\"", withField("board", "[2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]")),
         Rejection::invalid},
        {"cell of 3", withField("board", "[2,3,0,0,0,0,0,0,0,0,0,0,0,0,0,2]"), Rejection::invalid},
        {"cell of 1", withField("board", "[2,1,0,0,0,0,0,0,0,0,0,0,0,0,0,2]"), Rejection::invalid},
        {"negative cell", withField("board", "[2,-2,0,0,0,0,0,0,0,0,0,0,0,0,0,2]"), Rejection::invalid},
        {"15 cells", withField("board", "[2,2,0,0,0,0,0,0,0,0,0,0,0,0,0]"), Rejection::invalid},
        {"17 cells", withField("board", "[2,2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]"), Rejection::invalid},
        {"version 0", withField("version", "0"), Rejection::invalid},
        {"version 3", withField("version", "3"), Rejection::invalid},
        {"negative score", withField("version", "1", withField("score", "-2")), Rejection::invalid},
        {"best below score", withField("best", "1", withField("version", "1")), Rejection::invalid},
        {"v2 score not the highest tile", withField("best", "4", withField("score", "4")), Rejection::invalid},
        {"v2 best of 3", withField("best", "3"), Rejection::invalid},
        {"v2 best of 6", withField("best", "6"), Rejection::invalid},
        {"unknown state", withField("state", "\"over\""), Rejection::invalid},
        {"missing key", withField("didBeatBest", ""), Rejection::decoding},
        {"missing randomState", withField("randomState", ""), Rejection::decoding},
        {"fractional score", withField("score", "2.5"), Rejection::decoding},
        {"state as number", withField("state", "1"), Rejection::decoding},
        {"negative randomState", withField("randomState", "-1"), Rejection::decoding},
        {"cell as text", withField("board", R"(["2",2,0,0,0,0,0,0,0,0,0,0,0,0,0,0])"), Rejection::decoding},
        {"board as object", withField("board", "{}"), Rejection::decoding},
        {"didBeatBest as number", withField("didBeatBest", "0"), Rejection::decoding},
        {"best above int64", withField("best", "9223372036854775808"), Rejection::decoding},
        {"not an object", "[1,2,3]", Rejection::decoding},
        {"malformed", "{\"version\":2,", Rejection::decoding},
        {"empty", "", Rejection::decoding},
    };
    for (const auto& c : cases) {
        Twenty48Game game(31);
        game.setBest(8);
        // A running game with its own board, best and generator state, so a restore that
        // overwrites some fields before it throws leaves a visible difference.
        load(game, {2, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "running", 31);
        const auto before = game.saveData();
        // Motion is not part of the save text, so it needs a check of its own.
        const auto motionGroups = game.motion().groups.size();
        if (c.rejection == Rejection::invalid) {
            // Written out rather than using EXPECT_THROW because the kind stored in the error has
            // to be checked too. The line after restore is reached just when nothing was thrown.
            try {
                game.restore(bytes(c.save));
                ADD_FAILURE() << c.name << ": accepted";
            } catch (const Twenty48Game::SaveError& e) {
                EXPECT_EQ(e.kind, Twenty48Game::SaveError::Case::invalidSnapshot) << c.name;
            } catch (const std::exception& e) {
                ADD_FAILURE() << c.name << ": wrong error " << e.what();
            }
        } else {
            EXPECT_THROW(game.restore(bytes(c.save)), nlohmann::json::exception) << c.name;
        }
        // A failed restore must change nothing, so all checks have to pass before the first field
        // is assigned.
        EXPECT_EQ(text(game.saveData()), text(before)) << c.name;
        EXPECT_EQ(game.motion().groups.size(), motionGroups) << c.name;
    }
}

TEST(Twenty48Restore, AValidBoundarySaveIsAccepted) {
    // Version 1 does not tie the score to the board.
    Twenty48Game game(1);
    // The score of 5 and best of 7 match no tile, yet version 1 accepts them because the best is
    // not below the score. The best then comes from the board, which gives 2.
    EXPECT_NO_THROW(game.restore(bytes(withField("version", "1", withField("best", "7", withField("score", "5"))))));
    EXPECT_EQ(game.best(), 2);
    // An idle version 2 save with a best of 0 is fine.
    Twenty48Game idle(1);
    // A best of 0 is not a power of two but stands for no game played yet, so the version 2 check
    // on the best has to let it through.
    EXPECT_NO_THROW(idle.restore(bytes(R"({"version":2,"board":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],"score":0,)"
                                       R"("best":0,"state":"idle","randomState":0,"didBeatBest":false})")));
    EXPECT_EQ(idle.state(), State::idle);
}

TEST(Twenty48Restore, RebuildsTheMotionAtRest) {
    Twenty48Game game(1);
    load(game, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0});
    // One group for each occupied cell, with empty cells left out.
    ASSERT_EQ(game.motion().groups.size(), 2u);
    EXPECT_EQ(game.motion().groups[1].index, 11);
    // The position is in cells, not points: x is the column and y the row counted from the top.
    // Cell 11 gives 11 % 4 = 3 and 11 / 4 = 2, and the tile is already there without a tick.
    EXPECT_EQ(game.motion().groups[1].tiles[0].x.value, 3);
    EXPECT_EQ(game.motion().groups[1].tiles[0].y.value, 2);
}

}  // namespace
}  // namespace lumetto
