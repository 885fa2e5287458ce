/*
 * Tests the word scramble game through its public calls: rounds and points, submitting, typing,
 * keys, the clock, rack choice, saves and drawing. Most tests bring the game to a known state by
 * restoring a JSON snapshot and resuming it, then act and read back the state, feedback and score.
 * The lexicon decides which racks and words exist, and whether an unknown rack index is an error
 * or a save to hold on to.
 */
#include <gtest/gtest.h>

#include "games/PuzzleKeys.h"

#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "games/puzzle/wordScramble/WordLists.h"
#include "games/puzzle/wordScramble/WordScrambleGame.h"
#include "platform/gfx/ImageSurface.h"
#include "platform/keys/KeyCodes.h"
#include "platform/keys/KeyEvent.h"
#include "support/Fonts.h"
#include "support/SamePicture.h"

namespace lumetto {
namespace {

using puzzletest::key;

using State = GameState;
using json = nlohmann::ordered_json;

files::Bytes bytes(const std::string& text) { return files::Bytes(text.begin(), text.end()); }

// Built once and shared by the tests, since the games only read it. With no sources given it has
// just the 30 built-in racks, and rack 0 is PLANET.
std::shared_ptr<const WordScrambleLexicon> builtInLexicon() {
    static const auto lexicon = std::make_shared<const WordScrambleLexicon>(WordScrambleLexicon::Sources{});
    return lexicon;
}

// A save in round 1 with nothing typed or found. The letters must be a rearrangement of the rack
// at rackIndex, or restore refuses it. Tests change single fields to reach other states.
json snapshot(std::int64_t rackIndex, const std::string& letters, const std::string& state = "running") {
    return {{"version", 2},      {"state", state},     {"score", 0},
            {"best", 0},         {"round", 1},         {"remaining", 60.0},
            {"rackIndex", rackIndex}, {"letters", letters}, {"input", ""},
            {"found", json::array()}, {"randomState", 5}, {"recentRackIndices", {rackIndex}}};
}

// Every resource present, none adding a rack: the table is the built-in one and holds every saved index.
std::shared_ptr<const WordScrambleLexicon> completeLexicon() {
    WordScrambleLexicon::Sources sources;
    for (auto& list : sources.wordLists) list = "0ANT\n";
    sources.racks = "";
    static const auto lexicon = std::make_shared<const WordScrambleLexicon>(sources);
    return lexicon;
}

// The callback given to the game holds this fixture's address, so a fixture must stay where it was
// built. A test can change reduceMotion at any time, and the game sees the new value when it next
// asks.
struct Fixture {
    explicit Fixture(std::shared_ptr<const WordScrambleLexicon> lexicon = builtInLexicon())
        : game(77, std::move(lexicon), [this] { return reduceMotion; }) {}
    // Declared before game, so it already has its value if the game asks during construction.
    bool reduceMotion = false;
    WordScrambleGame game;

