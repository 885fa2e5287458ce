/*
 * Turns the software updater's callbacks into a single state value and holds back an install while
 * a game runs. Callbacks record the version on offer where they have one and pass the new state to
 * setState, which tells the listener. The install or relaunch closure waits in a gate created on
 * first use, and a later checkForUpdates runs it once no game is active.
 */
#include "app/AppUpdater.h"

namespace lumetto {

bool UpdateInstallGate::postponeIfNeeded(std::function<void()> action) {
    if (!isGameActive_()) return false;
    pendingInstall_ = std::move(action);
    return true;
}

bool UpdateInstallGate::flushIfIdle() {
    if (isGameActive_() || !pendingInstall_) return false;
    // The slot is emptied before the call, so an action that parks a new one while running does
    // not have it wiped afterwards. The explicit null is needed because a moved-from std::function
    // may still test as non-empty.
    auto action = std::move(pendingInstall_);
    pendingInstall_ = nullptr;
    action();
    return true;
}

AppUpdater::AppUpdater(std::function<bool()> isGameActive, updater::SoftwareUpdater::Configuration configuration,
                       MainQueue& mainQueue)
    : isGameActive_(std::move(isGameActive)) {
    updater::SoftwareUpdaterDelegate& delegate = *this;
    controller_ = std::make_unique<updater::SoftwareUpdater>(std::move(configuration), delegate, mainQueue);
    controller_->automaticallyDownloadsUpdates = true;
}

// The controller goes first: none of its callbacks may reach a half-destroyed delegate.
AppUpdater::~AppUpdater() { controller_.reset(); }

UpdateInstallGate& AppUpdater::installGate() const {
    if (!installGate_) installGate_ = std::make_unique<UpdateInstallGate>(isGameActive_);
    return *installGate_;
}

void AppUpdater::setState(UpdateState state) {
    // Equal states stop here, so refreshInstallState can run every frame and the listener hears
    // only real changes.
    if (state == state_) return;
    state_ = std::move(state);
    if (onStateChange) onStateChange(state_);
}

void AppUpdater::checkForUpdates() {
    // A parked install uses up this call: it runs and no check is started.
    if (installGate().flushIfIdle()) return;
    setState(UpdateState::checking());
    controller_->checkForUpdatesInBackground();
}

void AppUpdater::refreshInstallState() {
    if (currentVersion_ && installGate().hasPendingInstall())
        setState(UpdateState::readyToInstall(*currentVersion_, isGameActive_()));
}

void AppUpdater::applicationWillTerminate() { controller_->applicationWillTerminate(); }

void AppUpdater::didFindValidUpdate(const updater::UpdateItem& item) {
    currentVersion_ = item.version;
    setState(UpdateState::available(item.version));
}

void AppUpdater::didNotFindUpdate() { setState(UpdateState::upToDate()); }

void AppUpdater::willDownloadUpdate(const updater::UpdateItem& item) {
    currentVersion_ = item.version;
    setState(UpdateState::downloading(item.version));
}

void AppUpdater::didDownloadUpdate(const updater::UpdateItem& item) { willDownloadUpdate(item); }

void AppUpdater::didExtractUpdate(const updater::UpdateItem& item) { willDownloadUpdate(item); }

void AppUpdater::failedToDownloadUpdate(const updater::UpdateItem&, const updater::UpdateError&) {
    setState(UpdateState::failed());
}

bool AppUpdater::willInstallUpdateOnQuit(const updater::UpdateItem& item, std::function<void()> installNow) {
    currentVersion_ = item.version;
    // Parked even when no game is active, so that the next checkForUpdates can run it.
    installGate().park(std::move(installNow));
    setState(UpdateState::readyToInstall(item.version, isGameActive_()));
    return true;
}

bool AppUpdater::shouldPostponeRelaunch(const updater::UpdateItem& item, std::function<void()> resume) {
    // With no game active the gate keeps nothing, and the version and state stay as they were.
    if (!installGate().postponeIfNeeded(std::move(resume))) return false;
    currentVersion_ = item.version;
    setState(UpdateState::readyToInstall(item.version, true));
    return true;
}

void AppUpdater::willRelaunchApplication() {
    if (onWillInstallUpdate) onWillInstallUpdate(willInstallUpdateNotification);
}

void AppUpdater::didAbortWithError(const updater::UpdateError&) {
    // An abort counts as a failure only during a check; in readyToInstall, for example, the state
    // and its version stay.
    if (state_.kind == UpdateState::Kind::checking) setState(UpdateState::failed());
}

}  // namespace lumetto
