#include "app/AppDelegate.h"

#include <array>
#include <string_view>
#include <utility>

#include "BuildInfo.h"
#include "app/AppSettings.h"
#include "app/FocusController.h"
#include "panel/GameView.h"
#include "app/NotchGeometry.h"
#include "app/PanelWindowing.h"
#include "app/UsageStatisticsStore.h"
#include "leaderboard/LeaderboardAvatar.h"
#include "leaderboard/LeaderboardLiveClient.h"
#include "leaderboard/LeaderboardModel.h"
#include "leaderboard/LeaderboardService.h"
#include "persistence/CloudSyncCoordinator.h"
#include "persistence/GameSaveStore.h"
#include "persistence/SaveWriter.h"
#include "persistence/Uuid.h"
#include "platform/base/Clock.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/Paths.h"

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

// The settings page's copy of the update controller's state.
SettingsUpdateStatus settingsStatus(const UpdateState& state) {
    return SettingsUpdateStatus{state.kind == UpdateState::Kind::readyToInstall, !state.version.empty(),
                                state.statusText(), state.buttonTitle()};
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

bool AppDelegate::shouldMigrateOnboarding(bool hasOnboardingStage, bool hasCompletedOnboarding, bool hasServiceToken) {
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
    if (auto* focus = platform_.focusController) {
        if (hostView_ && focus->view() == hostView_.get()) focus->setView(nullptr);
        if (panelWindow_ && focus->window() == panelWindow_.get()) focus->setWindow(nullptr);
    }
    panelWindow_.reset();
    if (settings_.onChange) settings_.onChange = nullptr;
    // The writer drains as it goes; the settings' later writes are made in place.
    if (saveWriter_) settings_.store().setWriter(nullptr);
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

    // 3. The screen the "display" setting names; without any screen the program runs on with nothing to show.
    auto screens = platform_.screens ? platform_.screens() : std::vector<ScreenInfo>{};
    auto screen = screenForChoice(settings_.display(), screens);
    if (!screen) return;
    // 4. The notch band of that screen and the closed panel around it.
    NotchSize notch = notchSize(*screen);
    double closedWidth = notch.width + 2 * panelSideMargin;
    // 5. The panel window is made with the host view below, since it takes its content view when it is made.
    Rect closedFrame{screen->frame.midX() - closedWidth / 2, screen->frame.minY(), closedWidth, notch.height};

    // 6. Usage statistics, in the settings' defaults, by the hours of the system's time zone; one launch more.
    //    The settings file is written on the save writer's thread, like the slots, so a slow disk never holds
    //    up a frame.
    saveWriter_ = std::make_unique<SaveWriter>();
    settings_.store().setWriter(saveWriter_.get());
    usageStatistics_ = std::make_unique<UsageStatisticsStore>(settings_.store(), TimeZone::local());
    usageStatistics_->recordAppLaunch();
    // 7. The save store on its default folder; its writes go to the writer thread too.
    //    Downloaded slots are checked with the cloud-sync key the sync passes read, once the shell has it.
    saveStore_ = std::make_unique<GameSaveStore>(
        paths::applicationSupport() / "SavedGames", [] { return Clock::shared().now(); },
        [readKey = platform_.readCloudSyncKey,
         keychain = GameSaveStore::keychainVerifier()](const CloudSaveSnapshot& snapshot) {
            if (auto key = readKey ? readKey() : std::nullopt) return snapshot.hasValidSignature(*key);
            return keychain(snapshot);
        });
    saveStore_->setWriter(saveWriter_.get());
    // 8. The host view restores every saved game and the last screen.
    auto screenCount = [screens = platform_.screens] { return screens ? static_cast<int>(screens().size()) : 0; };
    hostView_ = std::make_unique<GameView>(Rect{0, 0, closedWidth, notch.height}, settings_, screenCount,
                                           saveStore_.get(), usageStatistics_.get());
    hostView_->setNotchSize(notch.width, notch.height);
    hostView_->tokenProvider = platform_.readServiceToken;
    hostView_->settingsFile = &settings_.store();
    if (auto* service = platform_.leaderboardService) hostView_->leaderboard = service;
    hostView_->mediaTime = [] { return Clock::shared().monotonicNow(); };
    hostView_->onboardingServices = OnboardingServices{
        .isAccessibilityTrusted = platform_.isAccessibilityTrusted,
        .requestAccessibility = {},
        .isValidName = &LeaderboardModel::isValidPublicName,
        .trimmedName = &LeaderboardModel::trimmedName,
        .avatarImage = &LeaderboardAvatar::makeImage,
        .makeAvatarSeed = [] { return Uuid::random().lowerString(); },
    };
    hostView_->onQuit = weakly(self_, [](AppDelegate& delegate) { delegate.terminate(); });
    SettingsView& settingsPage = hostView_->settingsView();
    settingsPage.pauseShortcutMonitor = platform_.pauseShortcutMonitor;
    settingsPage.isShortcutTaken = platform_.isShortcutTaken;
    // The view fills the window and follows its size; the window stays hidden until placed.
    if (platform_.makePanelWindow) panelWindow_ = platform_.makePanelWindow(*hostView_, closedFrame);
    // Without a compositor the window's shape follows the silhouette, so the rounded corners stay see-through.
    if (panelWindow_) {
        GameView* view = hostView_.get();
        panelWindow_->setShapeProvider(
            [view](Size size) { return GameView::silhouette(size.width, size.height, view->notchHeight()); });
    }

    // 10. The focus controller holds the panel and the host view.
    if (auto* focus = platform_.focusController) {
        focus->setWindow(panelWindow_.get());
        focus->captureAnchor();
        focus->setView(hostView_.get());
        focus->attach();
        hostView_->panel.open = [focus] { focus->open(); };
        hostView_->panel.close = [focus] { focus->close(); };
        hostView_->panel.isAnimating = [focus] { return focus->isAnimating(); };
        hostView_->panel.step = [focus](double dt) { focus->step(dt); };
    }
    // 12. Settings changes re-register the shortcut and re-place the panel; the status menu follows them too,
    //     since a tray host may show its copy of the menu without asking first.
    installSettingsChangeHook();
    // 13. Place the panel once.
    if (platform_.focusController) platform_.focusController->reposition();
    // 14. Observers: the window losing the keyboard closes the panel quietly; screens changing re-place it;
    //     the coming sleep releases held keys, pauses every game and saves.
    if (panelWindow_ && platform_.focusController) {
        FocusController* focus = platform_.focusController;
        panelWindow_->onResignKey = [focus] { focus->windowResignedKey(); };
        panelWindow_->onBecomeKey = [focus] { focus->windowBecameKey(); };
    }
    if (platform_.observeScreenChanges) {
        platform_.observeScreenChanges(weakly(self_, [](AppDelegate& delegate) {
            if (delegate.platform_.focusController) delegate.platform_.focusController->reposition();
        }));
    }
    if (platform_.observeSleep) {
        platform_.observeSleep(weakly(self_, [](AppDelegate& delegate) {
            if (!delegate.hostView_) return;
            delegate.hostView_->releaseAllKeys();
            delegate.hostView_->pauseAllAndSave();
            // The sleep waits for the saves: a machine that never wakes keeps its games.
            delegate.finishPendingSaves();
        }));
    }
    // Timers of the monotonic clock stood still during the sleep: the harvest timer is set anew.
    if (platform_.observeWake) {
        platform_.observeWake(weakly(self_, [](AppDelegate& delegate) {
            if (delegate.hostView_) delegate.hostView_->systemDidWake();
        }));
    }
    // 16. The main menu has no bar of its own here: its key equivalents come through the panel window.
    if (panelWindow_) {
        std::weak_ptr<AppDelegate*> weak = self_;
        panelWindow_->onKeyEquivalent = [weak](const KeyEvent& event) {
            auto strong = weak.lock();
            if (!strong || !*strong) return false;
            auto command = mainMenuCommand(event);
            // An edit command that no text field takes goes on to the views.
            return command && (*strong)->performMainMenuCommand(*command);
        };
    }

    // Where no tray shows the item, a secondary click on the strip or the open panel opens the same menu.
    hostView_->onSecondaryClick = weakly(self_, [](AppDelegate& delegate) { delegate.popUpStatusMenu(); });
    // A save failure that arrives while the menu stands open shows at once.
    hostView_->setOnSaveErrorChange(weakly(self_, [](AppDelegate& delegate) { delegate.refreshStatusMenu(); }));

    // 19. Finishing onboarding starts the features and leaves the panel open.
    hostView_->onOnboardingFinished = weakly(self_, [](AppDelegate& delegate) { delegate.activateFeatures(false); });

    // The rest waits until the strip is on screen: nothing of it is needed to show the strip.
    if (panelWindow_ && panelWindow_->isVisible()) {
        panelWindow_->afterShown(weakly(self_, [](AppDelegate& delegate) { delegate.finishLaunching(); }));
    } else {
        finishLaunching();
    }
}

void AppDelegate::finishLaunching() {
    if (!hostView_ || launchFinished_) return;
    launchFinished_ = true;
    if (platform_.loadDesktopTheme) platform_.loadDesktopTheme();
    if (auto* service = platform_.leaderboardService) {
        leaderboardModel_ = std::make_unique<LeaderboardModel>(*service, platform_.readServiceToken,
                                                               [] { return Clock::shared().now(); });
        hostView_->leaderboardModel = leaderboardModel_.get();
    }
    // 9. The update controller, when the program has one.
    if (platform_.makeUpdater) {
        GameView* view = hostView_.get();
        updater_ = platform_.makeUpdater([weak = std::weak_ptr<AppDelegate*>(self_), view] {
            auto strong = weak.lock();
            return strong && *strong && view->isGameActive();
        });
        if (updater_) {
            updater_->onStateChange = weakly(
                self_, [](AppDelegate& delegate, const UpdateState& state) { delegate.handleUpdateState(state); });
            updateState_ = updater_->state();
            hostView_->refreshInstallState = [updater = updater_.get()] { updater->refreshInstallState(); };
            hostView_->settingsView().checkForUpdates = [updater = updater_.get()] { updater->checkForUpdates(); };
            hostView_->setUpdateStatus(settingsStatus(updateState_));
        }
    }

    // 11. The cloud sync coordinator, stopped until the features are activated. Downloads reach the games
    //     through the host view while it exists.
    if (platform_.cloudSyncService && MainQueue::sharedIfAny()) {
        cloudSyncCoordinator_ = std::make_unique<CloudSyncCoordinator>(
            *saveStore_, *platform_.cloudSyncService, platform_.readServiceToken, platform_.readCloudSyncKey,
            [weak = std::weak_ptr<AppDelegate*>(self_)](const CloudSaveSnapshot& snapshot) {
                auto strong = weak.lock();
                if (strong && *strong && (*strong)->hostView_) (*strong)->hostView_->applyCloudSnapshot(snapshot);
            },
            MainQueue::shared());
    }

    // 15. The frame loop runs on the panel window's display link.
    if (panelWindow_) hostView_->startLoop(panelWindow_->displayLink());

    // 20–21. First run or normal start. A program from before the onboarding stage decides by the token, so it
    //        waits for the keychain; everything else starts now, and what sends the token follows the keychain.
    awaitsMigration_ = !settings_.hasOnboardingStage() && !settings_.hasCompletedOnboarding();
    if (!awaitsMigration_) {
        installStatusItem();
        startNormallyOrOnboard();
    }
    if (platform_.loadCredentials) {
        platform_.loadCredentials(weakly(self_, [](AppDelegate& delegate) { delegate.credentialsDidChange(); }));
    } else if (awaitsMigration_) {
        // Readers that answer at once: the features above already read the token.
        credentialsDidChange();
    }
}

void AppDelegate::installStatusItem() {
    // 17–18. Status item and its menu, once the start knows whether onboarding was done.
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
}

void AppDelegate::installSettingsChangeHook() {
    settings_.onChange = weakly(self_, [](AppDelegate& delegate) {
        if (delegate.platform_.updateShortcutMonitor) delegate.platform_.updateShortcutMonitor();
        if (delegate.platform_.focusController) delegate.platform_.focusController->reposition();
        delegate.refreshStatusMenu();
    });
}

void AppDelegate::credentialsDidChange() {
    if (awaitsMigration_) {
        awaitsMigration_ = false;
        bool hasToken = platform_.readServiceToken && platform_.readServiceToken().has_value();
        if (shouldMigrateOnboarding(false, false, hasToken)) settings_.setHasCompletedOnboarding(true);
        installStatusItem();
        startNormallyOrOnboard();
        return;
    }
    startTokenFeatures();
}

void AppDelegate::startNormallyOrOnboard() {
    // The shortcut the onboarding names works from the first page on, so a panel closed during onboarding (in
    // Quiet Mode, with no tray, nothing else is left on screen) opens again. Watching keys asks for no permission
    // on X11, so onboarding skips nothing by it.
    if (settings_.hasCompletedOnboarding()) {
        activateFeatures(true);
    } else {
        startShortcutMonitorOnce();
        hostView_->showOnboarding();
    }
}

void AppDelegate::startShortcutMonitorOnce() {
    if (shortcutInstalled_) return;
    if (platform_.startShortcutMonitor) platform_.startShortcutMonitor();
    shortcutInstalled_ = true;
}

void AppDelegate::activateFeatures(bool closePanel) {
    startShortcutMonitorOnce();
    if (hostView_) hostView_->setScreen(GameView::Screen::menu);
    if (closePanel && platform_.focusController) platform_.focusController->setFocused(false, false, false);
    featuresActive_ = true;
    startTokenFeatures();
}

void AppDelegate::startTokenFeatures() {
    if (!featuresActive_) return;
    // Runs queued while offline go out, and the live feed starts, once there is a token to send with them.
    auto token = platform_.readServiceToken ? platform_.readServiceToken() : std::nullopt;
    if (token && platform_.leaderboardService) platform_.leaderboardService->flushPendingRuns(*token);
    // A player name chosen during an offline first run goes out with them.
    if (token && hostView_) hostView_->saveKeptPlayerName();
    if (token && !liveClient_ && platform_.makeLiveClient && leaderboardModel_) {
        liveClient_ = platform_.makeLiveClient(weakly(self_, [](AppDelegate& delegate, const LeaderboardLiveEvent& event) {
            if (!delegate.leaderboardModel_) return;
            if (event.activePlayerCount) delegate.leaderboardModel_->applyLiveActivity(*event.activePlayerCount);
            if (event.gameIds) delegate.leaderboardModel_->refreshIfShowing(*event.gameIds);
        }));
        if (liveClient_) liveClient_->start(*token);
    }
    if (cloudSyncCoordinator_) cloudSyncCoordinator_->start(true);
}

void AppDelegate::applicationWillTerminate() {
    if (terminated_) return;
    terminated_ = true;
    // The network clients stop first, so nothing arrives while the games are saved. The feed is released too:
    // its connection's thread must end before the program's exit clean-up unloads the TLS library under it.
    if (liveClient_) liveClient_->stop();
    liveClient_.reset();
    // Stopping clears the store's save hook, so the final save schedules no sync.
    if (cloudSyncCoordinator_) cloudSyncCoordinator_->stop();
    if (hostView_) {
        hostView_->pauseAllAndSave();
        hostView_->saveProgress();
    }
    // Every save handed to the writer reaches the disk before the program ends.
    finishPendingSaves();
    // Only now, with every game on disk, may a downloaded update replace the program.
    if (updater_) updater_->applicationWillTerminate();
}

void AppDelegate::finishPendingSaves() {
    // Bounded: a write held by a stuck disk must not keep the program from ending or the machine from sleeping.
    if (saveWriter_ && !saveWriter_->drain(saveDrainBound))
        logLine("Saves still being written after " + std::to_string(saveDrainBound.count() / 1000) +
                " s; not waiting for them.");
}

void AppDelegate::terminate() {
    if (platform_.terminate) platform_.terminate();
}

AppDelegate::StatusMenuState AppDelegate::statusMenuState() const {
    StatusMenuState state;
    state.displayName = displayName();
    state.version = version();
    state.quietMode = settings_.quietMode();
    if (hostView_) state.saveError = hostView_->lastSaveError();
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
    auto edit = [this](EditAction action) {
        return panelWindow_ && panelWindow_->performEditAction(action);
    };
    switch (command) {
        case MainMenuCommand::quit:
            terminate();
            return true;
        case MainMenuCommand::cut:
            return edit(EditAction::cut);
        case MainMenuCommand::copy:
            return edit(EditAction::copy);
        case MainMenuCommand::paste:
            return edit(EditAction::paste);
        case MainMenuCommand::selectAll:
            return edit(EditAction::selectAll);
    }
    return false;
}

void AppDelegate::play() {
    if (platform_.focusController) platform_.focusController->open();
}

void AppDelegate::openSettings() {
    if (platform_.focusController) platform_.focusController->open();
    if (hostView_) hostView_->setScreen(GameView::Screen::settings);
}

void AppDelegate::toggleQuietMode() {
    // The setter fires the settings-change hook, which re-places the panel and refreshes this menu.
    settings_.setQuietMode(!settings_.quietMode());
}

void AppDelegate::checkForUpdates() {
    if (!updater_) return;
    // Asked while the game is still on screen, so a parked install waits for the end of a game in play.
    updater_->checkForUpdates();
    // The check's progress and outcome show on the settings page's update row, in the open panel.
    openSettings();
    if (hostView_) hostView_->settingsView().revealUpdateRow();
}

void AppDelegate::handleUpdateState(const UpdateState& state) {
    updateState_ = state;
    if (hostView_) hostView_->setUpdateStatus(settingsStatus(state));
    refreshStatusMenu();
}

}  // namespace lumetto
