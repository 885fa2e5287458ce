// The hover/selection highlight animator of buttons, tiles, tabs and rows.
#pragma once

#include <functional>
#include <optional>

#include "motion/Motion.h"
#include "platform/base/MainQueue.h"
#include "platform/gfx/Color.h"

namespace lumetto {

// The 0.15 s hover/selection highlight of buttons, tiles, tabs and rows: 0 plain, 0.5 hovered, 1 selected. While it
// animates it ticks on the main queue every 1/120 s, reading time from the shared clock.
class HighlightAnimator {
public:
    static constexpr double duration = 0.15;
    static constexpr double tickInterval = 1.0 / 120.0;
    // The fill at progress 0 and at progress 1.
    static constexpr gfx::Color baseFill = gfx::Color::white(0.09);
    static constexpr gfx::Color fullFill = gfx::Color::white(0.2);

    // `reducesMotion` answers whether the desktop wants less motion; without it every change animates.
    explicit HighlightAnimator(std::function<bool()> reducesMotion = {});
    ~HighlightAnimator();
    HighlightAnimator(const HighlightAnimator&) = delete;
    HighlightAnimator& operator=(const HighlightAnimator&) = delete;

    std::function<bool()> reducesMotion;
    // Owners point it at their redraw.
    std::function<void()> onChange;
    // Set by the owner before `update`.
    bool selected = false;
    bool hovered = false;

    // Moves towards the level that `selected` and `hovered` now ask for; nothing when it is already headed there.
    void update(bool animated);
    // Jumps to the end of the running tween and stops ticking.
    void stop();

    // 0…1; kept current by the ticks while animating.
    double progress() const { return tween_.value(); }
    // The fill, from `baseFill` at progress 0 to `fullFill` at 1.
    gfx::Color highlightColor() const { return baseFill.blended(progress(), fullFill); }
    bool isAnimating() const { return timer_.has_value(); }
    const EasedTween& tween() const { return tween_; }

private:
    void advanceClock();
    void startTimer();
    void scheduleTick();
    void stopTimer();
    void tick();

    EasedTween tween_{duration, 0, 0, 0.58, 1, 0, 0, EasedTween::finished};
    double lastTime_;
    MainQueue* queue_ = nullptr;
    std::optional<MainQueue::TaskId> timer_;
};

}  // namespace lumetto
