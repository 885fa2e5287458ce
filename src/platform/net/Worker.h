// One background thread that runs its tasks one at a time, in order: the serial executor of a network client.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace lumetto::net {

class Worker {
public:
    Worker();
    // Drops the tasks that have not started, raises `stopping` so a running request can abort, and joins.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void post(std::function<void()> task);
    // Set once the worker is being destroyed; pass it to requests as their cancel flag.
    const std::atomic<bool>& stopping() const { return stopping_; }

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace lumetto::net
