// The main queue of the running program: tasks run on the thread that runs the GLib main loop.
#pragma once

#include <memory>

#include "platform/base/MainQueue.h"

namespace lumetto {

class GLibMainQueue final : public MainQueue {
public:
    GLibMainQueue();
    ~GLibMainQueue() override;
    GLibMainQueue(const GLibMainQueue&) = delete;
    GLibMainQueue& operator=(const GLibMainQueue&) = delete;

    // Every call is safe from any thread. A task posted now runs on a later turn of the loop, never inside post.
    TaskId post(Task task) override;
    TaskId postAfter(double seconds, Task task) override;
    // On a CLOCK_BOOTTIME timer, which the kernel keeps running through suspend.
    TaskId postAfterCountingSleep(double seconds, Task task) override;
    void cancel(TaskId id) override;

    // Tasks not yet run or cancelled.
    std::size_t pendingCount() const;

    // Shared with every waiting task, so a task outliving the queue finds it gone.
    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace lumetto
