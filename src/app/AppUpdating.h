// What the program asks of the update controller, and the state it reports for the settings page and menus.
#pragma once

#include <functional>
#include <string>
#include <utility>

namespace lumetto {

struct UpdateState {
    enum class Kind { idle, checking, upToDate, failed, available, downloading, readyToInstall };
    Kind kind = Kind::idle;
    // The version on offer: set for available, downloading and readyToInstall only.
    std::string version{};
    // readyToInstall only: the install waits until no game is being played.
    bool waitingForGame = false;

    static UpdateState idle() { return {}; }
    static UpdateState checking() { return {Kind::checking, {}, false}; }
    static UpdateState upToDate() { return {Kind::upToDate, {}, false}; }
    static UpdateState failed() { return {Kind::failed, {}, false}; }
    static UpdateState available(std::string version) { return {Kind::available, std::move(version), false}; }
    static UpdateState downloading(std::string version) { return {Kind::downloading, std::move(version), false}; }
    static UpdateState readyToInstall(std::string version, bool waitingForGame) {
        return {Kind::readyToInstall, std::move(version), waitingForGame};
    }

    // "Check", "Checking", "Downloading" or "Restart".
    std::string buttonTitle() const;
    // The sentence under the settings page's update button.
    std::string statusText() const;

    friend bool operator==(const UpdateState&, const UpdateState&) = default;
};

// The update controller as the shell, the host view and the settings page see it.
class AppUpdating {
public:
    virtual ~AppUpdating() = default;
    virtual const UpdateState& state() const = 0;
    // Called on the main thread with each new state (an equal state is not reported twice).
    std::function<void(const UpdateState&)> onStateChange;
    // Installs a parked update when no game is active; otherwise starts a background check.
    virtual void checkForUpdates() = 0;
    // Called every frame and on every screen change: a parked install follows whether a game is active.
    virtual void refreshInstallState() = 0;
    // Called once at the end of the shut-down, after every game is saved: a downloaded update installs now.
    virtual void applicationWillTerminate() {}
};

}  // namespace lumetto
