/*
 * Keeps the process-wide pointer to the main queue and implements the queue that is drained by
 * hand. Posting stamps a task with a due time on one of two clocks and files it by id; draining
 * takes due tasks out one at a time and runs them. The mutex covers the task map and the id
 * counter, but not the running task.
 */
#include "platform/base/MainQueue.h"

#include <limits>

#include "platform/base/Clock.h"

namespace lumetto {

namespace {
MainQueue* sharedQueue = nullptr;
}

// A queue must be installed first; sharedIfAny() serves callers that may run without one.
MainQueue& MainQueue::shared() { return *sharedQueue; }
void MainQueue::setShared(MainQueue* queue) { sharedQueue = queue; }
MainQueue* MainQueue::sharedIfAny() { return sharedQueue; }

MainQueue::TaskId ManualQueue::postAfter(double seconds, Task task) { return add(seconds, false, std::move(task)); }

MainQueue::TaskId ManualQueue::postAfterCountingSleep(double seconds, Task task) {
    return add(seconds, true, std::move(task));
}

MainQueue::TaskId ManualQueue::add(double seconds, bool countsSleep, Task task) {
    std::lock_guard lock(mutex_);
    TaskId id = nextId_++;
    const double now = countsSleep ? clock_.awakeOrAsleepNow() : clock_.monotonicNow();
    // A negative or NaN delay counts as zero.
    tasks_.emplace(id, Entry{now + (seconds > 0 ? seconds : 0), countsSleep, std::move(task)});
    return id;
}

void ManualQueue::cancel(TaskId id) {
    std::lock_guard lock(mutex_);
    tasks_.erase(id);
}

int ManualQueue::drain() {
    int ran = 0;
    for (;;) {
        Task next;
        {
            std::lock_guard lock(mutex_);
            const double monotonic = clock_.monotonicNow(), counting = clock_.awakeOrAsleepNow();
            // Longest overdue first; ids break ties so tasks posted together run in order.
            auto best = tasks_.end();
            double bestLeft = std::numeric_limits<double>::infinity();
            for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
                // Due times from different clocks can't be compared, but time left can: -3 runs
                // before -1.
                const double left = it->second.due - (it->second.countsSleep ? counting : monotonic);
                if (left <= 0 && left < bestLeft) {
                    best = it;
                    bestLeft = left;
                }
            }
            if (best == tasks_.end()) return ran;
            // Taken out before the lock is released, so the task may itself post or cancel without
            // deadlocking.
            next = std::move(best->second.task);
            tasks_.erase(best);
        }
        next();
        ++ran;
    }
}

std::size_t ManualQueue::pendingCount() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

}  // namespace lumetto
