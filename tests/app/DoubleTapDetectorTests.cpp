// The double-tap rule: two short taps of one key whose releases lie within the window.
#include <gtest/gtest.h>

#include <vector>

#include "platform/keys/DoubleTapDetector.h"

using namespace lumetto;

namespace {

// One key event: down is true for a press and false for a release. Times are in seconds and rise
// within a sequence.
struct Step {
    bool down;
    keys::KeyCode key;
    double time;
};

struct Sequence {
    const char* what;
    std::vector<Step> steps;
    // How many releases complete a double tap, in order of the steps (index of the step).
    std::vector<std::size_t> firesAt;
};

constexpr keys::KeyCode alt = keys::option;
constexpr keys::KeyCode rightAlt = keys::rightOption;
constexpr keys::KeyCode shift = keys::shift;

}  // namespace

TEST(DoubleTapDetector, SequencesOfTaps) {
    // Each sequence varies one condition. Releases at 1.0 and 1.45 fire; 1.45 - 1.0 comes out just
    // under 0.45 in double arithmetic, so that case passes whether or not the limit itself counts.
    // A press held 0.5 s spoils the pair even when the releases are only 0.2 s apart. With
    // repeated presses at 0, 0.2 and 0.4 and a release at 0.5, the hold is 0.5 s and not 0.1 s. In
    // three taps, the third release is 0.2 s after the second but finds the earlier taps used up.
    const Sequence sequences[] = {
        {"two quick taps", {{true, alt, 0}, {false, alt, 0.1}, {true, alt, 0.2}, {false, alt, 0.3}}, {3}},
        {"releases 0.45 s apart", {{true, alt, 0.9}, {false, alt, 1.0}, {true, alt, 1.3}, {false, alt, 1.45}}, {3}},
        {"releases too far apart", {{true, alt, 0}, {false, alt, 0.1}, {true, alt, 0.5}, {false, alt, 0.6}}, {}},
        {"first press held 0.5 s", {{true, alt, 0}, {false, alt, 0.5}, {true, alt, 0.6}, {false, alt, 0.7}}, {}},
        {"second press held 0.5 s", {{true, alt, 0}, {false, alt, 0.1}, {true, alt, 0.15}, {false, alt, 0.65}}, {}},
        {"repeated presses keep the first time",
         {{true, alt, 0}, {true, alt, 0.2}, {true, alt, 0.4}, {false, alt, 0.5}, {true, alt, 0.6}, {false, alt, 0.7}},
         {}},
        {"three quick taps fire once",
         {{true, alt, 0}, {false, alt, 0.1}, {true, alt, 0.2}, {false, alt, 0.3}, {true, alt, 0.4}, {false, alt, 0.5}},
         {3}},
        {"four quick taps fire twice",
         {{true, alt, 0},
          {false, alt, 0.1},
          {true, alt, 0.2},
          {false, alt, 0.3},
          {true, alt, 0.4},
          {false, alt, 0.5},
          {true, alt, 0.6},
          {false, alt, 0.7}},
         {3, 7}},
        {"a tap of another key between",
         {{true, alt, 0},
          {false, alt, 0.1},
          {true, shift, 0.15},
          {false, shift, 0.2},
          {true, alt, 0.25},
          {false, alt, 0.3}},
         {}},
        {"left then right key", {{true, alt, 0}, {false, alt, 0.1}, {true, rightAlt, 0.2}, {false, rightAlt, 0.3}}, {}},
        {"right key twice",
         {{true, rightAlt, 0}, {false, rightAlt, 0.1}, {true, rightAlt, 0.2}, {false, rightAlt, 0.3}},
         {3}},
        {"a release without a press", {{false, alt, 0}, {true, alt, 0.1}, {false, alt, 0.2}}, {}},
        {"a long press resets, then two taps",
         {{true, alt, 0}, {false, alt, 1.0}, {true, alt, 1.1}, {false, alt, 1.2}, {true, alt, 1.3}, {false, alt, 1.4}},
         {5}},
    };
    for (const auto& sequence : sequences) {
        // A new detector per sequence, so a tap left pending by one cannot complete a pair in the
        // next.
        DoubleTapDetector detector;
        std::vector<std::size_t> fired;
        for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
            const Step& step = sequence.steps[i];
            if (detector.handle(step.down, step.key, step.time)) fired.push_back(i);
        }
        // Comparing the whole list catches a missing fire, an extra one and one at the wrong
        // release.
        EXPECT_EQ(fired, sequence.firesAt) << sequence.what;
    }
}

// Follows the state through one double tap: the first release is remembered as 0.1, the second
// press as 0.2, and the release at 0.3 fires and leaves nothing behind.
TEST(DoubleTapDetector, CompletedTapAndResetClearEverything) {
    DoubleTapDetector detector;
    EXPECT_EQ(detector.window, 0.45);
    detector.handle(true, alt, 0);
    detector.handle(false, alt, 0.1);
    EXPECT_EQ(detector.lastTapTime, 0.1);
    detector.handle(true, alt, 0.2);
    EXPECT_EQ(detector.pressTime, 0.2);
    EXPECT_TRUE(detector.handle(false, alt, 0.3));
    EXPECT_FALSE(detector.keyCode || detector.pressTime || detector.lastTapTime);
    detector.handle(true, alt, 1);
    // Resets with the key still down, so a press without its release has to be forgotten too.
    detector.reset();
    EXPECT_FALSE(detector.keyCode || detector.pressTime || detector.lastTapTime);
}
