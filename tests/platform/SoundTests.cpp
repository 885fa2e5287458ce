// The interface sounds without a device: the sample tables of the five cues, and the service's gate,
// throttle and staleness rules on an injected clock and queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <deque>
#include <functional>
#include <memory>

#include "platform/base/Clock.h"
#include "platform/sound/SoundService.h"

namespace lumetto {
namespace {

// The table fixes the frame count, amplitude and direction of each cue; duration and frequencies
// come from sweepOf, so a sweep changed without its table row makes the length, peak or cycle
// check fail.
TEST(SoundCueSamples, EachCueHasItsLengthEnvelopeAndSweep) {
    struct Case {
        SoundCue cue;
        std::size_t frames;
        double amplitude;
        bool rises;  // the pitch goes up: more sign changes in the second half
    } cases[] = {
        {SoundCue::click, 1985, 0.10, false},    {SoundCue::select, 3087, 0.12, true},
        {SoundCue::navigate, 2867, 0.09, true},  {SoundCue::panelOpen, 7938, 0.12, true},
        {SoundCue::panelClose, 5733, 0.09, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(toString(c.cue)));
        const std::vector<float> samples = renderSoundCue(c.cue);
        ASSERT_EQ(samples.size(), c.frames);
        EXPECT_EQ(samples.front(), 0.0f) << "the attack starts at silence";
        // The last sample is near silence but need not be zero: at p = (n - 1) / n the envelope is
        // (1 / n)^1.8, about 1.2e-6 for the click's 1985 frames, and the amplitude of 0.10 brings
        // that to about 1.2e-7.
        EXPECT_LT(std::abs(samples.back()), 1e-6);

        // The envelope peaks at the end of the 8 % attack, at amplitude × 0.92^1.8.
        double peak = 0;
        std::size_t peakAt = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // A strict comparison keeps the first of several equal peaks, so peakAt marks where
            // the maximum is first reached.
            if (std::abs(samples[i]) > peak) {
                peak = std::abs(samples[i]);
                peakAt = i;
            }
        }
        // 0.92^1.8 is about 0.861, so the click must peak above 0.080 and at no more than about
        // 0.0861. The lower bound leaves room for a wave whose crest misses the exact end of the
        // attack.
        EXPECT_LE(peak, c.amplitude * std::pow(0.92, 1.8) + 1e-6);
        EXPECT_GT(peak, c.amplitude * 0.8);
        EXPECT_NEAR(static_cast<double>(peakAt) / c.frames, 0.08, 0.03);

        // A linear sweep makes (start + end) / 2 × duration cycles, two sign changes each.
        const SoundSweep& sweep = sweepOf(c.cue);
        auto signChanges = [&](std::size_t from, std::size_t to) {
            int changes = 0;
            for (std::size_t i = from + 1; i < to; ++i) {
                // A pair with a zero in it is not counted, which keeps the silent first sample
                // from adding a change. A crossing that lands exactly on zero is lost as well, and
                // the tolerance of 2.5 below absorbs such losses.
                if ((samples[i - 1] < 0) != (samples[i] < 0) && samples[i - 1] != 0 && samples[i] != 0) ++changes;
            }
            return changes;
        };
        const double cycles = (sweep.startFrequency + sweep.endFrequency) / 2 * sweep.duration;
        EXPECT_NEAR(signChanges(0, samples.size()), 2 * cycles, 2.5);
        const std::size_t half = samples.size() / 2;
        // Both ranges start comparing at from + 1, so the pair that straddles the middle belongs
        // to neither half. Equal counts read as not rising.
        EXPECT_EQ(signChanges(half, samples.size()) > signChanges(0, half), c.rises);
    }
}

TEST(SoundCueSamples, TheClickIsASquareWaveUnderItsEnvelope) {
    const std::vector<float> samples = renderSoundCue(SoundCue::click);
    const double n = static_cast<double>(samples.size());
    // Steps of 97 test 21 of the 1985 samples. At i = 98, p is about 0.049, the attack factor
    // 0.617 and the decay 0.913, so the magnitude must be about 0.0563. A sine would fall below
    // this curve between its crests.
    for (std::size_t i = 1; i < samples.size(); i += 97) {
        const double p = static_cast<double>(i) / n;
        const double envelope = std::min(p / 0.08, 1.0) * std::pow(1 - p, 1.8);
        EXPECT_NEAR(std::abs(samples[i]), 0.10 * envelope, 1e-6) << i;
    }
    EXPECT_EQ(toString(SoundCue::panelClose), "panelClose");
}

// A device that records what it is asked to play; a start may fail or take (injected) time.
struct RecordingOutput final : SoundOutput {
    int starts = 0;
    bool startSucceeds = true;
    // Runs inside start before the result is returned, so a test can advance the clock as if
    // opening the device had taken that long.
    std::function<void()> duringStart;
    std::vector<std::size_t> playedFrames;
    bool start() override {
        ++starts;
        if (duringStart) duringStart();
        return startSucceeds;
    }
    void play(const std::vector<float>& samples) override { playedFrames.push_back(samples.size()); }
};

class SoundServiceTest : public ::testing::Test {
protected:
    SoundService& make(bool withOutput = true) {
        auto device = std::make_unique<RecordingOutput>();
        // The raw pointer is taken before ownership moves into the service, and it is valid as
        // long as that service lives. After make(false) the device dies with this call, so output
        // must not be read until make has run again.
        output = device.get();
        // The closures read enabled and the clock at the moment the service asks, so a test can
        // change both after construction. Tasks are stored rather than run: nothing plays until
        // runQueue.
        service = std::make_unique<SoundService>(
            withOutput ? std::move(device) : nullptr, [this] { return enabled; },
            [this] { return clock.monotonicNow(); }, [this](SoundService::Task task) { queue.push_back(task); });
        return *service;
    }
    void runQueue() {
        while (!queue.empty()) {
            // The task leaves the queue before it runs, so one that queues more work finds a
            // consistent queue, and the loop drains that work too.
            auto task = std::move(queue.front());
            queue.pop_front();
            task();
        }
    }
    // The five cues have different lengths, so a frame count is enough to tell which one was
    // played.
    static std::size_t frames(SoundCue cue) { return renderSoundCue(cue).size(); }

