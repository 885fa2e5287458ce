/*
 * Runs the word game as a state machine of idle, running, paused and dead. Keys and clicks build
 * an input word, submit checks it against the tiles and the current rack's words, and enough
 * accepted words begin a new round on another rack. Meanwhile tick runs the clock down and ends
 * the run at zero. Rack choice and tile order draw on one random state that is part of the save,
 * so a restored run goes on with the same sequence. saveData writes the run as JSON, and restore
 * checks a whole snapshot before it changes a member.
 */
#include "games/puzzle/wordScramble/WordScrambleGame.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "games/arcade/ArcadeJson.h"
#include "games/arcade/SplitMix64.h"
#include "games/puzzle/wordScramble/WordLists.h"
#include "platform/base/Log.h"
#include "platform/keys/KeyCodes.h"
#include "platform/keys/KeyEvent.h"

namespace lumetto {

namespace {

constexpr const char* introText = "Make words with three or more letters.";
constexpr const char* savedRunText = "Your run is saved. Resume when ready.";
constexpr double wobbleKick = 140;
constexpr std::int64_t maximumRound = 1'000'000;
constexpr std::int64_t maximumScore = 10'000'000'000;

// Plain range tests do not depend on the locale and also take negative char values, so the bytes
// of a multi-byte UTF-8 character simply fail.
bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Words needed in a round: 3 in rounds 1 to 3, 4 in rounds 4 to 6, 5 in rounds 7 to 9 and 6 from
// round 10 on. Round 7 gives 6 / 3 + 3 = 5.
std::int64_t targetFor(std::int64_t round) { return std::min<std::int64_t>((round - 1) / 3, 3) + 3; }
// Seconds for a round: 60 in round 1, one less in each later round, and 45 from round 16 on.
double timeFor(std::int64_t round) { return static_cast<double>(std::max<std::int64_t>(60 - std::min<std::int64_t>(round - 1, 15), 45)); }

// Checks only that the fields are present and have the right types, and throws otherwise; whether
// the values make sense together is for restore to decide.
WordScrambleGame::Snapshot decodeSnapshot(const files::Bytes& data) {
    using namespace arcadejson;
    const nlohmann::json root = nlohmann::json::parse(data.begin(), data.end());
    WordScrambleGame::Snapshot s;
    s.version = readInt64(root, "version");
    s.state = stringValue(require(root, "state"), "state");
    s.score = readInt64(root, "score");
    s.best = readInt64(root, "best");
    s.round = readInt64(root, "round");
    s.remaining = readDouble(root, "remaining");
    s.rackIndex = readInt64(root, "rackIndex");
    s.letters = stringValue(require(root, "letters"), "letters");
    s.input = stringValue(require(root, "input"), "input");
    for (const auto& word : readArray(root, "found")) s.found.push_back(stringValue(word, "found"));
    const auto& randomState = require(root, "randomState");
    // The JSON library would convert a negative or fractional number to an unsigned one without
    // complaint, so the type is tested before the read.
    if (!randomState.is_number_unsigned()) throw SnapshotDecodeError("Expected an unsigned integer for \"randomState\".");
    s.randomState = randomState.get<std::uint64_t>();
    // This list may be missing. It then stays unset, which restore tells apart from a list that is
    // present but empty.
    if (root.contains("recentRackIndices")) {
        std::vector<std::int64_t> recent;
        for (const auto& index : readArray(root, "recentRackIndices")) recent.push_back(int64Value(index, "recentRackIndices"));
        s.recentRackIndices = std::move(recent);
    }
    return s;
}

}  // namespace

WordScrambleGame::WordScrambleGame(std::uint64_t seed, std::shared_ptr<const WordScrambleLexicon> lexicon,
                                   std::function<bool()> reduceMotion)
    : lexicon_(std::move(lexicon)), reduceMotion_(std::move(reduceMotion)), feedback_(introText), randomState_(seed) {
    errorWobble_.duration = 0.18;
    errorWobble_.bounce = 0.6;
    // Comes last because it draws from randomState_ and reads lexicon_. The same seed and lexicon
    // give the same first rack and tile order.
    chooseRack();
}

// A stored best beyond what a save may hold would make the save refused at the next start.
void WordScrambleGame::setBest(std::int64_t best) { best_ = std::clamp<std::int64_t>(best, 0, maximumScore); }

std::int64_t WordScrambleGame::targetWordCount() const { return targetFor(round_); }
double WordScrambleGame::roundTime() const { return timeFor(round_); }
// Grows with the square of the length: three letters earn 90 points, six earn 360.
std::int64_t WordScrambleGame::points(std::string_view word) {
    const auto n = static_cast<std::int64_t>(word.size());
    return 10 * n * n;
}

// The index is not checked here. chooseRack and restore only store indices that lie within the
// table.
const WordScrambleLexicon::WordSet& WordScrambleGame::rackWords() const {
    return lexicon_->racks()[static_cast<std::size_t>(rackIndex_)].words();
}

// Pausing leaves the spring where it is, since step moves it only in a running game; the offset
// reads as zero until the game is resumed.
double WordScrambleGame::wobbleOffset() const {
    if (state_ != GameState::running || reducingMotion()) return 0;
    return errorWobble_.value;
}

// The generator is rebuilt from randomState_ for each draw and its state is stored back, so that
// one number in the save is enough to continue the sequence.
std::uint64_t WordScrambleGame::nextRandom() {
    SplitMix64 generator(randomState_);
    const std::uint64_t draw = generator.next();
    randomState_ = generator.state;
    return draw;
}

// Draws a rack that is neither current nor recent, then shuffles its tiles. The table must hold at
// least one rack.
void WordScrambleGame::chooseRack() {
    const auto& racks = lexicon_->racks();
    const auto n = static_cast<std::int64_t>(racks.size());
    std::vector<bool> blocked(racks.size(), false);
    for (std::int64_t index : recentRackIndices_) {
        if (index >= 0 && index < n) blocked[static_cast<std::size_t>(index)] = true;
    }
    // A restored recent list need not contain the current rack, so it is blocked separately.
    if (rackIndex_ >= 0 && rackIndex_ < n) blocked[static_cast<std::size_t>(rackIndex_)] = true;
    std::vector<std::int64_t> open;
    for (std::int64_t i = 0; i < n; ++i) {
        if (!blocked[static_cast<std::size_t>(i)]) open.push_back(i);
    }
    // Every rack blocked (a one-rack table, or a restored recent list covering them all): any rack will do, and a
    // draw modulo an empty list would divide by zero.
    if (open.empty()) {
        for (std::int64_t i = 0; i < n; ++i) open.push_back(i);
    }
    const std::uint64_t r = nextRandom();
    rackIndex_ = open[static_cast<std::size_t>(r % open.size())];
    recentRackIndices_.push_back(rackIndex_);
    // Remembering at most n - 1 racks leaves one open for the next draw: with three racks, the
    // last two are blocked and the third is free. The oldest entries are dropped first.
    const auto keep = static_cast<std::size_t>(std::min<std::int64_t>(n - 1, maximumRecentRacks));
    if (recentRackIndices_.size() > keep) {
        recentRackIndices_.erase(recentRackIndices_.begin(),
                                 recentRackIndices_.end() - static_cast<std::ptrdiff_t>(keep));
    }
    letters_ = racks[static_cast<std::size_t>(rackIndex_)].letters();
    // A Fisher–Yates shuffle from the last tile down to the second, each swapped with a tile at or
    // before it. Six tiles take five draws, and an empty or one-letter rack takes none.
    for (std::size_t i = letters_.size(); i-- > 1;) {
        const auto j = static_cast<std::size_t>(nextRandom() % (i + 1));
        if (j != i) std::swap(letters_[i], letters_[j]);
    }
}

void WordScrambleGame::restWobble() {
    errorWobble_.value = errorWobble_.target;
    errorWobble_.velocity = 0;
}

void WordScrambleGame::start() {
    // A finished run passes through idle, so the next test lets it go on to running. A paused run
    // is left alone, as that is the work of resume.
    if (state_ == GameState::dead) reset();
    if (state_ != GameState::idle) return;
    state_ = GameState::running;
    feedback_ = "Find " + std::to_string(targetWordCount()) + " words to reach the next round.";
    changed();
}

void WordScrambleGame::pause() {
    if (state_ != GameState::running) return;
    state_ = GameState::paused;
    changed();
}

void WordScrambleGame::resume() {
    if (state_ != GameState::paused) return;
    state_ = GameState::running;
    changed();
}

// The best score, the random state and the recent racks outlive a reset, so the new run carries on
// the sequence and avoids the racks just played. A held save stays too, and saveData goes on
// returning it.
void WordScrambleGame::reset() {
    state_ = GameState::idle;
    score_ = 0;
    round_ = 1;
    remaining_ = 60;
    input_.clear();
    found_.clear();
    didBeatBest_ = false;
    feedback_ = introText;
    feedbackIsError_ = false;
    saveAccumulator_ = 0;
    restWobble();
    chooseRack();
    changed();
}

void WordScrambleGame::tick(double dt) {
    const auto picture = [this] { return std::make_tuple(state_, remaining_, wobbleOffset()); };
    const auto before = picture();
    step(dt);
    // Comparing the picture before and after asks for one more frame on the tick that ends the
    // run, when the state is no longer running but the screen must still change.
    needsFrame_ = state_ == GameState::running || picture() != before;
}

void WordScrambleGame::step(double dt) {
    // Written as !(dt > 0) so that NaN is turned away along with zero and negative steps.
    if (state_ != GameState::running || !(dt > 0) || !std::isfinite(dt)) return;
    if (reducingMotion()) {
        restWobble();
    } else {
        errorWobble_.step(dt);
    }
    // The clamp gives exactly 0, which makes the comparison with 0 below reliable and keeps the
    // rule that restore checks: a run is dead exactly when no time remains.
    remaining_ = std::max(remaining_ - dt, 0.0);
    saveAccumulator_ += dt;
    if (remaining_ == 0) {
        state_ = GameState::dead;
        feedback_ = std::string("Time is up. ") +
                    (round_ == 1 ? std::string("Try another run.") : "You reached round " + std::to_string(round_) + ".");
        feedbackIsError_ = false;
        changed();
    } else if (saveAccumulator_ >= 1) {
        saveAccumulator_ = 0;
        changed();
    }
}

// Letters are stored as capitals, the case of the tiles, and other characters are skipped. Letters
// that are on no tile are accepted here and refused by submit.
void WordScrambleGame::type(std::string_view text) {
    if (state_ != GameState::running) return;
    for (char c : text) {
        if (!isAsciiLetter(c)) continue;
        if (input_.size() >= maximumInput) break;
        input_ += static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
    }
    feedback_ = "Enter submits your word.";
    feedbackIsError_ = false;
    changed();
}

void WordScrambleGame::backspace() {
    if (state_ != GameState::running || input_.empty()) return;
    input_.pop_back();
    feedbackIsError_ = false;
    changed();
}

// The first test that fails chooses the message, and the dictionary is asked last. A rejected word
// stays in the input so that the player can correct it.
bool WordScrambleGame::submit() {
    if (state_ != GameState::running) return false;
    const std::string word = input_;
    std::string rejection;
    if (word.size() < 3) {
        rejection = "Use at least three letters.";
    } else if (!words::canSpell(word, letters_)) {
        rejection = "Use only the letters on these tiles.";
    } else if (std::find(found_.begin(), found_.end(), word) != found_.end()) {
        rejection = "You already found " + word + ".";
    } else if (!rackWords().contains(word)) {
        rejection = word + " is not in the English dictionary.";
    }
    if (!rejection.empty()) {
        feedback_ = rejection;
        feedbackIsError_ = true;
        // The kick goes against the current displacement, so repeated errors push the field back
        // towards the middle instead of ever further to one side.
        if (!reducingMotion()) errorWobble_.velocity = errorWobble_.value > 0 ? -wobbleKick : wobbleKick;
        changed();
        return false;
    }

    found_.push_back(word);
    input_.clear();
    const std::int64_t p = points(word);
    score_ += p;
    // Once a run has passed the old best, each further word raises it and calls onNewBest again.
    if (score_ > best_) {
        best_ = score_;
        didBeatBest_ = true;
        if (onNewBest) onNewBest(score_);
    }
    feedback_ = word + "  +" + std::to_string(p);
    feedbackIsError_ = false;
    if (static_cast<std::int64_t>(found_.size()) >= targetWordCount()) {
        // The round must go up first, because the time and the target are worked out from it:
        // finishing round 3 gives 57 seconds and a target of 4. Time left over is not carried on.
        ++round_;
        found_.clear();
        remaining_ = roundTime();
        chooseRack();
        feedback_ = "Round " + std::to_string(round_) + ". Find " + std::to_string(targetWordCount()) + " new words.";
    }
    changed();
    return true;
}

bool WordScrambleGame::handleKey(const KeyEvent& event) {
    // Returning false leaves the key to the caller, so shortcuts with Control, Option or Command
    // are not typed into the field.
    if (event.has(keys::controlFlag | keys::optionFlag | keys::commandFlag)) return false;
    const bool running = state_ == GameState::running;
    const keys::KeyCode code = event.keyCode;
    const bool confirms = code == keys::returnKey || code == keys::keypadEnter || code == keys::space;
    // Holding Return, Enter or Space acts once; holding R types R's while a run goes on.
    if (event.isRepeat && (confirms || code == keys::r) && !(code == keys::r && running)) return true;
    if (!running) {
        // Outside a running round R starts over, even from a pause; during one it falls through
        // and is typed as a letter.
        if (code == keys::r) {
            reset();
            return true;
        }
        if (!confirms) return false;
        if (state_ == GameState::paused) {
            resume();
        } else {
            start();
        }
        return true;
    }
    if (code == keys::returnKey || code == keys::keypadEnter) {
        (void)submit();
        return true;
    }
    if (code == keys::space) {
        pause();
        return true;
    }
    if (code == keys::deleteKey || code == keys::forwardDelete) {
        backspace();
        return true;
    }
    if (std::none_of(event.characters.begin(), event.characters.end(), isAsciiLetter)) return false;
    type(event.characters);
    return true;
}

std::string WordScrambleGame::accessibilitySummary() const {
    std::string tiles;
    for (std::size_t i = 0; i < letters_.size(); ++i) {
        if (i > 0) tiles += ", ";
        tiles += letters_[i];
    }
    return "Word Scramble. Round " + std::to_string(round_) + ". Score " + std::to_string(score_) + ". Letters " +
           tiles + ". " + std::to_string(found_.size()) + " of " + std::to_string(targetWordCount()) + " words. " +
           std::to_string(static_cast<std::int64_t>(std::ceil(remaining_))) + " seconds. Input " + input_ + ". " +
           feedback_;
}

files::Bytes WordScrambleGame::saveData() const {
    // While a save is held, its bytes are returned unchanged, so what is played in the meantime is
    // not written over it.
    if (heldSave_) return *heldSave_;
    nlohmann::ordered_json j;
    j["version"] = 2;
    j["state"] = std::string(toString(state_));
    j["score"] = score_;
    j["best"] = best_;
    j["round"] = round_;
    j["remaining"] = remaining_;
    j["rackIndex"] = rackIndex_;
    j["letters"] = letters_;
    j["input"] = input_;
    j["found"] = found_;
    j["randomState"] = randomState_;
    j["recentRackIndices"] = recentRackIndices_;
    const std::string text = j.dump();
    return files::Bytes(text.begin(), text.end());
}

// Throws before any member has changed, so a refused save leaves the current game as it was.
void WordScrambleGame::restore(const files::Bytes& data) {
    Snapshot s = decodeSnapshot(data);
    const auto invalid = [] { return SaveError(SaveError::Case::invalidSnapshot); };
    const auto& racks = lexicon_->racks();
    const auto rackCount = static_cast<std::int64_t>(racks.size());

    if (s.version != 1 && s.version != 2) throw invalid();
    const auto state = gameStateFromString(s.state);
    if (!state) throw invalid();
    if (s.round < 1 || s.round > maximumRound) throw invalid();
    if (s.score < 0 || s.score > maximumScore) throw invalid();
    if (s.best < s.score || s.best > maximumScore) throw invalid();
    if (s.rackIndex < 0) throw invalid();
    // Without the dictionary resources the table holds only the built-in racks; a save on a later rack is kept
    // as it is, so that a start with the resources resumes it, and the game plays on meanwhile.
    const bool beyondTable = s.rackIndex >= rackCount;
    if (beyondTable && lexicon_->isComplete()) throw invalid();
    if (s.recentRackIndices) {
        auto& recent = *s.recentRackIndices;
        if (recent.size() > maximumRecentRacks) throw invalid();
        for (std::int64_t index : recent) {
            if (index < 0 || (index >= rackCount && lexicon_->isComplete())) throw invalid();
        }
        // Recent racks only steer the next choice; those this table lacks are let go.
        std::erase_if(recent, [&](std::int64_t index) { return index >= rackCount; });
    }
    // The finiteness test is needed because NaN would pass both comparisons.
    if (!std::isfinite(s.remaining) || s.remaining < 0 || s.remaining > timeFor(s.round)) throw invalid();
    if (s.input.size() > maximumInput || !std::all_of(s.input.begin(), s.input.end(), [](char c) {
            return c >= 'A' && c <= 'Z';
        })) {
        throw invalid();
    }
    if (std::set<std::string>(s.found.begin(), s.found.end()).size() != s.found.size()) throw invalid();
    // submit empties the list when the target is reached, so a full list cannot come from a
    // finished move.
    if (static_cast<std::int64_t>(s.found.size()) >= targetFor(s.round)) throw invalid();
    if (!beyondTable) {
        const auto& rack = racks[static_cast<std::size_t>(s.rackIndex)];
        // The saved tiles are shuffled, so only their sorted form can be compared: TLAENP and
        // PLANET both give AELNPT.
        if (words::sortedKey(s.letters) != words::sortedKey(rack.letters())) throw invalid();
        for (const std::string& word : s.found) {
            if (!rack.words().contains(word)) throw invalid();
        }
    }
    std::int64_t foundPoints = 0;
    for (const std::string& word : s.found) foundPoints += points(word);
    // The score also holds points from earlier rounds, so it may exceed the sum for this round's
    // words but not fall below it. Words of three and four letters need at least 90 + 160 = 250.
    if (s.score < foundPoints) throw invalid();
    if ((*state == GameState::dead) != (s.remaining == 0)) throw invalid();
    // An idle game must look as reset leaves it, with no progress.
    if (*state == GameState::idle && (s.round != 1 || s.score != 0 || !s.found.empty() || !s.input.empty())) {
        throw invalid();
    }

    if (beyondTable) {
        logLine("Word Scramble keeps its saved run on rack " + std::to_string(s.rackIndex) +
                " for a start with its word lists.");
        heldSave_ = data;
        best_ = std::max(best_, s.best);
        return;
    }
    // A save that fits the table takes the place of one held earlier, so saveData writes the live
    // game again.
    heldSave_.reset();
    // A run saved while running comes back paused, so the clock waits until the player resumes.
    state_ = *state == GameState::idle    ? GameState::idle
             : *state == GameState::dead ? GameState::dead
                                            : GameState::paused;
    score_ = s.score;
    round_ = s.round;
    remaining_ = s.remaining;
    rackIndex_ = s.rackIndex;
    letters_ = s.letters;
    input_ = s.input;
    found_ = s.found;
    randomState_ = s.randomState;
    best_ = std::max(best_, s.best);
    // Without a saved list, the current rack is the only one known to be recent.
    recentRackIndices_ = s.recentRackIndices ? *s.recentRackIndices : std::vector<std::int64_t>{s.rackIndex};
    didBeatBest_ = false;
    feedback_ = state_ == GameState::paused ? savedRunText : introText;
    feedbackIsError_ = false;
    saveAccumulator_ = 0;
    restWobble();
}

}  // namespace lumetto
