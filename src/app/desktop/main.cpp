// Entry point of the Lumetto program: starts the toolkit, builds the shell and runs the main loop.
#include <malloc.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <optional>

#include "ui/HighlightAnimator.h"
#include "app/AppDelegate.h"
#include "app/AppSettings.h"
#include "app/AppUpdater.h"
#include "app/FocusController.h"
#include "motion/Motion.h"
#include "platform/keys/OpenShortcut.h"
#include "app/desktop/DesktopServices.h"
#include "app/desktop/PanelWindow.h"
#include "app/ShortcutMonitor.h"
#include "games/GameTable.h"
#include "leaderboard/LeaderboardLiveClient.h"
#include "leaderboard/LeaderboardService.h"
#include "persistence/CloudSyncService.h"
#include "persistence/CredentialCache.h"
#include "platform/base/Defaults.h"
#include "platform/net/ServiceBaseUrl.h"
#include "platform/base/Clock.h"
#include "platform/base/MainQueue.h"
#include "platform/base/Paths.h"
#include "platform/gfx/Text.h"
#include "platform/host/Application.h"
#include "platform/hotkey/HotKeyService.h"
#include "platform/host/GLibClock.h"
#include "platform/host/GLibMainQueue.h"
#include "platform/host/ReduceMotion.h"
#include "platform/host/Screens.h"
#include "platform/host/SingleInstance.h"
#include "platform/host/SleepWatch.h"
#include "platform/host/StartTheme.h"
#include "platform/host/StatusItem.h"
#include "platform/updater/ProgramInstall.h"
#include "platform/updater/SoftwareUpdater.h"
#include "platform/audio/SdlSoundOutput.h"
#include "platform/sound/SoundService.h"

namespace {

lumetto::OpenShortcut storedShortcut() { return lumetto::AppSettings::shared().openShortcut(); }

// The program updates the executable it runs from; the relaunch waits for the end of main.
std::unique_ptr<lumetto::AppUpdating> makeUpdater(lumetto::Application& application,
                                                  lumetto::updater::Relaunch& relaunch,
                                                  std::function<bool()> isGameActive) {
    lumetto::updater::SoftwareUpdater::Configuration configuration;
    configuration.feedUrl = lumetto::updater::feedUrl(lumetto::Defaults::shared());
    configuration.publicKey = lumetto::updater::builtInPublicKey();
    configuration.currentVersion = lumetto::AppDelegate::version();
    configuration.program = lumetto::updater::runningProgram();
    configuration.stagingFolder = lumetto::paths::applicationSupport() / "Updates";
    configuration.terminateApplication = [&application] { application.quit(); };
    configuration.relaunch = [&relaunch](const std::filesystem::path& program) { relaunch.request(program); };
    return std::make_unique<lumetto::AppUpdater>(std::move(isGameActive), std::move(configuration),
                                                 lumetto::MainQueue::shared());
}

lumetto::AppDelegate::Platform desktopPlatform(lumetto::Application& application, lumetto::SleepWatch& sleep,
                                               lumetto::updater::Relaunch& relaunch) {
    lumetto::AppDelegate::Platform platform;
    platform.makeStatusItem = &lumetto::StatusItem::create;
    platform.terminate = [&application] { application.quit(); };
    platform.setApplicationIcon = &lumetto::Application::setIcon;
    platform.loadDesktopTheme = &lumetto::releaseDesktopTheme;
    // The keychain is read once, off the main thread, and kept; these answer the kept values.
    platform.readServiceToken = [] { return lumetto::CredentialCache::shared().token(); };
    platform.loadCredentials = [](std::function<void()> onChange) {
        auto& credentials = lumetto::CredentialCache::shared();
        credentials.onChange = std::move(onChange);
        // A service that refuses the kept token has the keychain read again.
        auto reload = [] { lumetto::CredentialCache::shared().reload(); };
        lumetto::LeaderboardService::shared().onTokenRefused = reload;
        lumetto::CloudSyncService::shared().onTokenRefused = reload;
        credentials.load();
    };
    platform.screens = &lumetto::currentScreens;
    platform.observeScreenChanges = &lumetto::observeScreenChanges;
    platform.observeSleep = [&sleep](std::function<void()> onWillSleep) { sleep.onWillSleep = std::move(onWillSleep); };
    platform.observeWake = [&sleep](std::function<void()> onDidWake) { sleep.onDidWake = std::move(onDidWake); };
    lumetto::FocusController& focus = lumetto::FocusController::shared();
    focus.setDesktop(lumetto::desktopPanelDesktop());
    focus.onPanelSound = [](bool opening) {
        lumetto::playSound(opening ? lumetto::SoundCue::panelOpen : lumetto::SoundCue::panelClose);
    };
    platform.focusController = &focus;
    platform.makePanelWindow = [](lumetto::PanelContent& content, const lumetto::Rect& closedFrame) {
        auto window = std::make_unique<lumetto::PanelWindow>(content, closedFrame);
        window->onKeyEvent = [](const lumetto::KeyEvent& event) {
            lumetto::ShortcutMonitor::shared().handleWindowKey(event);
        };
        return window;
    };
    platform.leaderboardService = &lumetto::LeaderboardService::shared();
    platform.makeLiveClient = [](std::function<void(const lumetto::LeaderboardLiveEvent&)> onEvent) {
        return std::make_unique<lumetto::LeaderboardLiveClient>(
            lumetto::net::serviceBaseUrl(lumetto::Defaults::shared()), std::move(onEvent));
    };
    platform.cloudSyncService = &lumetto::CloudSyncService::shared();
    platform.readCloudSyncKey = [] { return lumetto::CredentialCache::shared().syncKey(); };
    platform.startShortcutMonitor = [] { lumetto::ShortcutMonitor::shared().start(storedShortcut()); };
    platform.updateShortcutMonitor = [] { lumetto::ShortcutMonitor::shared().update(storedShortcut()); };
    platform.makeUpdater = [&application, &relaunch](std::function<bool()> isGameActive) {
        return makeUpdater(application, relaunch, std::move(isGameActive));
    };
    platform.pauseShortcutMonitor = [](bool paused) {
        auto& monitor = lumetto::ShortcutMonitor::shared();
        monitor.isPaused = paused;
        (void)monitor.registerHotKey();
    };
    platform.isShortcutTaken = [] {
        return lumetto::ShortcutMonitor::shared().hotKeyStatus() == lumetto::hotkey::Registration::taken;
    };
    platform.isAccessibilityTrusted = &lumetto::hotkey::keysObservableEverywhere;
    return platform;
}

}  // namespace

