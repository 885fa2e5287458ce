#include "platform/base/MainQueue.h"

#include "platform/base/Clock.h"

#include <limits>

namespace lumetto {

namespace {
MainQueue* sharedQueue = nullptr;
}

MainQueue& MainQueue::shared() { return *sharedQueue; }
void MainQueue::setShared(MainQueue* queue) { sharedQueue = queue; }
MainQueue* MainQueue::sharedIfAny() { return sharedQueue; }

MainQueue::TaskId ManualQueue::postAfter(double seconds, Task task) {
    std::lock_guard lock(mutex_);
    TaskId id = nextId_++;
    tasks_.emplace(id, Entry{clock_.monotonicNow() + (seconds > 0 ? seconds : 0), std::move(task)});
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
            double now = clock_.monotonicNow();
            // Earliest due first; ids break ties so tasks posted together run in order.
            auto best = tasks_.end();
            double bestDue = std::numeric_limits<double>::infinity();
            for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
                if (it->second.due <= now && it->second.due < bestDue) {
                    best = it;
                    bestDue = it->second.due;
                }
            }
            if (best == tasks_.end()) return ran;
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
