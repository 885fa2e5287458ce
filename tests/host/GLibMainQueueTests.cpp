// The program's main queue on the GLib loop: order, delays, cancellation, and posting from other threads.
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <limits>
#include <thread>
#include <vector>

#include "platform/host/GLibClock.h"
#include "platform/host/GLibMainQueue.h"

namespace lumetto {
namespace {

// Runs the default main context until `done` or a generous bound.
template <typename Done>
bool runUntil(Done done) {
    GLibClock clock;
    // The iterations below do not block, so the bound of ten seconds holds even when no event
    // arrives. The condition is asked once more on return, so a task that ran in the last
    // iteration still counts.
    double end = clock.monotonicNow() + 10;
    while (!done() && clock.monotonicNow() < end) g_main_context_iteration(nullptr, FALSE);
    return done();
}

TEST(GLibMainQueue, PostedTasksRunLaterInOrder) {
    GLibMainQueue queue;
    std::vector<int> ran;
    queue.post([&] { ran.push_back(1); });
    queue.post([&] {
        ran.push_back(2);
        // Posted from inside a running task, 4 goes behind 3, which was already waiting; running
        // it at once would give 1, 2, 4, 3.
        queue.post([&] { ran.push_back(4); });
    });
    queue.post([&] { ran.push_back(3); });
    EXPECT_TRUE(ran.empty()) << "nothing runs inside post";
    EXPECT_TRUE(runUntil([&] { return ran.size() == 4; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(GLibMainQueue, DelayedTaskWaitsAtLeastItsDelay) {
    GLibClock clock;
    GLibMainQueue queue;
    // The time is taken before posting, so the measured span can only be longer than the queue's
    // own wait, and the comparison needs no tolerance.
    double postedAt = clock.monotonicNow();
    double ranAt = 0;
    queue.postAfter(0.05, [&] { ranAt = clock.monotonicNow(); });
    EXPECT_TRUE(runUntil([&] { return ranAt > 0; }));
    EXPECT_GE(ranAt - postedAt, 0.05);
}

TEST(GLibMainQueue, CancelledTasksNeverRunAndCancellingTwiceIsHarmless) {
    GLibMainQueue queue;
    bool cancelledRan = false;
    bool otherRan = false;
    auto id = queue.post([&] { cancelledRan = true; });
    auto later = queue.postAfter(0.01, [&] { cancelledRan = true; });
    queue.post([&] { otherRan = true; });
    queue.cancel(id);
    queue.cancel(later);
    queue.cancel(id);
    EXPECT_TRUE(runUntil([&] { return otherRan; }));
    GLibClock clock;
    // The cancelled delay was 0.01 s; turning the loop for 0.05 s more gives that task ample time
    // to show itself if cancelling had failed.
    double until = clock.monotonicNow() + 0.05;
    while (clock.monotonicNow() < until) g_main_context_iteration(nullptr, FALSE);
    EXPECT_FALSE(cancelledRan);
    auto done = queue.post([] {});
    EXPECT_TRUE(runUntil([&] { return queue.pendingCount() == 0; }));
    queue.cancel(done);  // already ran
}

// A wait that counts the machine's sleep runs on a boot-time timer: it waits its delay, can be cancelled, and
// leaves no timer open behind it.
TEST(GLibMainQueue, AWaitCountingSleepWaitsItsDelayAndCancelsLikeAnyOther) {
    GLibClock clock;
    GLibMainQueue queue;
    auto openFiles = [] {
        std::size_t count = 0;
        // The iterator's own open descriptor is counted as well, but equally in both counts, so it
        // cancels out.
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
        return count;
    };
    // Counted once the clock and queue exist, so whatever they hold open for themselves is not
    // taken for a leaked timer.
    const std::size_t filesBefore = openFiles();
    const double postedAt = clock.awakeOrAsleepNow();
    double ranAt = 0;
    bool cancelledRan = false;
    queue.postAfterCountingSleep(0.05, [&] { ranAt = clock.awakeOrAsleepNow(); });
    auto cancelled = queue.postAfterCountingSleep(0.01, [&] { cancelledRan = true; });
    queue.cancel(cancelled);
    // The cancelled wait was the shorter one, so it would have come due before the task that ends
    // this loop.
    EXPECT_TRUE(runUntil([&] { return ranAt > 0; }));
    EXPECT_GE(ranAt - postedAt, 0.05);
    EXPECT_FALSE(cancelledRan);
    EXPECT_EQ(queue.pendingCount(), 0u);
    EXPECT_EQ(openFiles(), filesBefore);
}

TEST(GLibMainQueue, TasksPostedFromWorkerThreadsRunOnTheLoopThread) {
    GLibMainQueue queue;
    auto loopThread = std::this_thread::get_id();
    // Atomic because it would be raised from other threads exactly when the test fails; ran can
    // stay plain as long as the tasks keep to the loop thread.
    std::atomic<int> wrongThread{0};
    int ran = 0;
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                queue.post([&] {
                    if (std::this_thread::get_id() != loopThread) ++wrongThread;
                    ++ran;
                });
        });
    }
    // Joining first means all 4 × 50 = 200 tasks are posted before the loop turns; the next test
    // covers the overlapping case.
    for (auto& worker : workers) worker.join();
    EXPECT_TRUE(runUntil([&] { return ran == 200; }));
    EXPECT_EQ(wrongThread.load(), 0);
}

// The loop runs while the workers post and cancel, so attaching, dispatching and cancelling overlap.
TEST(GLibMainQueue, WorkersPostAndCancelWhileTheLoopRuns) {
    GLibMainQueue queue;
    auto loopThread = std::this_thread::get_id();
    std::atomic<int> wrongThread{0};
    std::atomic<int> ran{0};
    std::atomic<bool> cancelledRan{false};
    std::atomic<int> finished{0};
    constexpr int workerCount = 4;
    constexpr int perWorker = 200;
    std::vector<std::thread> workers;
    for (int w = 0; w < workerCount; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < perWorker; ++i) {
                queue.post([&] {
                    if (std::this_thread::get_id() != loopThread) ++wrongThread;
                    ++ran;
                });
                // The delay equals runUntil's whole bound, so the task is still waiting when it is
                // cancelled on the next line, and a lost cancel leaves it in pendingCount at the
                // end.
                auto late = queue.postAfter(10, [&] { cancelledRan = true; });
                queue.cancel(late);
            }
            ++finished;
        });
    }
    // Both conditions are needed: finished says that the last cancels are done, ran that all 4 ×
    // 200 = 800 immediate tasks were dispatched.
    EXPECT_TRUE(runUntil([&] { return finished == workerCount && ran == workerCount * perWorker; }));
    // The join comes before any result is checked and also after a timeout, since destroying a
    // joinable std::thread ends the program and the workers use this function's locals.
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(wrongThread.load(), 0);
    EXPECT_FALSE(cancelledRan.load());
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(GLibMainQueue, AnEndlessDelayNeverComesDueAndCanBeCancelled) {
    GLibMainQueue queue;
    bool ran = false;
    bool otherRan = false;
    auto endless = queue.postAfter(std::numeric_limits<double>::infinity(), [&] { ran = true; });
    queue.post([&] { otherRan = true; });
    EXPECT_TRUE(runUntil([&] { return otherRan; }));
    for (int i = 0; i < 10; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_FALSE(ran);
    // An endless task still counts as pending until it is cancelled, so code that waits for the
    // count to reach zero must cancel it first.
    EXPECT_EQ(queue.pendingCount(), 1u);
    queue.cancel(endless);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(GLibMainQueue, TasksLeftWhenTheQueueEndsDoNotRun) {
    // Declared outside the block so that the task's reference stays valid if it should run after
    // the queue is gone.
    bool ran = false;
    {
        GLibMainQueue queue;
        queue.post([&] { ran = true; });
    }
    for (int i = 0; i < 10; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_FALSE(ran);
}

TEST(GLibClock, DatesFollowTheWallClockAndMonotonicTimeNeverFalls) {
    GLibClock clock;
    SystemClock system;
    EXPECT_NEAR(clock.now().sinceReference, system.now().sinceReference, 5.0);
    double previous = clock.monotonicNow();
    for (int i = 0; i < 1000; ++i) {
        double now = clock.monotonicNow();
        // Equal readings are allowed, since two calls may fall within one step of the clock.
        EXPECT_GE(now, previous);
        previous = now;
    }
}

}  // namespace
}  // namespace lumetto
