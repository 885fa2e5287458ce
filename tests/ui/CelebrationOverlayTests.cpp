// The new-best celebration: its nine seconds, bursts and particles, the rotating messages, the world rank of
// its own run only, and the confetti's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>

#include "games/arcade/SplitMix64.h"
#include "platform/gfx/ImageSurface.h"
#include "support/TestViewHost.h"
#include "ui/CelebrationOverlay.h"

namespace lumetto {
namespace {

using Run = CelebrationOverlay::RunNumber;

// The overlay is driven by tick alone, and its random words come from a generator with a fixed
// seed, so checks on random particles give the same result on every run.
class CelebrationTest : public ::testing::Test {
protected:
    // The pixel and position checks below count on this size: x = 20 and x = 280 mark the corners,
    // and 120 turns y-down positions into y-up ones.
    CelebrationTest() { overlay.setFrame(Rect(0, 0, 300, 120)); }
    // Advances in frames of at most 1/60 s.
    void run(double seconds) {
        // The last frame is the remainder, and the 1e-9 limit keeps a rounding leftover from
        // becoming one more tiny frame. run(0.5) makes about 30 frames, which matters because one
        // long tick would create and remove pieces in the same call.
        for (; seconds > 1e-9; seconds -= 1.0 / 60) overlay.tick(std::min(seconds, 1.0 / 60));
    }
    std::vector<std::string> shownMessages(double seconds) {
        std::vector<std::string> shown;
        // Samples first and advances afterwards, so shownMessages(4) reads at 0, 0.5 and so on up
        // to 3.5 s and leaves the overlay 4 s further on. A dash stands for no message.
        for (double t = 0; t < seconds; t += 0.5) {
            shown.push_back(overlay.currentMessage().value_or("-"));
            run(0.5);
        }
        return shown;
    }

