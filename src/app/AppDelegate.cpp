#include "app/AppDelegate.h"

#include "BuildInfo.h"
#include "app/AppSettings.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"

#include <array>
#include <string_view>
#include <utility>

namespace lumetto {

namespace {

// A callback that holds the delegate weakly and does nothing once it is gone.
template <typename Function>
auto weakly(const std::shared_ptr<AppDelegate*>& self, Function function) {
    std::weak_ptr<AppDelegate*> weak = self;
    return [weak, function](auto&&... arguments) {
        if (auto strong = weak.lock(); strong && *strong) function(**strong, arguments...);
    };
}

// Looked up beside the program; Linux desktops take PNG or SVG window icons.
constexpr std::array<std::string_view, 2> appIconFiles{"AppIcon.png", "AppIcon.svg"};

}  // namespace

std::string AppDelegate::displayName() {
    std::string_view name = build::displayName;
    return name.empty() ? "Lumetto" : std::string(name);
}

std::string AppDelegate::version() {
    std::string_view text = build::version;
    return text.empty() ? "dev" : std::string(text);
}

std::string AppDelegate::statusIconName(const std::string& bundleIdentifier) {
    return bundleIdentifier == build::developmentIdentifier ? "hammer-fill" : "joystick-fill";
}

AppDelegate::UpdateEntry AppDelegate::updateEntry(const UpdateState& state) {
    std::string button = state.buttonTitle();
    return UpdateEntry{button == "Check" ? "Check for Updates…" : button + " Update", button != "Checking"};
}

bool AppDelegate::shouldMigrateOnboarding(bool hasOnboardingStage, bool hasCompletedOnboarding,
                                          bool hasServiceToken) {
    return !hasOnboardingStage && !hasCompletedOnboarding && hasServiceToken;
}

std::vector<StatusMenuEntry> AppDelegate::statusMenuEntries(const StatusMenuState& state,
                                                            const StatusMenuActions& actions) {
    UpdateEntry update = updateEntry(state.updateState);
    std::vector<StatusMenuEntry> entries;
    entries.push_back({.title = state.displayName + " v" + state.version, .enabled = false});
    entries.push_back(StatusMenuEntry::separator());
    entries.push_back({.title = "Open", .iconName = "joystick-fill", .onActivate = actions.play});
    entries.push_back({.title = "Settings", .iconName = "gear-fill", .onActivate = actions.openSettings});
    entries.push_back(StatusMenuEntry::separator());
    entries.push_back({.title = update.title, .enabled = update.enabled, .onActivate = actions.checkForUpdates});
    // A check item cannot also carry a picture in GTK menus; the check mark is what the entry must show.
    entries.push_back({.title = "Quiet Mode",
                       .iconName = "moon-fill",
                       .checkable = true,
                       .checked = state.quietMode,
                       .onActivate = actions.toggleQuietMode});
    entries.push_back({.title = state.saveError.value_or(""), .enabled = false, .hidden = !state.saveError});
    entries.push_back(StatusMenuEntry::separator());
    entries.push_back({.title = "Quit", .keyEquivalent = 'q', .onActivate = actions.quit});
    return entries;
}

AppDelegate::AppDelegate(AppSettings& settings, Platform platform)
    : settings_(settings), platform_(std::move(platform)), self_(std::make_shared<AppDelegate*>(this)) {}

AppDelegate::~AppDelegate() {
    *self_ = nullptr;
    if (settings_.onChange) settings_.onChange = nullptr;
}

void AppDelegate::applicationDidFinishLaunching() {
    if (launched_) return;
    launched_ = true;

    // 1. Application icon; a missing or unreadable file keeps the standard one.
    if (platform_.setApplicationIcon) {
        auto folder = paths::resourceDirectory();
        for (auto name : appIconFiles) {
            if (!folder.empty() && std::filesystem::exists(folder / name)) {
                platform_.setApplicationIcon(folder / name);
                break;
            }
        }
    }

    // 2. The settings are read at each access; nothing to load here.

    // 3–5. Screen choice, notch size and the panel window come with the panel (screenForChoice, notchSize,
    //      PanelWindow); without any screen the start-up ends before the panel and the status item.
    // 6–8. Usage statistics (records the launch), the save store and the host view come with them.

    // 9. The update controller, when the program has one. The host view's active-game test joins with it.
    if (platform_.makeUpdater) {
        updater_ = platform_.makeUpdater([] { return false; });
        if (updater_) {
            updater_->onStateChange = weakly(self_, [](AppDelegate& delegate, const UpdateState& state) {
                delegate.handleUpdateState(state);
            });
            updateState_ = updater_->state();
        }
    }

    // 10–11. Focus controller attachment and cloud sync come with the panel and the sync coordinator.

    // 12. Settings changes re-register the shortcut and re-place the panel; the status menu follows them too,
    //     since a tray host holds the menu and never asks before opening it.
    installSettingsChangeHook();
    // 13–15. Placing the panel, the window/screen/sleep observers and the frame loop come with the panel.

    // 16. The main menu has no bar of its own here: its key equivalents reach performMainMenuCommand through
    //     the panel window's key-equivalent hook, installed with the panel.

    // 17–18. Status item and its menu.
    if (platform_.makeStatusItem) {
        StatusItem::Options options{.identifier = build::bundleIdentifier,
                                    .title = displayName(),
                                    .iconName = statusIconName(build::bundleIdentifier)};
        statusItem_ = platform_.makeStatusItem(options);
        if (statusItem_) {
            statusItem_->onMenuWillOpen = weakly(self_, [](AppDelegate& delegate) { delegate.refreshStatusMenu(); });
            refreshStatusMenu();
        }
    }

    // 19. The host view's onboarding-finished callback calls activateFeatures(false), once the host view exists.

    // 20. Onboarding migration.
    migrateOnboarding();

    // 21. First run or normal start. The onboarding screen belongs to the host view; until it exists a first run
    //     waits for it with the features off.
    if (settings_.hasCompletedOnboarding()) activateFeatures(true);
}

void AppDelegate::installSettingsChangeHook() {
    settings_.onChange = weakly(self_, [](AppDelegate& delegate) {
        if (delegate.platform_.updateShortcutMonitor) delegate.platform_.updateShortcutMonitor();
        // FocusController::reposition joins here with the panel.
        delegate.refreshStatusMenu();
    });
}

void AppDelegate::migrateOnboarding() {
    if (settings_.hasOnboardingStage() || settings_.hasCompletedOnboarding()) return;
    bool hasToken = platform_.readServiceToken && platform_.readServiceToken().has_value();
    if (shouldMigrateOnboarding(false, false, hasToken)) settings_.setHasCompletedOnboarding(true);
}

void AppDelegate::activateFeatures(bool closePanel) {
    if (!shortcutInstalled_) {
        if (platform_.startShortcutMonitor) platform_.startShortcutMonitor();
        shortcutInstalled_ = true;
    }
    // The host view goes to the menu screen; with closePanel the panel snaps shut (FocusController::setFocused
    // false, not animated, silent). Both join with the panel.
    (void)closePanel;
    // The live leaderboard feed (with the service token) and cloud sync start here once their clients exist.
}

void AppDelegate::applicationWillTerminate() {
    if (terminated_) return;
    terminated_ = true;
    // Stops the live leaderboard feed and cloud sync, then pauses every game and saves, as those parts join.
    logLine(displayName() + " is quitting");
}

void AppDelegate::terminate() {
    if (platform_.terminate) platform_.terminate();
}

AppDelegate::StatusMenuState AppDelegate::statusMenuState() const {
    StatusMenuState state;
    state.displayName = displayName();
    state.version = version();
    state.quietMode = settings_.quietMode();
    // The host view's lastSaveError joins here with the host view.
    state.updateState = updateState_;
    return state;
}

void AppDelegate::refreshStatusMenu() {
    if (!statusItem_) return;
    StatusMenuActions actions{
        .play = weakly(self_, [](AppDelegate& delegate) { delegate.play(); }),
        .openSettings = weakly(self_, [](AppDelegate& delegate) { delegate.openSettings(); }),
        .checkForUpdates = weakly(self_, [](AppDelegate& delegate) { delegate.checkForUpdates(); }),
        .toggleQuietMode = weakly(self_, [](AppDelegate& delegate) { delegate.toggleQuietMode(); }),
        .quit = weakly(self_, [](AppDelegate& delegate) { delegate.terminate(); }),
    };
    statusItem_->setMenu(statusMenuEntries(statusMenuState(), actions));
}

void AppDelegate::popUpStatusMenu() {
    if (!statusItem_) return;
    refreshStatusMenu();
    statusItem_->popUpMenu();
}

bool AppDelegate::performMainMenuCommand(MainMenuCommand command) {
    switch (command) {
    case MainMenuCommand::quit: terminate(); return true;
    case MainMenuCommand::cut:
    case MainMenuCommand::copy:
    case MainMenuCommand::paste:
    case MainMenuCommand::selectAll:
        // The panel's focused text field takes these once the panel exists.
        return false;
    }
    return false;
}

void AppDelegate::play() {
    // FocusController::open joins here with the panel.
}

void AppDelegate::openSettings() {
    // FocusController::open, then the host view's settings screen, join here with the panel.
}

void AppDelegate::toggleQuietMode() {
    // The setter fires the settings-change hook, which re-places the panel and refreshes this menu.
    settings_.setQuietMode(!settings_.quietMode());
}

void AppDelegate::checkForUpdates() {
    if (updater_) updater_->checkForUpdates();
}

void AppDelegate::handleUpdateState(const UpdateState& state) {
    // The host view forwards the state to its settings page, once it exists.
    updateState_ = state;
    refreshStatusMenu();
}

}  // namespace lumetto
