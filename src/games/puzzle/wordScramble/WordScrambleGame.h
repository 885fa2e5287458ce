// Word scramble: six letter tiles, words of three or more of them typed or clicked against the clock, rounds that
// ask for more words in less time.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "motion/Motion.h"
#include "games/puzzle/PuzzleSession.h"
#include "games/puzzle/wordScramble/WordScrambleLexicon.h"
#include "platform/gfx/KeptPicture.h"

namespace lumetto {

class WordScrambleGame final : public PuzzleSession {
public:
    // The saved record as read, before any check.
    struct Snapshot {
        std::int64_t version = 2;
        std::string state;
        std::int64_t score = 0;
        std::int64_t best = 0;
        std::int64_t round = 1;
        double remaining = 0;
        std::int64_t rackIndex = 0;
        std::string letters;
        std::string input;
        std::vector<std::string> found;
        std::uint64_t randomState = 0;
        std::optional<std::vector<std::int64_t>> recentRackIndices;
    };

    // A save that decoded but breaks a rule of the game.
    struct SaveError : std::runtime_error {
        enum class Case { invalidSnapshot };
        explicit SaveError(Case c) : std::runtime_error("Invalid Word Scramble save."), kind(c) {}
        Case kind;
    };

    static constexpr double height = 166;
    static constexpr std::size_t maximumInput = 6;
    static constexpr std::size_t maximumRecentRacks = 64;

    // `reduceMotion` is asked on every frame, so a change of the desktop setting applies at once.
    WordScrambleGame(std::uint64_t seed, std::shared_ptr<const WordScrambleLexicon> lexicon,
                     std::function<bool()> reduceMotion);

    // PuzzleSession
    GameState state() const override { return state_; }
    std::int64_t score() const override { return score_; }
    std::int64_t best() const override { return best_; }
    void setBest(std::int64_t best) override;
    bool didBeatBest() const override { return didBeatBest_; }
    Size preferredSize() const override { return {layoutWidth, height}; }
    std::string accessibilitySummary() const override;
    std::string accessibilityAnnouncement() const override { return feedback_; }
    void start() override;
    void pause() override;
    void resume() override;
    void reset() override;
    void tick(double dt) override;
    // True all through a run, so that its clock keeps going; the time bar moves with every frame of it.
    bool needsFrame() const override { return needsFrame_; }
    // Outside a run nothing moves by itself.
    double restFor() const override {
        return state_ == GameState::running ? 0 : std::numeric_limits<double>::infinity();
    }
    [[nodiscard]] bool handleKey(const KeyEvent& event) override;
    // P and R are letters here; Space pauses and resumes.
    bool spacePauses() const override { return true; }
    void handleClick(Point point, Size size) override;
    void draw(gfx::Context& context, Size size) const override;
    [[nodiscard]] files::Bytes saveData() const override;

    // Appends the ASCII letters of the text, in capitals, up to six in all.
    void type(std::string_view text);
    void backspace();
    // True when the typed word was accepted.
    bool submit();

    // Installs a save whole, or throws (the decoder's error, or SaveError) and leaves the game untouched. Without
    // the dictionary resources a save on a rack beyond the built-in ones is kept unchanged for a later start.
    void restore(const files::Bytes& data) override;

    std::int64_t targetWordCount() const;
    double roundTime() const;
    const WordScrambleLexicon::WordSet& rackWords() const;
    // The sideways shake of the input field after a rejected word.
    double wobbleOffset() const;
    static std::int64_t points(std::string_view word);

    std::int64_t round() const { return round_; }
    double remaining() const { return remaining_; }
    std::int64_t rackIndex() const { return rackIndex_; }
    const std::string& letters() const { return letters_; }
    const std::string& input() const { return input_; }
    const std::vector<std::string>& found() const { return found_; }
    const std::string& feedback() const { return feedback_; }
    bool feedbackIsError() const { return feedbackIsError_; }
    const std::vector<std::int64_t>& recentRackIndices() const { return recentRackIndices_; }
    std::uint64_t randomState() const { return randomState_; }
    const WordScrambleLexicon& lexicon() const { return *lexicon_; }
    // A save held unchanged because this run lacks the racks it was played on.
    bool holdsSave() const { return heldSave_.has_value(); }

    // Geometry of the game area (origin bottom-left, y up).
    static std::array<Rect, 6> tileFrames(Size size);
    static Rect submitButtonFrame(Size size);
    std::vector<Rect> wordSlotFrames(double width) const;

    // Width in points that the host gives the game.
    double layoutWidth = 305;
    void setLayoutWidth(double width) override { layoutWidth = width; }

private:
    std::uint64_t nextRandom();
    void chooseRack();
    void restWobble();
    void step(double dt);
    bool reducingMotion() const { return reduceMotion_ && reduceMotion_(); }
    void changed() {
        if (onChange) onChange();
    }
    void paintLetters(gfx::Context& context, Size size) const;
    void paintField(gfx::Context& context, Size size) const;

    std::shared_ptr<const WordScrambleLexicon> lexicon_;
    std::function<bool()> reduceMotion_;
    GameState state_ = GameState::idle;
    std::int64_t score_ = 0;
    std::int64_t best_ = 0;
    bool didBeatBest_ = false;
    std::int64_t round_ = 1;
    double remaining_ = 60;
    std::int64_t rackIndex_ = 0;
    std::string letters_ = "PLANET";
    std::string input_;
    std::vector<std::string> found_;
    std::string feedback_;
    bool feedbackIsError_ = false;
    std::vector<std::int64_t> recentRackIndices_;
    std::uint64_t randomState_;
    double saveAccumulator_ = 0;
    ResponseSpring errorWobble_;
    std::optional<files::Bytes> heldSave_;
    bool needsFrame_ = true;
    // The tiles and word slots, and the input field while it stands still.
    using LettersKey = std::tuple<std::string, std::string, std::vector<std::string>, std::int64_t>;
    using FieldKey = std::tuple<std::string, bool>;
    mutable gfx::KeptPictures<LettersKey> lettersPicture_;
    mutable gfx::KeptPictures<FieldKey> fieldPicture_;
};

}  // namespace lumetto
