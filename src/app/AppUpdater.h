// The update controller: turns the software updater's callbacks into one `UpdateState`, and keeps a finished
// update from relaunching the program while a game is being played.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/AppUpdating.h"
#include "platform/updater/SoftwareUpdater.h"

namespace lumetto {

class MainQueue;

// Parks the install or relaunch of the updater while a game is active.
class UpdateInstallGate {
public:
    explicit UpdateInstallGate(std::function<bool()> isGameActive) : isGameActive_(std::move(isGameActive)) {}
    // Parks `action` (replacing an earlier one) when a game is active; false, and nothing kept, otherwise.
    [[nodiscard]] bool postponeIfNeeded(std::function<void()> action);
    // Runs and forgets the parked action when no game is active; false when a game is active or nothing waits.
    [[nodiscard]] bool flushIfIdle();
    void park(std::function<void()> action) { pendingInstall_ = std::move(action); }
    bool hasPendingInstall() const { return static_cast<bool>(pendingInstall_); }

private:
    std::function<bool()> isGameActive_;
    std::function<void()> pendingInstall_;
};

class AppUpdater final : public AppUpdating, private updater::SoftwareUpdaterDelegate {
public:
    // What is announced just before the relaunch that installs an update.
    static constexpr const char* willInstallUpdateNotification = "LumettoWillInstallUpdate";

    // Creates the software updater at once, with automatic downloads on.
    AppUpdater(std::function<bool()> isGameActive, updater::SoftwareUpdater::Configuration configuration,
               MainQueue& mainQueue);
    ~AppUpdater() override;

    const UpdateState& state() const override { return state_; }
    void checkForUpdates() override;
    void refreshInstallState() override;
    void applicationWillTerminate() override;

    // The notification `willInstallUpdateNotification`, posted just before the relaunch.
    std::function<void(const char* notification)> onWillInstallUpdate;
    const std::optional<std::string>& currentVersion() const { return currentVersion_; }
    bool hasParkedInstall() const { return installGate().hasPendingInstall(); }

private:
    void setState(UpdateState state);
    UpdateInstallGate& installGate() const;

    void didFindValidUpdate(const updater::UpdateItem& item) override;
    void didNotFindUpdate() override;
    void willDownloadUpdate(const updater::UpdateItem& item) override;
    void didDownloadUpdate(const updater::UpdateItem& item) override;
    void didExtractUpdate(const updater::UpdateItem& item) override;
    void failedToDownloadUpdate(const updater::UpdateItem& item, const updater::UpdateError& error) override;
    bool willInstallUpdateOnQuit(const updater::UpdateItem& item, std::function<void()> installNow) override;
    bool shouldPostponeRelaunch(const updater::UpdateItem& item, std::function<void()> resume) override;
    void willRelaunchApplication() override;
    void didAbortWithError(const updater::UpdateError& error) override;

    std::unique_ptr<updater::SoftwareUpdater> controller_;
    std::function<bool()> isGameActive_;
    mutable std::unique_ptr<UpdateInstallGate> installGate_;
    std::optional<std::string> currentVersion_;
    UpdateState state_;
};

}  // namespace lumetto
