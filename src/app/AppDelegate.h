// The shell: builds every long-lived object at start, owns the status item and its menu, saves at the end.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppUpdating.h"
#include "app/MainMenu.h"
#include "platform/host/Screens.h"
#include "platform/host/StatusItem.h"

namespace lumetto {

class AppSettings;
class CloudSyncCoordinator;
class CloudSyncTransport;
class FocusController;
class GameSaveStore;
class LeaderboardLiveClient;
class LeaderboardModel;
class LeaderboardService;
struct LeaderboardLiveEvent;
class SaveWriter;
class UsageStatisticsStore;
class GameView;
class PanelContent;
class PanelWindowing;
struct Rect;

class AppDelegate {
public:
    // What the shell needs from the desktop. main() fills it with the real services; tests with their own.
    struct Platform {
        std::function<std::unique_ptr<StatusItem>(const StatusItem::Options&)> makeStatusItem;
        // Ends the main loop; the entry then runs applicationWillTerminate().
        std::function<void()> terminate;
        std::function<bool(const std::filesystem::path&)> setApplicationIcon;
        // Loads the desktop's look for the toolkit's own widgets (the status menu, tool tips), held back until the
        // strip is on screen since the strip draws itself.
        std::function<void()> loadDesktopTheme;
        // The service access token from the keychain, or nothing.
        std::function<std::optional<std::string>()> readServiceToken;
        // Starts reading the token and the cloud-sync key off the main thread, once the strip is on screen; the
        // function runs on the main thread when they came back and whenever they change. With it, the two
        // readers answer the kept values and never wait; without it they are asked as they are.
        std::function<void(std::function<void()> onChange)> loadCredentials;
        // Starts the global open-shortcut monitor with the shortcut in the settings.
        std::function<void()> startShortcutMonitor;
        // Hands the shortcut in the settings to the running monitor.
        std::function<void()> updateShortcutMonitor;
        // Pauses or resumes the monitor while the settings page records a shortcut.
        std::function<void(bool paused)> pauseShortcutMonitor;
        // Whether another program holds the open shortcut's hot key.
        std::function<bool()> isShortcutTaken;
        // Whether keys pressed while another program is focused reach the program.
        std::function<bool()> isAccessibilityTrusted;
        // Creates the update controller; nothing while the program has none.
        std::function<std::unique_ptr<AppUpdating>(std::function<bool()> isGameActive)> makeUpdater;
        // The monitors now; none means no panel and no status item.
        std::function<std::vector<ScreenInfo>()> screens;
        // Calls the function whenever monitors come, go or change.
        std::function<void(std::function<void()>)> observeScreenChanges;
        // Calls the function just before the system sleeps.
        std::function<void(std::function<void()>)> observeSleep;
        // Calls the function once the system has woken.
        std::function<void(std::function<void()>)> observeWake;
        // Places, opens and closes the panel; lives for the whole run.
        FocusController* focusController = nullptr;
        // The leaderboard service runs are handed to, and the live feed's maker; none means no leaderboard.
        LeaderboardService* leaderboardService = nullptr;
        std::function<std::unique_ptr<LeaderboardLiveClient>(std::function<void(const LeaderboardLiveEvent&)>)>
            makeLiveClient;
        // The sync service and the cloud-sync key from the keychain; without a service there is no cloud sync.
        CloudSyncTransport* cloudSyncService = nullptr;
        std::function<std::optional<std::string>()> readCloudSyncKey;
        // The panel's window around the host view, hidden until first placed; nothing where no toolkit runs.
        std::function<std::unique_ptr<PanelWindowing>(PanelContent& content, const Rect& closedFrame)> makePanelWindow;
    };

    // The state that the status menu shows.
    struct StatusMenuState {
        std::string displayName{};
        std::string version{};
        bool quietMode = false;
        // The host view's last save or load problem; the line is hidden while there is none.
        std::optional<std::string> saveError{};
        UpdateState updateState{};
    };
    struct StatusMenuActions {
        std::function<void()> play, openSettings, checkForUpdates, toggleQuietMode, quit;
    };
    // Positions of the entries whose state changes.
    static constexpr std::size_t updateEntryIndex = 5;
    static constexpr std::size_t quietModeEntryIndex = 6;
    static constexpr std::size_t saveStatusEntryIndex = 7;