    ManualClock clock;
    bool enabled = true;
    std::deque<SoundService::Task> queue;
    RecordingOutput* output = nullptr;
    // Declared last and so destroyed first, while the clock, the flag and the queue its closures
    // use still exist.
    std::unique_ptr<SoundService> service;
};

TEST_F(SoundServiceTest, SoundsOffOrNoDeviceMakeNoQueueWork) {
    enabled = false;
    make().play(SoundCue::click);
    EXPECT_TRUE(queue.empty());
    enabled = true;
    make(false).play(SoundCue::click);
    EXPECT_TRUE(queue.empty());
    // The same request with sounds on and a device present does make one task, which shows that
    // the two empty queues above came from the gate.
    make().play(SoundCue::click);
    ASSERT_EQ(queue.size(), 1u);
    runQueue();
    EXPECT_EQ(output->playedFrames, std::vector<std::size_t>{frames(SoundCue::click)});
}

TEST_F(SoundServiceTest, TheSameCueWithin25MillisecondsPlaysOnceOtherCuesStillPlay) {
    struct Step {
        SoundCue cue;
        double after;  // seconds after the previous request, each run on the queue at once
        bool plays;
    } steps[] = {
        {SoundCue::select, 0, true},   {SoundCue::select, 0.010, false}, {SoundCue::navigate, 0.0, true},
        {SoundCue::select, 0.010, false}, {SoundCue::select, 0.006, true}, {SoundCue::navigate, 0.040, true},
    };
    make();
    std::vector<std::size_t> expected;
    // The repeat limit runs from the last accepted request. Select plays at 0 ms, is refused at 10
    // and 20 ms, and plays at 26 ms although the refused one was just 6 ms earlier. Navigate at 10
    // ms has its own limit.
    for (const auto& step : steps) {
        clock.advance(step.after);
        service->play(step.cue);
        runQueue();
        if (step.plays) expected.push_back(frames(step.cue));
    }
    EXPECT_EQ(output->playedFrames, expected);
    EXPECT_EQ(output->starts, 1) << "the device starts once";
}

TEST_F(SoundServiceTest, RequestsThatWaitedAQuarterSecondAreDropped) {
    make();
    service->play(SoundCue::click);
    clock.advance(0.3);
    runQueue();
    EXPECT_TRUE(output->playedFrames.empty());
    EXPECT_EQ(output->starts, 0) << "a stale request does not even open the device";

    // Stale after a slow start: the device is open, the request is still dropped, the next one plays.
    output->duringStart = [this] { clock.advance(0.26); };
    service->play(SoundCue::click);
    runQueue();
    EXPECT_TRUE(output->playedFrames.empty());
    EXPECT_EQ(output->starts, 1);
    clock.advance(0.05);
    // Playing this request also shows that the open device is not started again: another start
    // would run the hook and age the request by 0.26 s.
    service->play(SoundCue::click);
    runQueue();
    EXPECT_EQ(output->playedFrames, std::vector<std::size_t>{frames(SoundCue::click)});

    // A request just under the limit still plays.
    clock.advance(0.05);
    service->play(SoundCue::panelOpen);
    clock.advance(0.24);
    runQueue();
    EXPECT_EQ(output->playedFrames.back(), frames(SoundCue::panelOpen));
}

TEST_F(SoundServiceTest, ADeviceThatCannotStartIsSilentAndTriedAgain) {
    make();
    // A failed start loses its request but does not disable the service. The next request tries
    // again, and after the third start succeeds just that request is heard, with no replay of the
    // earlier two.
    output->startSucceeds = false;
    service->play(SoundCue::click);
    runQueue();
    clock.advance(0.1);
    service->play(SoundCue::select);
    runQueue();
    EXPECT_EQ(output->starts, 2);
    EXPECT_TRUE(output->playedFrames.empty());
    output->startSucceeds = true;
    clock.advance(0.1);
    service->play(SoundCue::select);
    runQueue();
    EXPECT_EQ(output->starts, 3);
    EXPECT_EQ(output->playedFrames, std::vector<std::size_t>{frames(SoundCue::select)});
}

TEST(SoundServiceThread, PlaysOnItsOwnQueue) {
    struct CountingOutput final : SoundOutput {
        std::atomic<int>& plays;
        explicit CountingOutput(std::atomic<int>& counter) : plays(counter) {}
        bool start() override { return true; }
        void play(const std::vector<float>&) override { ++plays; }
    };
    std::atomic<int> plays{0};
    {
        SoundService service(std::make_unique<CountingOutput>(plays), [] { return true; });
        service.play(SoundCue::navigate);
        // A different cue from the first, since a second navigate this soon would fall under the
        // repeat limit.
        service.play(SoundCue::panelClose);
        // Polls for up to 2000 sleeps of at least a millisecond and leaves early once both plays
        // have arrived, so a hang becomes a failed count.
        for (int i = 0; i < 2000 && plays < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(plays, 2);
}

TEST(SoundPlayingShared, IsSilentUntilOneIsInstalled) {
    SoundPlaying::shared().play(SoundCue::click);  // no service: nothing happens, nothing breaks
    struct Counting final : SoundPlaying {
        int count = 0;
        void play(SoundCue) override { ++count; }
    } counting;
    SoundPlaying::setShared(&counting);
    playSound(SoundCue::select);
    // The shared pointer refers to a local object, so it has to be cleared before counting goes
    // out of scope.
    SoundPlaying::setShared(nullptr);
    playSound(SoundCue::select);
    EXPECT_EQ(counting.count, 1);
}

}  // namespace
}  // namespace lumetto
