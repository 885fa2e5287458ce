// A per-frame callback tied to the display, which can be paused while nothing moves.
#pragma once

#include <functional>

namespace lumetto {

class DisplayLink {
public:
    virtual ~DisplayLink() = default;
    // Called once per frame with the frame's time on the monotonic clock (seconds).
    virtual void setCallback(std::function<void(double now)> callback) = 0;
    virtual void setPaused(bool paused) = 0;
    virtual bool isPaused() const = 0;
};

// A link that fires only when a test tells it to.
class ManualDisplayLink final : public DisplayLink {
public:
    void setCallback(std::function<void(double)> callback) override { callback_ = std::move(callback); }
    void setPaused(bool paused) override { paused_ = paused; }
    bool isPaused() const override { return paused_; }
    // Fires one frame unless paused; returns whether it fired.
    bool fire(double now) {
        if (paused_ || !callback_) return false;
        callback_(now);
        return true;
    }

private:
    std::function<void(double)> callback_;
    bool paused_ = false;
};

}  // namespace lumetto
