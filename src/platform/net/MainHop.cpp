/*
 * Tests for closure twice, when a task is posted and again just before it runs.
 */
#include "platform/net/MainHop.h"

#include "platform/base/MainQueue.h"

namespace lumetto::net {

std::shared_ptr<MainHop> MainHop::make(MainQueue& queue) {
    std::shared_ptr<MainHop> hop(new MainHop(queue));
    // Weak, since a shared pointer to itself would keep the hop alive forever.
    hop->self_ = hop;
    return hop;
}

void MainHop::toMain(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (!open_) return;
    main_.post([weak = self_, task = std::move(task)] {
        auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->mutex_);
            if (!self->open_) return;
        }
        // Runs unlocked, so the task may itself call toMain or close.
        task();
    });
}

void MainHop::close() {
    std::lock_guard lock(mutex_);
    open_ = false;
}

}  // namespace lumetto::net