    // A running game on the given rack with its tiles in the given order.
    void play(std::int64_t rackIndex, const std::string& letters, json changes = json::object()) {
        json s = snapshot(rackIndex, letters);
        // Fields in changes replace those of the snapshot, and the rest stay as they are.
        s.update(changes);
        game.restore(bytes(s.dump()));
        // A run saved as running comes back paused, so it has to be resumed before it can be
        // played.
        game.resume();
        ASSERT_EQ(game.state(), State::running);
    }
    // A refused word stays in the input, so leftovers are deleted first. The loop ends only if
    // backspace really removes letters, so call this during a run.
    bool enter(const std::string& word) {
        while (!game.input().empty()) game.backspace();
        game.type(word);
        return game.submit();
    }
};

TEST(WordScrambleRounds, TargetsTimesAndPoints) {
    struct Case {
        std::int64_t round, target;
        double time;
    };
    // The target is 3 and grows by one every three rounds up to 6: round 7 gives 3 + 6 / 3 = 5.
    // The time is 61 minus the round but at least 45: round 10 gives 51, and round 16 reaches the
    // floor.
    const std::vector<Case> cases{{1, 3, 60}, {3, 3, 58}, {4, 4, 57}, {7, 5, 54}, {10, 6, 51}, {16, 6, 45}, {400, 6, 45}};
    for (const auto& c : cases) {
        Fixture f;
        // One second remaining is within the time limit of each of these rounds, so the same value
        // can be restored for all of them.
        f.play(0, "PLANET", {{"round", c.round}, {"remaining", 1.0}, {"score", 1}, {"best", 1}});
        EXPECT_EQ(f.game.targetWordCount(), c.target) << c.round;
        EXPECT_EQ(f.game.roundTime(), c.time) << c.round;
    }
    // These values fit ten times the length squared: 10 * 3 * 3 = 90 and 10 * 6 * 6 = 360.
    EXPECT_EQ(WordScrambleGame::points("ANT"), 90);
    EXPECT_EQ(WordScrambleGame::points("PLANET"), 360);
}

TEST(WordScrambleSubmit, EachRejectionHasItsMessageAndKeepsTheInput) {
    Fixture f;
    f.play(0, "PLANET");
    int changes = 0;
    f.game.onChange = [&] { ++changes; };
    struct Case {
        const char* word;
        const char* feedback;
    };
    // The words pass one more check each time: length, then letters, then dictionary. APPLE fails
    // on its second P, since PLANET has a single one, while PELTA fits the tiles but is not a
    // listed word.
    const std::vector<Case> cases{
        {"", "Use at least three letters."},
        {"AT", "Use at least three letters."},
        {"APPLE", "Use only the letters on these tiles."},
        {"PELTA", "PELTA is not in the English dictionary."},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(f.enter(c.word)) << c.word;
        EXPECT_EQ(f.game.feedback(), c.feedback);
        EXPECT_TRUE(f.game.feedbackIsError());
        EXPECT_EQ(f.game.input(), c.word);
        f.game.tick(0.02);
        // 0.02 seconds after the refusal the field is still shaking, so its offset is not 0.
        EXPECT_NE(f.game.wobbleOffset(), 0.0) << c.word;
    }
    EXPECT_TRUE(f.enter("PLANE"));
    EXPECT_EQ(f.game.feedback(), "PLANE  +250");
    EXPECT_FALSE(f.game.feedbackIsError());
    EXPECT_EQ(f.game.input(), "");
    // The word still fits the tiles and the dictionary, but finding it again earns nothing, so the
    // score stays at 250.
    EXPECT_FALSE(f.enter("PLANE"));
    EXPECT_EQ(f.game.feedback(), "You already found PLANE.");
    EXPECT_EQ(f.game.score(), 250);
}

TEST(WordScrambleSubmit, ReduceMotionKeepsTheFieldStill) {
    Fixture f;
    f.reduceMotion = true;
    f.play(0, "PLANET");
    EXPECT_FALSE(f.enter("APPLE"));
    f.game.tick(0.02);
    EXPECT_EQ(f.game.wobbleOffset(), 0);
    EXPECT_TRUE(f.game.feedbackIsError());
}

TEST(WordScrambleSubmit, TheRoundsLastWordStartsTheNextRoundAndBestsRise) {
    Fixture f;
    // Round 3 asks for three words and two are already found, so the next accepted word ends the
    // round.
    f.play(0, "PLANET", {{"round", 3}, {"remaining", 10.0}, {"score", 500}, {"best", 600}, {"found", {"ANT", "PLANE"}}});
    std::vector<std::int64_t> bests;
    f.game.onNewBest = [&](std::int64_t best) { bests.push_back(best); };
    EXPECT_TRUE(f.enter("PLANET"));
    EXPECT_EQ(f.game.round(), 4);
    EXPECT_TRUE(f.game.found().empty());
    EXPECT_EQ(f.game.remaining(), 57);
    EXPECT_NE(f.game.rackIndex(), 0);
    // The tiles are shuffled, so the letters are compared in sorted order with those of the rack.
    EXPECT_EQ(words::sortedKey(f.game.letters()),
              words::sortedKey(builtInLexicon()->racks()[static_cast<std::size_t>(f.game.rackIndex())].letters()));
    EXPECT_EQ(f.game.feedback(), "Round 4. Find 4 new words.");
    // 500 plus 360 for PLANET. This passes the old best of 600, so the new best is reported once,
    // as 860.
    EXPECT_EQ(f.game.score(), 860);
    EXPECT_EQ(bests, std::vector<std::int64_t>{860});
    EXPECT_TRUE(f.game.didBeatBest());
}

TEST(WordScrambleTyping, LettersOnlyUpToSixAndDeleteWithoutEcho) {
    Fixture f;
    f.play(0, "PLANET");
    f.game.type("pl");
    EXPECT_EQ(f.game.input(), "PL");
    // Digits, spaces and dashes are dropped without touching the input or the feedback.
    f.game.type("1 -");
    EXPECT_EQ(f.game.input(), "PL");
    EXPECT_EQ(f.game.feedback(), "Enter submits your word.");
    // Typed letters are taken one by one until six are in, so the final S is lost.
    f.game.type("anets");
    EXPECT_EQ(f.game.input(), "PLANET");
    f.game.type("S");
    EXPECT_EQ(f.game.input(), "PLANET");  // PLANETS cannot be entered
    while (!f.game.input().empty()) f.game.backspace();
    f.game.type("PPP");
    EXPECT_FALSE(f.game.submit());
    f.game.backspace();
    EXPECT_EQ(f.game.input(), "PP");
    EXPECT_EQ(f.game.feedback(), "Use only the letters on these tiles.");  // kept; only the error mark goes
    EXPECT_FALSE(f.game.feedbackIsError());
    while (!f.game.input().empty()) f.game.backspace();
    int changes = 0;
    f.game.onChange = [&] { ++changes; };
    // Deleting from an empty input changes nothing, so no change is reported either.
    f.game.backspace();
    EXPECT_EQ(changes, 0);
}

TEST(WordScrambleKeys, KeyTable) {
    Fixture f;
    // The result tells whether the game used the key. Letters mean nothing before a run starts, so
    // they are left to others.
    EXPECT_FALSE(f.game.handleKey(key(keys::a, "a")));
    // With the last argument set the key is swallowed but does not start the game. Space behaves
    // the same way below, while a letter is typed again.
    EXPECT_TRUE(f.game.handleKey(key(keys::returnKey, "\r", 0, true)));
    EXPECT_EQ(f.game.state(), State::idle);
    EXPECT_TRUE(f.game.handleKey(key(keys::returnKey, "\r")));
    EXPECT_EQ(f.game.state(), State::running);
    EXPECT_EQ(f.game.feedback(), "Find 3 words to reach the next round.");
    // Letters held with control, option or command are left alone, so shortcuts do not end up in
    // the word. Shift is allowed.
    for (keys::ModifierFlags flag : {keys::controlFlag, keys::optionFlag, keys::commandFlag}) {
        EXPECT_FALSE(f.game.handleKey(key(keys::a, "a", flag)));
    }
    // During a run R is a letter like any other. Once the run is paused, the same key resets the
    // game, as the end of this test shows.
    EXPECT_TRUE(f.game.handleKey(key(keys::r, "r")));
    EXPECT_TRUE(f.game.handleKey(key(keys::r, "r", 0, true)));
    EXPECT_TRUE(f.game.handleKey(key(keys::a, "A", keys::shiftFlag)));
    EXPECT_EQ(f.game.input(), "RRA");
    EXPECT_FALSE(f.game.handleKey(key(keys::one, "1")));
    EXPECT_FALSE(f.game.handleKey(key(keys::f1)));
    EXPECT_TRUE(f.game.handleKey(key(keys::deleteKey)));
    EXPECT_TRUE(f.game.handleKey(key(keys::forwardDelete)));
    // Both delete keys remove the last letter, so RRA becomes R.
    EXPECT_EQ(f.game.input(), "R");
    EXPECT_TRUE(f.game.handleKey(key(keys::space, " ", 0, true)));
    EXPECT_EQ(f.game.state(), State::running);
    EXPECT_TRUE(f.game.handleKey(key(keys::space, " ")));
    EXPECT_EQ(f.game.state(), State::paused);
    EXPECT_TRUE(f.game.handleKey(key(keys::keypadEnter, "\x03")));
    EXPECT_EQ(f.game.state(), State::running);
    f.game.pause();
    EXPECT_TRUE(f.game.handleKey(key(keys::r, "r")));
    EXPECT_EQ(f.game.state(), State::idle);
    EXPECT_EQ(f.game.input(), "");
}

TEST(WordScrambleClock, TimeRunsOutAndOddFramesChangeNothing) {
    for (std::int64_t round : {1, 3}) {
        Fixture f;
        f.play(0, "PLANET", {{"round", round}, {"remaining", 0.5}});
        // A frame time that is zero, negative, infinite or NaN must neither use up time nor poison
        // the clock.
        for (double dt : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
            f.game.tick(dt);
            EXPECT_EQ(f.game.remaining(), 0.5);
        }
        f.game.tick(0.3);
        EXPECT_DOUBLE_EQ(f.game.remaining(), 0.2);
        // Only 0.2 seconds are left, so the clock stops at exactly 0 instead of going negative,
        // and the run ends.
        f.game.tick(0.3);
        EXPECT_EQ(f.game.remaining(), 0);
        EXPECT_EQ(f.game.state(), State::dead);
        EXPECT_EQ(f.game.feedback(), round == 1 ? "Time is up. Try another run." : "Time is up. You reached round 3.");
        // A start after the end begins again at round 1 with the full 60 seconds, whatever round
        // was reached.
        f.game.start();
        EXPECT_EQ(f.game.state(), State::running);
        EXPECT_EQ(f.game.round(), 1);
        EXPECT_EQ(f.game.remaining(), 60);
    }
}

TEST(WordScrambleClock, ChangesAreReportedAboutOncePerSecondOfPlay) {
    Fixture f;
    f.play(0, "PLANET");
    int changes = 0;
    f.game.onChange = [&] { ++changes; };
    // Two seconds of play give two reports, not 120, so a listener is not called for each frame.
    for (int i = 0; i < 120; ++i) f.game.tick(1.0 / 60);
    EXPECT_EQ(changes, 2);
}

TEST(WordScrambleRacks, BuiltInRacksComeRoundInAFixedCycle) {
    Fixture f;
    std::vector<std::int64_t> order{f.game.rackIndex()};
    // A new game has already drawn a rack and does not simply begin with the first one in the
    // table.
    EXPECT_NE(order[0], 0);
    for (int i = 1; i < 90; ++i) {
        f.game.reset();
        order.push_back(f.game.rackIndex());
    }
    EXPECT_EQ(std::set<std::int64_t>(order.begin(), order.begin() + 30).size(), 30u);
    // The recent list blocks 29 of the 30 racks, which leaves a single choice once all have been
    // used: the one drawn longest ago. So draw 30 repeats draw 0, draw 31 repeats draw 1, and so
    // on.
    for (std::size_t i = 30; i < order.size(); ++i) EXPECT_EQ(order[i], order[i - 30]) << i;
    EXPECT_EQ(f.game.recentRackIndices().size(), 29u);
}

TEST(WordScrambleRacks, ABlockedTableStillYieldsARack) {
    // Every rack blocked: the recent list names all but the current one.
    Fixture f;
    json s = snapshot(4, "PLANET", "idle");
    // Replaces the placeholder PLANET, because the letters have to belong to rack 4.
    s["letters"] = builtInLexicon()->racks()[4].letters();
    json recent = json::array();
    for (int i = 0; i < 30; ++i) {
        if (i != 4) recent.push_back(i);
    }
    s["recentRackIndices"] = recent;
    f.game.restore(bytes(s.dump()));
    // The 29 listed racks and the current one together cover the whole table, so the draw has to
    // fall back on a blocked rack instead of failing or searching forever.
    f.game.reset();
    EXPECT_GE(f.game.rackIndex(), 0);
    EXPECT_LT(f.game.rackIndex(), 30);
    EXPECT_EQ(words::sortedKey(f.game.letters()),
              words::sortedKey(builtInLexicon()->racks()[static_cast<std::size_t>(f.game.rackIndex())].letters()));
}

TEST(WordScrambleSave, RoundTripAndRestoredStates) {
    Fixture f;
    // The score of 90 matches the one found word, ANT, since a save may not score less than its
    // found words are worth.
    f.play(0, "TENALP", {{"score", 90}, {"best", 400}, {"found", {"ANT"}}});
    f.game.type("pla");
    WordScrambleGame copy(1, builtInLexicon(), [] { return false; });
    copy.restore(f.game.saveData());
    // The run was saved while running but comes back paused, so its clock does not start before
    // the player is ready.
    EXPECT_EQ(copy.state(), State::paused);
    EXPECT_EQ(copy.feedback(), "Your run is saved. Resume when ready.");
    EXPECT_EQ(copy.input(), "PLA");
    EXPECT_EQ(copy.found(), std::vector<std::string>{"ANT"});
    EXPECT_EQ(copy.best(), 400);
    EXPECT_EQ(copy.letters(), "TENALP");
    EXPECT_EQ(copy.randomState(), f.game.randomState());

    json dead = snapshot(0, "PLANET", "dead");
    // A finished run must have no time left, or the snapshot would be refused.
    dead["remaining"] = 0;
    copy.restore(bytes(dead.dump()));
    EXPECT_EQ(copy.state(), State::dead);
    EXPECT_EQ(copy.feedback(), "Make words with three or more letters.");

    json old = snapshot(3, builtInLexicon()->racks()[3].letters());
    // Version 1 saves may lack the recent list. The game then starts the list with the current
    // rack.
    old.erase("recentRackIndices");
    old["version"] = 1;
    copy.restore(bytes(old.dump()));
    EXPECT_EQ(copy.recentRackIndices(), std::vector<std::int64_t>{3});

    Fixture fresh;
    fresh.play(28, "STONES");
    // Letters are read out in tile order, both S tiles included. Input is empty here, and the
    // feedback from restoring is still in place after resuming.
    EXPECT_EQ(fresh.game.accessibilitySummary(), "Word Scramble. Round 1. Score 0. Letters S, T, O, N, E, S. 0 of 3 "
                                                 "words. 60 seconds. Input . Your run is saved. Resume when ready.");
}

TEST(WordScrambleSave, RefusesSnapshotsThatBreakTheRules) {
    struct Case {
        const char* name;
        // Turns a good snapshot into a bad one. Where a case adds found words or points, it also
        // adjusts score and best, so that the rule in its name is the one broken: three found
        // words come with 3 * 90 = 270 points.
        std::function<void(json&)> damage;
    };
    const std::vector<Case> cases{
        {"version 0", [](json& j) { j["version"] = 0; }},
        {"version 3", [](json& j) { j["version"] = 3; }},
        {"unknown state", [](json& j) { j["state"] = "over"; }},
        {"round 0", [](json& j) { j["round"] = 0; }},
        {"score above best", [](json& j) { j["score"] = 100; j["best"] = 50; }},
        {"best too high", [](json& j) { j["best"] = 10'000'000'001; }},
        {"rack index past the table", [](json& j) { j["rackIndex"] = 30; }},
        {"negative rack index", [](json& j) { j["rackIndex"] = -1; }},
        {"65 recent racks", [](json& j) { j["recentRackIndices"] = std::vector<int>(65, 1); }},
        {"recent index past the table", [](json& j) { j["recentRackIndices"] = {30}; }},
        {"remaining 61 in round 1", [](json& j) { j["remaining"] = 61; }},
        {"remaining 46 in round 16", [](json& j) { j["round"] = 16; j["remaining"] = 46; }},
        {"remaining 0 while running", [](json& j) { j["remaining"] = 0; }},
        {"remaining above 0 when dead", [](json& j) { j["state"] = "dead"; }},
        {"lower-case input", [](json& j) { j["input"] = "pla"; }},
        {"seven letters typed", [](json& j) { j["input"] = "PLANETS"; }},
        {"letters of another rack", [](json& j) { j["letters"] = "STREAM"; }},
        {"a found word that does not count", [](json& j) { j["found"] = {"APPLE"}; j["score"] = 250; j["best"] = 250; }},
        {"a found word twice", [](json& j) { j["found"] = {"ANT", "ANT"}; j["score"] = 180; j["best"] = 180; }},
        {"as many found words as the target",
         [](json& j) { j["found"] = {"ANT", "NET", "PAN"}; j["score"] = 270; j["best"] = 270; }},
        {"score below the found words", [](json& j) { j["found"] = {"ANT"}; j["score"] = 80; j["best"] = 80; }},
        {"idle in round 2", [](json& j) { j["state"] = "idle"; j["round"] = 2; }},
        {"idle with input", [](json& j) { j["state"] = "idle"; j["input"] = "A"; }},
    };
    for (const auto& c : cases) {
        // The lexicon has its resources, so index 30 is an error. With the built-in lexicon alone,
        // a save on an unknown rack would be kept for later instead.
        Fixture f(completeLexicon());
        json s = snapshot(0, "PLANET");
        c.damage(s);
        const files::Bytes before = f.game.saveData();
        EXPECT_THROW(f.game.restore(bytes(s.dump())), WordScrambleGame::SaveError) << c.name;
        // A refused restore must leave the game exactly as it was, so the state from before the
        // call has to come out again.
        EXPECT_EQ(f.game.saveData(), before) << c.name;
    }
    Fixture f;
    json missing = snapshot(0, "PLANET");
    missing.erase("found");
    EXPECT_ANY_THROW(f.game.restore(bytes(missing.dump())));
    // A missing field must raise an error of another type than SaveError, which is for values that
    // break the rules. The lambda returns true only when a SaveError arrives.
    EXPECT_FALSE([&] {
        try {
            f.game.restore(bytes(missing.dump()));
        } catch (const WordScrambleGame::SaveError&) {
            return true;
        } catch (...) {
        }
        return false;
    }());
}

TEST(WordScrambleSave, WithoutTheResourcesASaveOnAFileRackIsKeptForLater) {
    Fixture f;
    // Index 4000 lies beyond the 30 built-in racks. As the resources are absent, the game cannot
    // tell whether the save is wrong or merely needs the rack file.
    json s = snapshot(4000, "GROUND");
    s["recentRackIndices"] = {3999, 4000};
    s["best"] = 700;
    const files::Bytes saved = bytes(s.dump());
    f.game.restore(saved);
    EXPECT_TRUE(f.game.holdsSave());
    EXPECT_EQ(f.game.state(), State::idle);
    // The best score does not depend on the rack, so it is taken over even though the run itself
    // is held back.
    EXPECT_EQ(f.game.best(), 700);
    // The game plays on the built-in racks while the slot keeps the saved run unchanged.
    f.game.start();
    f.game.type("abc");
    EXPECT_LT(f.game.rackIndex(), 30);
    // Saving returns the held bytes and not the new run, so playing now does not overwrite the old
    // one.
    EXPECT_EQ(f.game.saveData(), saved);

    // A save on a built-in rack whose recent list reaches beyond the built-in racks restores.
    Fixture g;
    json recent = snapshot(2, "GARDEN");
    recent["recentRackIndices"] = {45, 2};
    g.game.restore(bytes(recent.dump()));
    EXPECT_FALSE(g.game.holdsSave());
    // The unknown index 45 is dropped from the recent list and the known 2 stays.
    EXPECT_EQ(g.game.recentRackIndices(), std::vector<std::int64_t>{2});

    // With every resource present, an index past the table is simply wrong.
    WordScrambleLexicon::Sources sources;
    for (auto& list : sources.wordLists) list = "0GROUND\n";
    sources.racks = "GROUND\n";
    WordScrambleGame complete(1, std::make_shared<const WordScrambleLexicon>(sources), [] { return false; });
    EXPECT_THROW(complete.restore(saved), WordScrambleGame::SaveError);
    EXPECT_FALSE(complete.holdsSave());
}

TEST(WordScrambleFrames, ARunNeedsEveryFrameAndOnlyOutsideARunDoesThePictureRest) {
    constexpr double endless = std::numeric_limits<double>::infinity();
    Fixture f;
    f.game.tick(1.0 / 60);
    EXPECT_FALSE(f.game.needsFrame());
    EXPECT_EQ(f.game.restFor(), endless);

    f.play(0, "PLANET", {{"remaining", 1.0}});
    // The clock runs all through a run, so the game can never rest for a while in between.
    EXPECT_EQ(f.game.restFor(), 0);
    f.game.tick(1.0 / 60);
    EXPECT_TRUE(f.game.needsFrame());
    // A frame of no time, as after a wake by input, still keeps the run's clock ticking where it is not shown.
    f.game.tick(0);
    EXPECT_TRUE(f.game.needsFrame());

    f.game.pause();
    const double remaining = f.game.remaining();
    // While paused even an hour passes without using up time, as the check after the loop
    // confirms.
    for (double dt : {1.0 / 60, 3600.0}) {
        f.game.tick(dt);
        EXPECT_FALSE(f.game.needsFrame());
        EXPECT_EQ(f.game.restFor(), endless);
    }
    EXPECT_EQ(f.game.remaining(), remaining);

    // The tick that ends the run empties the time bar; after it nothing moves.
    f.game.resume();
    // Less than one second is left, so this tick ends the run. It needs a last frame although the
    // game can already rest from here on.
    f.game.tick(2);
    EXPECT_EQ(f.game.state(), State::dead);
    EXPECT_TRUE(f.game.needsFrame());
    EXPECT_EQ(f.game.restFor(), endless);
    f.game.tick(1.0 / 60);
    EXPECT_FALSE(f.game.needsFrame());
}

// Each frame of a game drawn all along matches a fresh game brought to the same state and drawn once: typing,
// deleting, a refused word while the field shakes and after, found words, a new round and another size.
TEST(WordScrambleFrames, EveryFrameLooksAsAFreshGameInTheSameStateDoes) {
    // Comes before the first drawing, so that both games use the same fonts.
    lumetto::testing::pinFonts();
    using Step = std::function<void(Fixture&)>;
    const auto ticks = [](int n) {
        return Step([n](Fixture& f) {
            for (int i = 0; i < n; ++i) f.game.tick(1.0 / 60);
        });
    };
    const Size wide{305, WordScrambleGame::height}, narrow{250, WordScrambleGame::height};
    // A size to draw at and an action to take first. The steps build on one another, and in round
    // 4 the four accepted words ANT, PLANE, PLANET and LATE complete the round. The ticks after
    // the refused PLT catch the field once during the shake and once two seconds later.
    const std::vector<std::pair<Size, Step>> steps{
        {wide, [](Fixture&) {}},
        {wide, [](Fixture& f) { f.play(0, "PLANET", {{"round", 4}, {"remaining", 50.0}}); }},
        {wide, [](Fixture& f) { f.game.type("PLA"); }},
        {wide, [](Fixture& f) { f.game.backspace(); }},
        {wide, [](Fixture& f) { f.game.type("T"); }},
        {wide, [](Fixture& f) { (void)f.game.submit(); }},  // PLT is no word
        {wide, ticks(2)},
        {wide, ticks(120)},
        {wide, [](Fixture& f) { (void)f.enter("ANT"); }},
        {wide, [](Fixture& f) { (void)f.enter("PLANE"); }},
        {narrow, ticks(1)},
        {narrow, [](Fixture& f) { f.game.type("PLANET"); }},
        {narrow, [](Fixture& f) { (void)f.game.submit(); }},
        {wide, [](Fixture& f) { (void)f.enter("LATE"); }},  // the round's last word: a new rack
        {wide, [](Fixture& f) { f.game.pause(); }},
    };
    for (double scale : {1.0, 2.0}) {
        Fixture kept;
        for (std::size_t k = 0; k < steps.size(); ++k) {
            SCOPED_TRACE(::testing::Message() << "scale " << scale << ", step " << k);
            steps[k].second(kept);
            Fixture fresh;
            // Replays the steps up to k without drawing. Both fixtures use the same seed, so racks
            // and shuffles agree, and a difference can only come from something the kept game
            // carried over from its earlier drawings.
            for (std::size_t i = 0; i <= k; ++i) steps[i].second(fresh);
            const Size size = steps[k].first;
            const auto draw = [&](const WordScrambleGame& game) {
                gfx::ImageSurface surface(size, scale);
                gfx::Context context = surface.context();
                game.draw(context, size);
                return surface;
            };
            EXPECT_TRUE(lumetto::testing::samePicture(draw(kept.game), draw(fresh.game), 0));
        }
        // Shows that the script really reached the new round and that no word was refused by
        // mistake.
        EXPECT_EQ(kept.game.round(), 5);
    }
}

}  // namespace
}  // namespace lumetto
