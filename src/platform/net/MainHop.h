// The way back from a network client's worker thread to the main thread. Once the client closes it, tasks still
// on their way are dropped, so no callback reaches a client that is gone.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace lumetto {

class MainQueue;

namespace net {

class MainHop {
public:
    // Held by the client and by every task it hands to its worker; it outlives the client while they run.
    static std::shared_ptr<MainHop> make(MainQueue& queue);

    // Safe from any thread; the task runs on the main thread unless the hop is closed by then.
    void toMain(std::function<void()> task);
    void close();

private:
    explicit MainHop(MainQueue& queue) : main_(queue) {}

    MainQueue& main_;
    std::mutex mutex_;
    bool open_ = true;
    std::weak_ptr<MainHop> self_;
};

}  // namespace net
}  // namespace lumetto
