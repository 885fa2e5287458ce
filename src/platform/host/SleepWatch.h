// Tells the program just before the system suspends, so it can save first (logind's PrepareForSleep, held back
// by a delay inhibitor while the program reacts).
#pragma once

#include <functional>
#include <memory>

namespace lumetto {

class SleepWatch {
public:
    // Watches the system bus; without one (or without logind) it never reports and costs nothing.
    SleepWatch();
    ~SleepWatch();
    SleepWatch(const SleepWatch&) = delete;
    SleepWatch& operator=(const SleepWatch&) = delete;

    // Called on the main loop when the system is about to sleep; the system waits until it returns (up to
    // logind's delay limit).
    std::function<void()> onWillSleep;
    // Called on the main loop once the system has woken again.
    std::function<void()> onDidWake;

    // Whether a delay inhibitor is held now (logind answered).
    bool holdsInhibitor() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumetto
