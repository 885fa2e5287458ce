// The user's secret store (the Secret Service, e.g. gnome-keyring) as a few short items keyed by the
// attributes "service" and "account". Nothing here ever prompts, unlocks or falls back to a plain file.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace lumetto::keychain {

// The raw secret of the item (service, account); nothing when it does not exist, is locked, or the store
// cannot be reached within the time-out.
std::optional<std::string> read(const std::string& service, const std::string& account);
// Replaces the secret of the existing item, or creates one with the label in the default collection; false
// when the store is unreachable, the collection or item is locked, or the store reports an error.
bool write(const std::string& service, const std::string& account, const std::string& label,
           const std::string& secret);
// Removes every unlocked matching item; false only when the store could not be asked.
bool remove(const std::string& service, const std::string& account);

// How long one call may hold up its caller. After a call runs out of time, calls fail at once for a while
// so that a hung store does not stall every caller in turn.
void setTimeout(std::chrono::milliseconds timeout);
std::chrono::milliseconds timeout();
// Forgets a recent time-out (tests).
void resetBackoff();

}  // namespace lumetto::keychain

namespace lumetto::keychain {

// Tells of changes to the store's items and collections (an item written or removed, a collection unlocked) on
// the main loop, for as long as it lives. Connects to the session bus when made, so make it off the main thread;
// without a bus it tells nothing.
class ChangeWatch {
public:
    explicit ChangeWatch(std::function<void()> onChange);
    ~ChangeWatch();
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    bool isWatching() const { return connection_ != nullptr; }

private:
    void* connection_ = nullptr;
    unsigned subscriptions_[2] = {0, 0};
};

}  // namespace lumetto::keychain