    // Declared before the overlay, whose lambda draws from it, so it is built first and destroyed
    // last.
    SplitMix64 rng{42};
    CelebrationOverlay overlay{[this] { return rng.next(); }};
};

TEST_F(CelebrationTest, ANewOverlayIsInactiveAndACelebrationLastsNineSeconds) {
    EXPECT_FALSE(overlay.isActive());
    EXPECT_FALSE(overlay.currentMessage());
    // The arguments are the message, whether motion is reduced, and the number of the run that the
    // celebration belongs to.
    overlay.show("New best!", false, 1);
    EXPECT_TRUE(overlay.isActive());
    EXPECT_EQ(overlay.currentMessage(), "New best!");
    run(8.9);
    EXPECT_TRUE(overlay.isActive());
    EXPECT_EQ(overlay.currentMessage(), "New best!") << "one message never rotates";
    // 8.9 + 0.2 passes the nine-second end with 0.1 s to spare on each side, so the summed
    // rounding of hundreds of frames cannot tip either check.
    run(0.2);
    EXPECT_FALSE(overlay.isActive());
    EXPECT_FALSE(overlay.currentMessage());
    EXPECT_TRUE(overlay.particles().empty());

    overlay.show("New best!", false, 2);
    overlay.dismiss();
    EXPECT_FALSE(overlay.isActive());
    EXPECT_FALSE(overlay.currentMessage());
}

TEST_F(CelebrationTest, BurstsComeAtZeroThreeAndSixSecondsFromBothCorners) {
    overlay.show("New best!", false, 1);
    // One frame brings out the burst due at time zero. The checks below find a piece of the left
    // spray at the front of the list and one of the right spray at the back.
    overlay.tick(1.0 / 60);
    ASSERT_EQ(overlay.particles().size(), 140u);
    const auto& first = overlay.particles().front();
    const auto& last = overlay.particles().back();
    EXPECT_GT(first.vx, 0) << "the left spray flies right";
    EXPECT_LT(last.vx, 0) << "the right spray flies left";
    // At no more than 260 points a second a piece moves about 4.3 points sideways in one frame, so
    // it must still be close to its corner.
    EXPECT_LT(first.position.x, 20);
    EXPECT_GT(last.position.x, 280);
    std::set<std::size_t> colours;
    for (const auto& p : overlay.particles()) {
        // The factor of 1 or -1 gives the absolute value, so one range serves both sprays.
        EXPECT_GE(p.vx * (p.vx > 0 ? 1 : -1), 40);
        EXPECT_LE(p.vx * (p.vx > 0 ? 1 : -1), 260);
        EXPECT_GE(p.size.width, 5);
        EXPECT_LE(p.size.height, 12);
        EXPECT_GE(p.life, 1.7);
        EXPECT_LE(p.life, 2.4);
        // Upward speed is negative here. One frame of gravity has already added 900 / 60 = 15, so
        // a launch at -380 or faster has to read at most -365 by now.
        EXPECT_LT(p.vy, -380 + 900.0 / 60 + 1e-9) << "they shoot up and gravity pulls them back";
        const auto& palette = CelebrationOverlay::confettiColors();
        // Turns each colour into its palette index. A colour that is not in the palette would give
        // the palette's size instead, and the set below would not match.
        colours.insert(std::find(palette.begin(), palette.end(), p.color) - palette.begin());
    }
    EXPECT_EQ(colours, (std::set<std::size_t>{0, 1, 2, 3}));

    // Everything of the first burst is gone before the second.
    run(2.9);
    EXPECT_TRUE(overlay.particles().empty());
    // 1/60 + 2.9 s was still short of the second burst; this step brings the time to about 3.02 s,
    // just past it.
    run(0.1);
    EXPECT_EQ(overlay.particles().size(), 140u);
}

TEST_F(CelebrationTest, OneLongFrameMakesEveryBurstAndRemovesThemAtOnce) {
    std::uint64_t words = 0;
    // A separate overlay whose source counts its draws, since the pieces of the long frame are
    // gone before they could be counted.
    CelebrationOverlay counted{[&] {
        ++words;
        return rng.next();
    }};
    counted.setFrame(Rect(0, 0, 300, 120));
    counted.show("New best!", false, 1);
    // One frame passes the burst times 0, 3 and 6 s. The six-second burst must also be aged by the
    // whole frame: aged by only 1 s its pieces would remain, as no life is shorter than 1.7 s.
    counted.tick(7);
    EXPECT_GE(words, 420u * 8) << "three bursts of 140 particles, eight draws each";
    EXPECT_TRUE(counted.particles().empty()) << "an age of 7 s exceeds every life";
    EXPECT_TRUE(counted.isActive());
}

TEST_F(CelebrationTest, ItRestsOnlyWhileNoPieceFliesUntilItsNextChange) {
    // restFor tells how long the overlay can go without a frame: infinity when it is inactive, 0
    // while pieces fly or a burst is due, otherwise the seconds until something next changes.
    EXPECT_EQ(overlay.restFor(), std::numeric_limits<double>::infinity()) << "inactive";
    overlay.show("New best!", false, 1);
    EXPECT_EQ(overlay.restFor(), 0) << "the first burst is due";
    run(0.5);
    EXPECT_EQ(overlay.restFor(), 0) << "pieces in flight";
    while (!overlay.particles().empty()) run(1.0 / 60);
    // A piece lives at most 2.4 s, so the last one is gone roughly 0.6 s before the burst at 3 s;
    // the bound of 0.3 leaves slack for the frame steps.
    const double gap = overlay.restFor();
    EXPECT_GT(gap, 0.3);
    // Nothing changes over the gap; its end brings the next burst.
    run(gap - 1.0 / 60);
    EXPECT_TRUE(overlay.particles().empty());
    // The time stood one frame before the end of the gap. Two frames take it one past the end, so
    // rounding cannot hold the burst back.
    run(2.0 / 60);
    EXPECT_EQ(overlay.particles().size(), 140u);

    // Two messages bound the rest by the next rotation.
    overlay.setRank(3, 1);
    while (!overlay.particles().empty()) run(1.0 / 60);
    // With a rank there are two messages, and each shows for one second, so a rest can never reach
    // beyond the next rotation even if the next burst is further off.
    const double rest = overlay.restFor();
    EXPECT_LE(rest, 1.0);
    const std::string shown = overlay.currentMessage().value_or("");
    run(rest + 1.0 / 60);
    // Either event may come first, a new message or a burst, depending on when the last piece
    // vanished, so the check accepts both.
    EXPECT_TRUE(overlay.currentMessage().value_or("") != shown || !overlay.particles().empty())
        << "the rest ran to the next change";

    overlay.show("New best!", true, 2);
    // Calling show during a celebration starts the nine seconds afresh. The rank of run 1 does not
    // carry over to run 2, which leaves a single message and so no rotation to wait for.
    EXPECT_NEAR(overlay.restFor(), 9, 1e-9) << "reduced motion, one message: nothing changes until the end";
    run(9);
    EXPECT_EQ(overlay.restFor(), std::numeric_limits<double>::infinity());
}

TEST_F(CelebrationTest, ReducedMotionKeepsTheTimeAndMessagesButMakesNoConfetti) {
    overlay.show("New best!", true, 1);
    overlay.setRank(12, 1);
    const auto shown = shownMessages(4);
    // With samples half a second apart, each message appears in pairs: it holds for one second and
    // then gives way to the other.
    EXPECT_EQ(shown, (std::vector<std::string>{"New best!", "New best!", "#12 in the world", "#12 in the world",
                                               "New best!", "New best!", "#12 in the world", "#12 in the world"}));
    EXPECT_TRUE(overlay.particles().empty());
    // The sampling has used 4 s, so this reaches 8.9 s and the next step 9.1 s, the same margins
    // as with full motion.
    run(4.9);
    EXPECT_TRUE(overlay.isActive());
    run(0.2);
    EXPECT_FALSE(overlay.isActive());
}

TEST_F(CelebrationTest, ALaterRankOfTheSameRunReplacesTheEarlierOne) {
    overlay.show("New best!", false, 7);
    overlay.setRank(30, 7);
    overlay.setRank(12, 7);
    EXPECT_EQ(overlay.messages(), (std::vector<std::string>{"New best!", "#12 in the world"}));
}

TEST_F(CelebrationTest, ARankJoinsOnlyTheCelebrationOfItsOwnRun) {
    struct Case {
        const char* name;
        // The calls to make, in order, on an overlay that is new for the row; the order of show,
        // setRank and dismiss is what the rows differ in.
        std::function<void(CelebrationOverlay&)> steps;
        std::vector<std::string> messages;
    } cases[] = {
        {"the rank of another run does not join an active celebration",
         [](CelebrationOverlay& o) {
             o.show("New best!", false, 2);
             o.setRank(5, 1);
         },
         {"New best!"}},
        {"a rank that arrived before its run's celebration joins it",
         [](CelebrationOverlay& o) {
             // No celebration is active yet, so the rank is kept together with its run number
             // until show names the same run.
             o.setRank(5, 3);
             o.show("New best!", false, 3);
         },
         {"New best!", "#5 in the world"}},
        {"a rank arriving after its celebration ended is not shown on the next run's",
         [](CelebrationOverlay& o) {
             o.show("New best!", false, 1);
             // A single tick ends the celebration, so the rank that follows finds nothing to join.
             // It must not wait for run 2 either.
             o.tick(9);
             o.setRank(5, 1);
             o.show("New best!", false, 2);
         },
         {"New best!"}},
        {"a rank kept for a run that was dismissed is discarded",
         [](CelebrationOverlay& o) {
             o.setRank(5, 3);
             // Nothing is showing at this point, yet dismiss also drops the kept rank; otherwise
             // the show that follows would list "#5 in the world".
             o.dismiss();
             o.show("New best!", false, 3);
         },
         {"New best!"}},
        {"a rank of another run does not replace the shown one",
         [](CelebrationOverlay& o) {
             o.show("New best!", false, 4);
             o.setRank(9, 4);
             o.setRank(1, 3);
         },
         {"New best!", "#9 in the world"}},
        {"a celebration of no run takes no rank",
         [](CelebrationOverlay& o) {
             // Run number 0 means no run. Two zeros do not count as a match, whether the rank
             // comes before or after the celebration starts.
             o.setRank(5, 0);
             o.show("New best!", false, 0);
             o.setRank(6, 0);
         },
         {"New best!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs its own overlay, because a rank kept by one row could otherwise join a
        // celebration in a later one.
        CelebrationOverlay o{[this] { return rng.next(); }};
        o.setFrame(Rect(0, 0, 300, 120));
        c.steps(o);
        EXPECT_EQ(o.messages(), c.messages);
    }
}

TEST_F(CelebrationTest, ConfettiPixelsAreTheirColourAndTheOverlayTakesNoClicks) {
    for (double scale : {1.0, 2.0}) {
        overlay.show("New best!", false, 1);
        run(0.1);
        ASSERT_FALSE(overlay.particles().empty());
        testing::TestViewHost host(&overlay);
        host.scale = scale;
        // The surface keeps its size in points at both scales and only its pixel count grows, so
        // the same point coordinates serve for both.
        gfx::ImageSurface surface(overlay.bounds().size, scale);
        auto context = surface.context();
        host.displayRoot(context, overlay.bounds());
        // The last particle is drawn on top: its centre (flipped to the surface's y-up) shows its colour.
        const auto& top = overlay.particles().back();
        const auto pixel = surface.pixelAt({top.position.x, 120 - top.position.y});
        // The tolerance of 2 leaves room for rounding when the colour becomes bytes.
        EXPECT_NEAR(pixel.red, top.color.red * 255, 2) << scale;
        EXPECT_NEAR(pixel.green, top.color.green * 255, 2) << scale;
        EXPECT_NEAR(pixel.blue, top.color.blue * 255, 2) << scale;
        EXPECT_EQ(pixel.alpha, 255);
        // Confetti rises from the bottom corners; the middle of the top edge stays clear this early.
        EXPECT_EQ(surface.pixelAt({150, 118}).alpha, 0);

        // Asks at the place of a visible piece: even there the overlay gives no target.
        EXPECT_EQ(overlay.hitTest({top.position.x, top.position.y}), nullptr);
        overlay.dismiss();
        gfx::ImageSurface after(overlay.bounds().size, scale);
        auto afterContext = after.context();
        host.displayRoot(afterContext, overlay.bounds());
        EXPECT_EQ(after.pixelAt({top.position.x, 120 - top.position.y}).alpha, 0) << "a dismissed overlay draws nothing";
    }
}

TEST_F(CelebrationTest, EachFrameRepaintsEveryPixelThatChangesAndLittleElse) {
    for (double scale : {1.0, 2.0}) {
        overlay.show("New best!", false, 1);
        testing::TestViewHost host(&overlay);
        host.scale = scale;
        // Draws the whole overlay onto an empty surface and returns its bytes, four to a pixel.
        // Because this ignores the repaint rectangles, comparing two such pictures shows what
        // really changed.
        const auto frame = [&] {
            gfx::ImageSurface surface(overlay.bounds().size, scale);
            auto context = surface.context();
            host.displayRoot(context, overlay.bounds());
            return surface.toImage()->premultipliedRgba();
        };
        // Through the first burst's rise and fall and the next burst: crowded frames and sparse ones.
        for (int i = 0; i < 260; ++i) {
            const auto before = frame();
            // Cleared between the two pictures, so the list holds only what this one frame asked
            // to have repainted.
            host.dirty.clear();
            run(1.0 / 60);
            const auto after = frame();
            // Comparing every pixel is slow, so crowded frames are checked only when the index
            // divides by 13. Frames with 20 pieces or fewer are all checked.
            if (i % 13 != 0 && overlay.particles().size() > 20) continue;
            const auto covered = [&](int x, int y) {
                // The window's rects are y up; the surface's rows run from the top.
                const Point centre{(x + 0.5) / scale, 120 - (y + 0.5) / scale};
                return std::any_of(host.dirty.begin(), host.dirty.end(),
                                   [&](const Rect& r) { return r.contains(centre); });
            };
            const int width = static_cast<int>(300 * scale), height = static_cast<int>(120 * scale);
            int coveredPixels = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    // Offset of the pixel's first byte, rows one after another: at scale 1, pixel
                    // (2, 1) starts at (1 · 300 + 2) · 4 = 1208.
                    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
                    const bool changed = !std::equal(before.begin() + at, before.begin() + at + 4, after.begin() + at);
                    const bool repainted = covered(x, y);
                    coveredPixels += repainted;
                    // Only this direction is a failure, since it would leave stale ink on screen.
                    // Repainting an unchanged pixel is allowed and is limited by the area check
                    // below.
                    if (changed && !repainted) {
                        ADD_FAILURE() << "frame " << i << " at scale " << scale << ": pixel " << x << "," << y
                                      << " changed outside the repainted area";
                        // Ends the whole test at the first stray pixel; one bad rectangle could
                        // otherwise report thousands.
                        return;
                    }
                }
            }
            // Fresh from the corners, or the last few: the pieces' area, not the overlay's.
            if (i == 0 || (!overlay.particles().empty() && overlay.particles().size() <= 20)) {
                // Without an upper limit, an overlay that repaints itself entirely each frame
                // would pass the check above. At scale 1 the limit is 36000 / 4 = 9000 pixels.
                EXPECT_LT(coveredPixels, width * height / 4) << "frame " << i << ", " << overlay.particles().size();
            }
        }
        overlay.dismiss();
    }
}

}  // namespace
}  // namespace lumetto
