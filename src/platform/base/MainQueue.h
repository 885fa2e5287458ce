// Work scheduled onto the main thread: at once, after a delay, or cancelled before it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace lumetto {

class Clock;

class MainQueue {
public:
    using TaskId = std::uint64_t;
    using Task = std::function<void()>;

    virtual ~MainQueue() = default;
    // Safe to call from any thread; the task runs later on the main thread.
    virtual TaskId post(Task task) = 0;
    // The delay is measured on the monotonic clock, which stands still while the machine sleeps.
    virtual TaskId postAfter(double seconds, Task task) = 0;
    // The delay goes on through a sleep: a task due meanwhile runs soon after the wake (CLOCK_BOOTTIME).
    virtual TaskId postAfterCountingSleep(double seconds, Task task) = 0;
    // Safe to call with an id that already ran or was cancelled.
    virtual void cancel(TaskId id) = 0;

    static MainQueue& shared();
    // The shared queue, or null while none is installed.
    static MainQueue* sharedIfAny();
    static void setShared(MainQueue* queue);
};

// A queue that runs tasks only when drained, against a clock the test moves.
class ManualQueue final : public MainQueue {
public:
    explicit ManualQueue(const Clock& clock) : clock_(clock) {}
    TaskId post(Task task) override { return postAfter(0, std::move(task)); }
    TaskId postAfter(double seconds, Task task) override;
    TaskId postAfterCountingSleep(double seconds, Task task) override;
    void cancel(TaskId id) override;

    // Runs every task that is due now, including tasks they post that are due too. Returns how many ran.
    int drain();
    std::size_t pendingCount() const;

private:
    struct Entry {
        double due;
        bool countsSleep;
        Task task;
    };
    TaskId add(double seconds, bool countsSleep, Task task);
    const Clock& clock_;
    mutable std::mutex mutex_;
    TaskId nextId_ = 1;
    std::map<TaskId, Entry> tasks_;
};

}  // namespace lumetto