    // The ten entries of the status menu, in order.
    static std::vector<StatusMenuEntry> statusMenuEntries(const StatusMenuState& state,
                                                          const StatusMenuActions& actions);
    // The update entry: "Check for Updates…" while the button reads "Check", else "<button> Update";
    // disabled only while checking.
    struct UpdateEntry {
        std::string title;
        bool enabled;
    };
    static UpdateEntry updateEntry(const UpdateState& state);
    // A program from before the onboarding stage existed, already signed in, has seen onboarding.
    static bool shouldMigrateOnboarding(bool hasOnboardingStage, bool hasCompletedOnboarding, bool hasServiceToken);

    // The display name and version the program shows ("Lumetto", "dev" when the build has none).
    static std::string displayName();
    static std::string version();
    // "joystick-fill", or "hammer-fill" for the development identifier.
    static std::string statusIconName(const std::string& bundleIdentifier);

    AppDelegate(AppSettings& settings, Platform platform);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The start-up sequence; runs once, on the main loop.
    void applicationDidFinishLaunching();
    // The shut-down sequence: stops the network clients, pauses every game and saves. Runs once.
    void applicationWillTerminate();
    // Quit from any menu or the settings page.
    void terminate();
    // Waits until every save handed to the writer thread has reached the disk or failed, for at most
    // saveDrainBound.
    void finishPendingSaves();
    static constexpr std::chrono::milliseconds saveDrainBound{5000};

    // Starts what a normal run needs; safe to call again (the shortcut monitor, already started on a first run,
    // starts only once).
    void activateFeatures(bool closePanel);

    // Brings the status menu up to date with the settings, the save state and the update state.
    void refreshStatusMenu();
    // Opens the status menu at the pointer (the way in on desktops without a tray).
    void popUpStatusMenu();
    // Runs a main-menu command that a key equivalent in the panel asked for. False when nothing took it.
    bool performMainMenuCommand(MainMenuCommand command);

    // Status-menu actions.
    void play();
    void openSettings();
    void toggleQuietMode();
    void checkForUpdates();

    void handleUpdateState(const UpdateState& state);

    StatusMenuState statusMenuState() const;
    // Whether start-up found a screen and built the panel and the status item.
    bool hasPanel() const { return hostView_ != nullptr; }
    // The host view, from start-up on.
    GameView* hostView() const { return hostView_.get(); }
    StatusItem* statusItem() const { return statusItem_.get(); }
    AppUpdating* updater() const { return updater_.get(); }
    UsageStatisticsStore* usageStatistics() const { return usageStatistics_.get(); }
    LeaderboardModel* leaderboardModel() const { return leaderboardModel_.get(); }
    LeaderboardLiveClient* liveClient() const { return liveClient_.get(); }
    CloudSyncCoordinator* cloudSyncCoordinator() const { return cloudSyncCoordinator_.get(); }
    bool shortcutInstalled() const { return shortcutInstalled_; }
    bool hasLaunched() const { return launched_; }
    bool hasTerminated() const { return terminated_; }

private:
    // What the strip does not need to appear, once it is on screen.
    void finishLaunching();
    void installSettingsChangeHook();
    void installStatusItem();
    void credentialsDidChange();
    // A finished onboarding starts the features; else onboarding shows, with the shortcut working already.
    void startNormallyOrOnboard();
    void startShortcutMonitorOnce();
    // The features that send the token: the queued runs, the kept name, the live feed, the sync.
    void startTokenFeatures();

    AppSettings& settings_;
    Platform platform_;
    // Outlives the store, so writes still queued when the store goes reach the disk.
    std::unique_ptr<SaveWriter> saveWriter_;
    // Fed by the host view, so it outlives it.
    std::unique_ptr<UsageStatisticsStore> usageStatistics_;
    std::unique_ptr<GameSaveStore> saveStore_;
    std::unique_ptr<GameView> hostView_;
    // Shows the host view; goes before it.
    std::unique_ptr<PanelWindowing> panelWindow_;
    // The board, profile and name state the pages read; lives as long as the host view.
    std::unique_ptr<LeaderboardModel> leaderboardModel_;
    std::unique_ptr<LeaderboardLiveClient> liveClient_;
    // Holds the store's save hook while it runs, so it goes before the store.
    std::unique_ptr<CloudSyncCoordinator> cloudSyncCoordinator_;
    std::unique_ptr<StatusItem> statusItem_;
    bool shortcutInstalled_ = false;
    std::unique_ptr<AppUpdating> updater_;
    UpdateState updateState_;
    bool launched_ = false;
    bool terminated_ = false;
    bool launchFinished_ = false;
    bool featuresActive_ = false;
    // A program from before the onboarding stage waits for the token to know whether onboarding was done.
    bool awaitsMigration_ = false;
    // Guards every callback handed out, so none runs on a delegate that is gone.
    std::shared_ptr<AppDelegate*> self_;
};

}  // namespace lumetto