int main(int argc, char** argv) {
    // One heap for every thread: the threads that load at start (the word lists) would otherwise keep a heap of
    // their own, about 1 MiB resident for the whole run; the program's threads seldom allocate at once.
    mallopt(M_ARENA_MAX, 1);
    // One copy per session: a later start has the running copy open its panel and ends, before it needs a
    // display. The socket is there from now on, so a start that follows soon finds it.
    std::optional<lumetto::SingleInstance> instance;
    lumetto::AppDelegate* launched = nullptr;
    if (auto folder = lumetto::SingleInstance::sessionFolder()) {
        instance.emplace(*folder);
        if (!instance->isFirst()) {
            if (!instance->askFirstToOpen()) std::fprintf(stderr, "lumetto: another copy runs but does not answer\n");
            return 0;
        }
        instance->listen([&launched] {
            if (launched) launched->play();
        });
    }
    // The environment is written before the first thread starts.
    lumetto::Application::prepareEnvironment();
    // The strip draws itself: the toolkit reads the desktop's theme once the strip is on screen.
    lumetto::holdDesktopTheme();
    // The word lists load, and the font configuration is read, while the toolkit starts.
    lumetto::prefetchGameResources();
    lumetto::gfx::prepareFonts();
    std::unique_ptr<lumetto::Application> application;
    try {
        application = std::make_unique<lumetto::Application>(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lumetto: %s\n", error.what());
        return 1;
    }
    // The desktop's services behind the shell's interfaces.
    lumetto::installDesktopServices();
    // Every animation jumps to its end while the desktop has GTK's animations switched off.
    lumetto::setReduceMotionQuery(&lumetto::desktopReducesMotion);
    lumetto::GLibClock clock;
    lumetto::Clock::setShared(&clock);
    // Never freed: threads of what lives for the whole run (the keyring's read, the save writer) may still hand
    // back a last answer while the process exits, after every static is gone.
    static auto* queue = new lumetto::GLibMainQueue;
    lumetto::MainQueue::setShared(queue);

    lumetto::SleepWatch sleepWatch;
    lumetto::updater::Relaunch relaunch;
    const std::vector<std::string> arguments(argv, argv + argc);
    // The device opens at the first cue; without one the cues stay silent.
    lumetto::SoundService sounds(std::make_unique<lumetto::SdlSoundOutput>(),
                                 [] { return lumetto::AppSettings::shared().interfaceSounds(); });
    lumetto::SoundPlaying::setShared(&sounds);

    // Lives for the whole run and is never freed: callbacks of the toolkit may still name it during exit.
    auto* delegate =
        new lumetto::AppDelegate(lumetto::AppSettings::shared(), desktopPlatform(*application, sleepWatch, relaunch));
    // A logout or Ctrl+C ends the program the way Quit does.
    application->onTerminationSignal = [delegate] { delegate->terminate(); };
    // A signal handled in the same turn of the loop as this task has already asked to quit: build nothing then.
    queue->post([delegate, app = application.get()] {
        if (!app->isQuitting()) delegate->applicationDidFinishLaunching();
    });
    launched = delegate;
    application->run();
    delegate->applicationWillTerminate();
    lumetto::SoundPlaying::setShared(nullptr);
    lumetto::MainQueue::setShared(nullptr);
    lumetto::Clock::setShared(nullptr);
    // An update installed for a restart starts the new program in this process; returns only if that fails.
    relaunch.execIfRequested(arguments);
    return 0;
}
