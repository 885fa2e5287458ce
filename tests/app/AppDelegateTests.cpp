// The shell's start-up rules and status menu, with the desktop's services replaced by test seams.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/HostGames.h"
#include "app/AppDelegate.h"
#include "app/AppSettings.h"
#include "app/AppUpdater.h"
#include "app/UsageStatisticsStore.h"
#include "app/FocusController.h"
#include "app/PanelWindowing.h"
#include "panel/GameView.h"
#include "ui/SettingsView.h"
#include "platform/base/Base64.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainQueue.h"
#include "platform/base/Paths.h"
#include "persistence/CloudSyncCoordinator.h"
#include "persistence/CloudSyncService.h"
#include "leaderboard/LeaderboardLiveClient.h"
#include "leaderboard/LeaderboardService.h"
#include "support/LoopbackService.h"
#include "support/LoopbackSync.h"
#include "support/TempDir.h"
#include "support/UpdaterFixture.h"

namespace lumetto {
namespace {

// Shows nothing: keeps what the shell asked to show.
class RecordingStatusItem final : public StatusItem {
public:
    // Each update replaces the whole list, so a reference to an entry must not be used beyond the
    // next update.
    void setMenu(const std::vector<StatusMenuEntry>& entries) override {
        shown = entries;
        ++updates;
    }
    void popUpMenu() override { ++popUps; }
    bool isShownByHost() const override { return false; }

    std::vector<StatusMenuEntry> shown;
    int updates = 0;
    int popUps = 0;
};

// Stands in for the real updater: a check is merely counted, and the state moves only when a test
// calls report. That separates the question of whether a click arrives from the question of what
// the shell does with a new state.
class TestUpdater final : public AppUpdating {
public:
    const UpdateState& state() const override { return current; }
    void checkForUpdates() override { ++checks; }
    void refreshInstallState() override {}
    void report(UpdateState state) {
        // Stored before the callback runs, so code that reads state() from inside the callback
        // sees the new state.
        current = std::move(state);
        if (onStateChange) onStateChange(current);
    }
    UpdateState current;
    int checks = 0;
};

ScreenInfo monitor(std::string connector, Rect frame, bool builtIn, bool primary) {
    ScreenInfo info;
    info.connector = std::move(connector);
    info.frame = frame;
    info.isBuiltIn = builtIn;
    info.isPrimary = primary;
    return info;
}

// Gives each test a shell whose outside services are counters and plain values. The closures in
// platform() capture the fixture, so a test can change the token or the screens after building the
// platform and the shell reads the new value at its next question.
class AppDelegateTest : public ::testing::Test {
protected:
    // Every test starts without saved games.
    void SetUp() override {
        // Work sent to the main queue waits here until a test drains it, which lets a test choose
        // when results arrive.
        MainQueue::setShared(&queue_);
        // If the variable was not set, the string stays empty and TearDown writes it back empty,
        // which the XDG base directory rules treat like unset.
        if (const char* previous = std::getenv("XDG_DATA_HOME")) previousDataHome_ = previous;
        ::setenv("XDG_DATA_HOME", dataHome_.path().c_str(), 1);
    }
    void TearDown() override {
        // Waiting tasks run while the fixture's members still exist and the shared queue is still
        // in place.
        queue_.drain();
        MainQueue::setShared(nullptr);
        ::setenv("XDG_DATA_HOME", previousDataHome_.c_str(), 1);
    }

    AppDelegate::Platform platform() {
        AppDelegate::Platform p;
        p.makeStatusItem = [this](const StatusItem::Options& options) -> std::unique_ptr<StatusItem> {
            shownOptions = options;
            auto item = std::make_unique<RecordingStatusItem>();
            // A borrowed pointer: the delegate receives the ownership, so item_ is good only as
            // long as the delegate keeps the item.
            item_ = item.get();
            return item;
        };
        p.terminate = [this] { ++terminations; };
        p.readServiceToken = [this] { return token; };
        p.startShortcutMonitor = [this] { ++monitorStarts; };
        p.updateShortcutMonitor = [this] { ++monitorUpdates; };
        p.screens = [this] { return screens; };
        // Keeps the shell's callback so that a test can announce a monitor change itself; editing
        // screens alone tells the shell nothing.
        p.observeScreenChanges = [this](std::function<void()> onChange) { screensChanged = std::move(onChange); };
        p.focusController = &focus_;
        p.observeSleep = [this](std::function<void()> onWillSleep) { willSleep = std::move(onWillSleep); };
        return p;
    }

    // With a test updater, which `updater` points at once start-up has made it.
    AppDelegate::Platform platformWithUpdater(TestUpdater*& updater) {
        auto p = platform();
        // The closure holds a reference to the test's own pointer, which therefore has to outlive
        // start-up. It stays null until the shell asks for an updater.
        p.makeUpdater = [&updater](std::function<bool()>) -> std::unique_ptr<AppUpdating> {
            auto made = std::make_unique<TestUpdater>();
            updater = made.get();
            return made;
        };
        return p;
    }

    // Looks the entry up in the latest menu, so call it again after a change instead of keeping
    // the result. at() throws for an index past the end.
    const StatusMenuEntry& shown(std::size_t index) const { return item_->shown.at(index); }

    // Takes the list by pointer, so monitors added or removed later are seen. No window is
    // reported as active, and activating one is reported as failed.
    static PanelDesktop desktop(std::vector<ScreenInfo>* screens) {
        PanelDesktop d;
        d.screens = [screens] { return *screens; };
        d.activeWindow = [] { return std::nullopt; };
        d.activateWindow = [](workspace::WindowId) { return false; };
        d.relinquishFocus = [](workspace::WindowId) {};
        return d;
    }

    // The order of these members matters: the queue uses the clock, the defaults lie in the
    // folder, the settings use the defaults, and the focus controller points at both the screens
    // and the settings. Each must be built before, and destroyed after, whatever uses it.
    ManualClock clock_;
    ManualQueue queue_{clock_};
    TempDir dataHome_;
    std::string previousDataHome_;
    TempDir folder_;
    Defaults defaults_{folder_.path() / "defaults.json"};
    AppSettings settings_{defaults_};
    std::vector<ScreenInfo> screens{monitor("HDMI-1", {0, 0, 1920, 1080}, false, true)};
    std::function<void()> screensChanged;
    std::function<void()> willSleep;
    FocusController focus_{desktop(&screens), &settings_};
    RecordingStatusItem* item_ = nullptr;
    StatusItem::Options shownOptions;
    std::optional<std::string> token;
    int terminations = 0;
    int monitorStarts = 0;
    int monitorUpdates = 0;
};

TEST_F(AppDelegateTest, OnboardingMigrationAppliesOnlyToSignedInProgramsWithoutAStage) {
    struct Case {
        bool storeStage;
        bool completed;
        bool hasToken;
        bool completedAfter;
    };
    // The first three columns are what is on record before the start; the last is whether
    // onboarding counts as done after it.
    const Case cases[] = {
        {false, false, true, true},    // signed in before the stage existed: no onboarding again
        {false, false, false, false},  // a true first run
        {true, false, true, false},    // a stage present means onboarding is under way: never migrate
        {false, true, false, true},    // already done stays done
    };
    for (const auto& c : cases) {
        // The cases share one defaults store, so both keys are removed to keep a case from
        // inheriting the result of the one before.
        defaults_.remove(AppSettings::onboardingStageKey);
        defaults_.remove(AppSettings::hasCompletedOnboardingKey);
        // Stage 0 is a stored stage as well: what counts is that the key is present, not its
        // value.
        if (c.storeStage) settings_.setOnboardingStage(0);
        if (c.completed) settings_.setHasCompletedOnboarding(true);
        token = c.hasToken ? std::optional<std::string>("token") : std::nullopt;
        // Migration is due just where the flag has to turn from false to true. The first case
        // gives true; the last expects completion but already has it, so the answer there is
        // false.
        EXPECT_EQ(AppDelegate::shouldMigrateOnboarding(c.storeStage, c.completed, c.hasToken),
                  c.completedAfter && !c.completed);
        // The counter belongs to the fixture, not to the delegate, and would add up over the
        // cases.
        monitorStarts = 0;
        {
            // The same rule is now run through a real start, to show that launching applies it and
            // picks the first screen accordingly.
            AppDelegate delegate(settings_, platform());
            delegate.applicationDidFinishLaunching();
            EXPECT_EQ(settings_.hasCompletedOnboarding(), c.completedAfter);
            // A normal start activates the features at once; a first run waits for onboarding, but its open
            // shortcut works from the first page on.
            EXPECT_EQ(delegate.hostView()->screen(),
                      c.completedAfter ? GameView::Screen::menu : GameView::Screen::onboarding);
            EXPECT_EQ(monitorStarts, 1);
        }
    }
}

// With onboarding already done, the launch itself activates the features. The two further calls,
// one with each argument, must find the monitor started and leave the count at 1 instead of 3.
TEST_F(AppDelegateTest, ActivatingTwiceStartsTheShortcutMonitorOnce) {
    settings_.setHasCompletedOnboarding(true);
    AppDelegate delegate(settings_, platform());
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(delegate.shortcutInstalled());
    delegate.activateFeatures(false);  // onboarding finishing later in the same run
    delegate.activateFeatures(true);
    EXPECT_EQ(monitorStarts, 1);
}

TEST_F(AppDelegateTest, LaunchAndTerminationRunOnce) {
    AppDelegate delegate(settings_, platform());
    delegate.applicationDidFinishLaunching();
    // A second launch that built another status item would overwrite item_, so comparing the
    // pointers reveals it.
    auto* first = item_;
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(item_, first) << "a second launch builds nothing again";
    delegate.applicationWillTerminate();
    // The repeated call has to return quietly; hasTerminated alone would not show a second run
    // that went wrong.
    delegate.applicationWillTerminate();
    EXPECT_TRUE(delegate.hasTerminated());
}

TEST(AppDelegateUpdateEntry, TitleAndEnablementFollowTheUpdateButton) {
    struct Case {
        UpdateState state;
        const char* title;
        bool enabled;
    };
    // Idle, up to date and failed share one title, as do available and downloading. Checking is
    // the one state in which the entry cannot be chosen.
    const Case cases[] = {
        {UpdateState::idle(), "Check for Updates…", true},
        {UpdateState::upToDate(), "Check for Updates…", true},
        {UpdateState::failed(), "Check for Updates…", true},
        {UpdateState::checking(), "Checking Update", false},
        {UpdateState::available("2.0"), "Downloading Update", true},
        {UpdateState::downloading("2.0"), "Downloading Update", true},
        {UpdateState::readyToInstall("2.0", false), "Restart Update", true},
        {UpdateState::readyToInstall("2.0", true), "Restart Update", true},
    };
    for (const auto& c : cases) {
        // The entry depends on the state alone, so no delegate has to be started. The button title
        // in the failure message tells which case broke.
        auto entry = AppDelegate::updateEntry(c.state);
        EXPECT_EQ(entry.title, c.title) << c.state.buttonTitle();
        EXPECT_EQ(entry.enabled, c.enabled) << c.state.buttonTitle();
    }
}

TEST(AppDelegateUpdateEntry, StateTextsAndEquality) {
    EXPECT_EQ(UpdateState::idle().statusText(), "Check for a new version");
    // The second argument of readyToInstall says whether a game holds the install back. It selects
    // the text and also counts in the comparison below, so a change of it alone is a new state.
    EXPECT_EQ(UpdateState::readyToInstall("2.1", true).statusText(), "Version 2.1 will install after this game");
    EXPECT_EQ(UpdateState::readyToInstall("2.1", false).statusText(), "Restart to install version 2.1");
    EXPECT_EQ(UpdateState::available("2.1").statusText(), "Version 2.1 is ready to download");
    EXPECT_NE(UpdateState::readyToInstall("2.1", true), UpdateState::readyToInstall("2.1", false));
    EXPECT_NE(UpdateState::downloading("2.1"), UpdateState::downloading("2.2"));
    EXPECT_EQ(UpdateState::checking(), UpdateState::checking());
}

TEST_F(AppDelegateTest, UpdateStatesRetitleTheMenuEntryAndChecksReachTheUpdater) {
    TestUpdater* updater = nullptr;
    auto p = platformWithUpdater(updater);
    AppDelegate delegate(settings_, std::move(p));
    // Start-up is what creates the updater and fills the pointer, hence the check right after it.
    delegate.applicationDidFinishLaunching();
    ASSERT_NE(updater, nullptr);
    EXPECT_EQ(shown(AppDelegate::updateEntryIndex).title, "Check for Updates…");

    // Calls the entry's own callback, as a click would; the count shows that it reached the
    // updater.
    shown(AppDelegate::updateEntryIndex).onActivate();
    EXPECT_EQ(updater->checks, 1);
    // A reported state travels through onStateChange to the status item. The entry is looked up
    // anew each time because the menu was replaced.
    updater->report(UpdateState::checking());
    EXPECT_EQ(shown(AppDelegate::updateEntryIndex).title, "Checking Update");
    EXPECT_FALSE(shown(AppDelegate::updateEntryIndex).enabled);
    updater->report(UpdateState::readyToInstall("2.0", false));
    EXPECT_EQ(shown(AppDelegate::updateEntryIndex).title, "Restart Update");
    EXPECT_TRUE(shown(AppDelegate::updateEntryIndex).enabled);
}

// A check from the status menu shows where the user looks: the panel opens on the settings page with the
// Software update row selected, and the row follows the check to its outcome.
TEST_F(AppDelegateTest, CheckForUpdatesFromTheMenuShowsTheCheckOnTheSettingsPagesUpdateRow) {
    TestUpdater* updater = nullptr;
    auto p = platformWithUpdater(updater);
    settings_.setHasCompletedOnboarding(true);
    AppDelegate delegate(settings_, std::move(p));
    delegate.applicationDidFinishLaunching();
    GameView& view = *delegate.hostView();
    SettingsView& page = view.settingsView();
    // The closed panel and the missing row are checked first, so that what follows can be put down
    // to the click.
    ASSERT_FALSE(view.focused());
    ASSERT_EQ(page.rowView(SettingsRow::softwareUpdate), nullptr) << "no row while nothing is on offer";

    shown(AppDelegate::updateEntryIndex).onActivate();
    EXPECT_EQ(updater->checks, 1);
    EXPECT_TRUE(view.focused());
    EXPECT_EQ(view.screen(), GameView::Screen::settings);
    SettingsRowView* row = page.rowView(SettingsRow::softwareUpdate);
    ASSERT_NE(row, nullptr);
    // The row has to be selected as well as present, since Return acts on the selected row further
    // down.
    EXPECT_EQ(page.rows().at(static_cast<std::size_t>(page.selectedIndex()))->row, SettingsRow::softwareUpdate);

    // Checking comes twice so that both outcomes are reached from a running check.
    const std::pair<UpdateState, const char*> outcomes[] = {
        {UpdateState::checking(), "Checking for updates"},
        {UpdateState::upToDate(), "Lumetto is up to date"},
        {UpdateState::checking(), "Checking for updates"},
        {UpdateState::failed(), "The update check failed. Try again"},
    };
    for (const auto& [state, text] : outcomes) {
        updater->report(state);
        // Fetched again after each report: the page may rebuild its rows, which would leave the
        // earlier pointer dangling.
        row = page.rowView(SettingsRow::softwareUpdate);
        ASSERT_NE(row, nullptr) << text;
        EXPECT_EQ(row->helpText(), text);
    }
    // Return on the selected row checks again.
    KeyEvent returnKey;
    returnKey.keyCode = keys::returnKey;
    // The key enters at the host view, so this also covers its way to the settings page and from
    // there to the updater.
    view.keyDown(returnKey);
    EXPECT_EQ(updater->checks, 2);

    // Coming back to the page another way shows it as before.
    view.setScreen(GameView::Screen::menu);
    shown(3).onActivate();  // Settings
    // The last state reported was a failure, which offers nothing to install. Once entering the
    // page has cleared the reveal, no reason for the row remains.
    EXPECT_EQ(page.rowView(SettingsRow::softwareUpdate), nullptr);
}

// A build without the update signing key fails at once; the failure shows on the page, not only in the log.
TEST_F(AppDelegateTest, ACheckThatCannotRunShowsItsFailureOnThePage) {
    // Here the real updater runs, configured by the fixture, so the failure comes from its own
    // check and is not reported by the test.
    test::UpdaterFixture updates;
    auto p = platform();
    p.makeUpdater = [&](std::function<bool()> isGameActive) -> std::unique_ptr<AppUpdating> {
        auto configuration = updates.configuration();
        // Without a key the check cannot go ahead, and the test expects the failure at once:
        // nothing is drained between the click and the row's text.
        configuration.publicKey.clear();
        return std::make_unique<AppUpdater>(std::move(isGameActive), std::move(configuration), updates.queue);
    };
    settings_.setHasCompletedOnboarding(true);
    AppDelegate delegate(settings_, std::move(p));
    delegate.applicationDidFinishLaunching();
    shown(AppDelegate::updateEntryIndex).onActivate();
    SettingsRowView* row = delegate.hostView()->settingsView().rowView(SettingsRow::softwareUpdate);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->helpText(), "The update check failed. Try again");
    EXPECT_TRUE(delegate.hostView()->focused());
    // A failed check gives the entry its first title back, so the user can try again from the
    // menu.
    EXPECT_EQ(shown(AppDelegate::updateEntryIndex).title, "Check for Updates…");
}

// The platform leaves makeUpdater unset. The entry is still shown and enabled, and choosing it
// must cope with having no updater behind it.
TEST_F(AppDelegateTest, WithoutAnUpdaterCheckingDoesNothing) {
    AppDelegate delegate(settings_, platform());
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(delegate.updater(), nullptr);
    shown(AppDelegate::updateEntryIndex).onActivate();
    EXPECT_EQ(shown(AppDelegate::updateEntryIndex).title, "Check for Updates…");
    EXPECT_TRUE(shown(AppDelegate::updateEntryIndex).enabled);
}

TEST(AppDelegateStatusMenu, SaveErrorLineIsShownOnlyWhileThereIsAnError) {
    // The menu is built from plain state and a set of callbacks, left empty here, so its content
    // can be checked without starting the shell.
    AppDelegate::StatusMenuState state{.displayName = "Lumetto", .version = "1.2"};
    auto entries = AppDelegate::statusMenuEntries(state, {});
    // The count is 10 with or without an error: the line is hidden, not removed, which keeps the
    // fixed entry indexes valid.
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_TRUE(entries[AppDelegate::saveStatusEntryIndex].hidden);
    EXPECT_EQ(entries[AppDelegate::saveStatusEntryIndex].title, "");

    state.saveError = "Could not save progress. Check free disk space and folder access.";
    entries = AppDelegate::statusMenuEntries(state, {});
    EXPECT_FALSE(entries[AppDelegate::saveStatusEntryIndex].hidden);
    // The line informs and cannot be chosen, so it is disabled even while it is visible.
    EXPECT_FALSE(entries[AppDelegate::saveStatusEntryIndex].enabled);
    EXPECT_EQ(entries[AppDelegate::saveStatusEntryIndex].title, *state.saveError);
}

// Pins the positions that the index constants and the literal 2, 3 and 9 in these tests depend on.
// A new entry in the middle shifts those after it and has to be reflected in each of them.
TEST(AppDelegateStatusMenu, EntriesInOrder) {
    AppDelegate::StatusMenuState state{.displayName = "Lumetto", .version = "1.2", .quietMode = true};
    auto entries = AppDelegate::statusMenuEntries(state, {});
    using Kind = StatusMenuEntry::Kind;
    struct Expected {
        Kind kind;
        const char* title;
        const char* icon;
        bool enabled;
    };
    // The untitled item before the last separator is the save error line, empty because the state
    // carries no error. Separators count as enabled.
    const Expected expected[] = {
        {Kind::item, "Lumetto v1.2", "", false},
        {Kind::separator, "", "", true},
        {Kind::item, "Open", "joystick-fill", true},
        {Kind::item, "Settings", "gear-fill", true},
        {Kind::separator, "", "", true},
        {Kind::item, "Check for Updates…", "", true},
        {Kind::item, "Quiet Mode", "moon-fill", true},
        {Kind::item, "", "", false},
        {Kind::separator, "", "", true},
        {Kind::item, "Quit", "", true},
    };
    // A fatal check, since the loop below uses the same index for both lists and would read past
    // the shorter one.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].kind, expected[i].kind) << i;
        EXPECT_EQ(entries[i].title, expected[i].title) << i;
        EXPECT_EQ(entries[i].iconName, expected[i].icon) << i;
        EXPECT_EQ(entries[i].enabled, expected[i].enabled) << i;
    }
    // The state was built with Quiet Mode on, so the entry has to be checked as well as checkable.
    EXPECT_TRUE(entries[AppDelegate::quietModeEntryIndex].checkable);
    EXPECT_TRUE(entries[AppDelegate::quietModeEntryIndex].checked);
    EXPECT_EQ(entries[9].keyEquivalent, 'q');
}

TEST_F(AppDelegateTest, QuietModeFromTheMenuFlipsTheSettingAndTheCheckMark) {
    AppDelegate delegate(settings_, platform());
    delegate.applicationDidFinishLaunching();
    EXPECT_FALSE(shown(AppDelegate::quietModeEntryIndex).checked);
    // The click changes the setting, and the new check mark is read from the menu that was rebuilt
    // because of it.
    shown(AppDelegate::quietModeEntryIndex).onActivate();
    EXPECT_TRUE(settings_.quietMode());
    EXPECT_TRUE(shown(AppDelegate::quietModeEntryIndex).checked);
    // The settings-change hook also hands the shortcut to the monitor.
    EXPECT_EQ(monitorUpdates, 1);
    // A second click goes back, which shows that the entry flips the present value instead of
    // switching the mode on.
    shown(AppDelegate::quietModeEntryIndex).onActivate();
    EXPECT_FALSE(settings_.quietMode());
    EXPECT_FALSE(shown(AppDelegate::quietModeEntryIndex).checked);
}

TEST_F(AppDelegateTest, QuitEntryAndTheQuitKeyTerminate) {
    AppDelegate delegate(settings_, platform());
    delegate.applicationDidFinishLaunching();
    // Quit is the last entry. The menu and the main-menu command have to reach the same terminate
    // callback, so the one counter goes to 1 and then 2.
    item_->shown.back().onActivate();
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(delegate.performMainMenuCommand(MainMenuCommand::quit));
    EXPECT_EQ(terminations, 2);
}

TEST_F(AppDelegateTest, StatusItemNamesTheProgram) {
    AppDelegate delegate(settings_, platform());
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(shownOptions.title, AppDelegate::displayName());
    // The icon is chosen by the program's identifier, and the one ending in .dev gets a different
    // picture from the plain one.
    EXPECT_EQ(AppDelegate::statusIconName("com.orvandel.lumetto"), "joystick-fill");
    EXPECT_EQ(AppDelegate::statusIconName("com.orvandel.lumetto.dev"), "hammer-fill");
    // Compared with the delegate's own name and version, so the test does not depend on the values
    // of a particular build.
    EXPECT_EQ(shown(0).title, AppDelegate::displayName() + " v" + AppDelegate::version());
}

TEST_F(AppDelegateTest, SaveErrorLineFollowsTheHostViewsLastSave) {
    // The data folder is a plain file, so no save can be written.
    std::ofstream(dataHome_.path() / "Lumetto") << "not a folder";
    {
        AppDelegate delegate(settings_, platform());
        delegate.applicationDidFinishLaunching();
        ASSERT_NE(delegate.hostView(), nullptr);
        // Saving takes three steps to show: the write is requested, finishPendingSaves waits for
        // it, and the drain lets its result arrive. Refreshing the menu earlier could miss the
        // error.
        delegate.hostView()->saveProgress();
        delegate.finishPendingSaves();
        queue_.drain();
        delegate.refreshStatusMenu();
        const auto& line = shown(AppDelegate::saveStatusEntryIndex);
        EXPECT_FALSE(line.hidden);
        // rfind with position 0 tests the beginning of the title; the rest of the message is left
        // open.
        EXPECT_EQ(line.title.rfind("Could not save progress.", 0), 0u) << line.title;

        // With the plain file out of the way the save folder can be created, and the same delegate
        // can save again.
        std::filesystem::remove(dataHome_.path() / "Lumetto");
        delegate.hostView()->saveProgress();
        delegate.finishPendingSaves();
        queue_.drain();
        delegate.hostView()->saveProgress();
        delegate.finishPendingSaves();
        queue_.drain();
        delegate.refreshStatusMenu();
        EXPECT_TRUE(shown(AppDelegate::saveStatusEntryIndex).hidden) << "a successful save clears the line";
    }
}

TEST_F(AppDelegateTest, FirstRunShowsOnboardingAndFinishingItStartsTheFeatures) {
    AppDelegate delegate(settings_, platform());
    delegate.applicationDidFinishLaunching();
    ASSERT_NE(delegate.hostView(), nullptr);
    EXPECT_EQ(delegate.hostView()->screen(), GameView::Screen::onboarding);
    EXPECT_TRUE(delegate.hostView()->focused()) << "the panel opens on the onboarding screen";
    EXPECT_EQ(monitorStarts, 1) << "the shortcut the first page names opens the panel from the start";
    // Calling an empty std::function throws, so the hook is checked before the test plays the part
    // of the last onboarding page.
    ASSERT_TRUE(delegate.hostView()->onOnboardingFinished);
    // Runs the shell's own end-of-onboarding step. The monitor was started at launch, so the count
    // has to stay at 1 while the screen moves on to the menu.
    delegate.hostView()->onOnboardingFinished();
    EXPECT_EQ(monitorStarts, 1) << "finishing onboarding does not start the monitor again";
    EXPECT_EQ(delegate.hostView()->screen(), GameView::Screen::menu);
    EXPECT_TRUE(delegate.hostView()->focused()) << "finishing onboarding leaves the panel open";
}

// A panel window that runs its after-shown tasks when the test says the strip is on screen and drawn.
class LaterShownWindow final : public PanelWindowing {
public:
    Rect frame() const override { return frame_; }
    void setFrame(const Rect& frame) override { frame_ = frame; }
    double backingScaleFactor() const override { return 1; }
    bool isVisible() const override { return visible; }
    void orderFront() override { visible = true; }
    void orderOut() override { visible = false; }
    void makeKeyAndOrderFront() override { visible = true; }
    workspace::WindowId windowId() const override { return 3; }
    void setShapeProvider(std::function<gfx::Path(Size)>) override {}
    DisplayLink& displayLink() override { return link; }
    bool performEditAction(EditAction) override { return false; }
    // Tasks are kept instead of run, which opens a gap between ordering the window to the front
    // and its being drawn. The test looks into that gap.
    void afterShown(std::function<void()> task) override { tasks.push_back(std::move(task)); }

    void shown() {
        // The list is emptied before the tasks run, so each runs once, and a task that adds
        // another does not disturb the loop.
        for (auto& task : std::exchange(tasks, {})) task();
    }

    Rect frame_;
    bool visible = false;
    ManualDisplayLink link;
    std::vector<std::function<void()>> tasks;
};

TEST_F(AppDelegateTest, TheDesktopsThemeAndTheStatusItemWaitForTheStripOnScreen) {
    settings_.setHasCompletedOnboarding(true);
    // Both passes use the same settings object, so Quiet Mode is set explicitly in each.
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "Quiet Mode" : "the strip shows");
        settings_.setQuietMode(quiet);
        // The item of the previous pass died with its delegate; without this the old pointer would
        // pass for a new status item.
        item_ = nullptr;
        int themeLoads = 0;
        LaterShownWindow* window = nullptr;
        auto p = platform();
        p.loadDesktopTheme = [&themeLoads] { ++themeLoads; };
        // Hands the window to the shell and keeps a plain pointer for the test, valid while the
        // delegate holds the window.
        p.makePanelWindow = [&window](PanelContent&, const Rect&) -> std::unique_ptr<PanelWindowing> {
            auto made = std::make_unique<LaterShownWindow>();
            window = made.get();
            return made;
        };
        AppDelegate delegate(settings_, p);
        delegate.applicationDidFinishLaunching();
        ASSERT_NE(window, nullptr);
        // In Quiet Mode the window is built but not brought to the front.
        EXPECT_EQ(window->isVisible(), !quiet);
        if (!quiet) {
            EXPECT_EQ(themeLoads, 0) << "the strip appears before the theme loads";
            EXPECT_EQ(item_, nullptr) << "and before the status item";
            // Plays the moment the strip is drawn. The theme and the status item have to follow
            // from this call, since nothing else happens before the checks below.
            window->shown();
        }
        // Without a strip on screen there is nothing to wait for: the status menu is themed from the start.
        EXPECT_EQ(themeLoads, 1);
        EXPECT_NE(item_, nullptr);
        // A repeated signal must not load the theme again.
        window->shown();
        EXPECT_EQ(themeLoads, 1) << "once";
        delegate.applicationWillTerminate();
    }
}

TEST_F(AppDelegateTest, WithoutAnyScreenNothingIsBuilt) {
    // The focus controller and the platform read this same list, so both see a desktop without
    // monitors.
    screens.clear();
    settings_.setHasCompletedOnboarding(true);
    AppDelegate delegate(settings_, platform());
    delegate.applicationDidFinishLaunching();
    EXPECT_FALSE(delegate.hasPanel());
    EXPECT_EQ(item_, nullptr) << "no status item without a screen";
    // Even the shortcut monitor stays off, because there is no panel it could open.
    EXPECT_EQ(monitorStarts, 0);
}

TEST_F(AppDelegateTest, OpenAndSettingsFromTheMenuOpenThePanel) {
    settings_.setHasCompletedOnboarding(true);
    AppDelegate delegate(settings_, platform());
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(delegate.hasPanel());
    // The focus controller has to drive the very view the delegate hosts; a second view would
    // leave the panel deaf to its commands.
    EXPECT_EQ(focus_.view(), delegate.hostView());
    EXPECT_FALSE(delegate.hostView()->focused()) << "a normal start leaves the panel closed";
    shown(2).onActivate();  // Open
    EXPECT_TRUE(delegate.hostView()->focused());
    // Open leads to the menu page and Settings, below, to its own page while the panel is already
    // open, so the second click changes the page without closing the panel.
    EXPECT_EQ(delegate.hostView()->screen(), GameView::Screen::menu);
    shown(3).onActivate();  // Settings
    EXPECT_EQ(delegate.hostView()->screen(), GameView::Screen::settings);
    EXPECT_TRUE(delegate.hostView()->focused());
}

TEST_F(AppDelegateTest, ThePanelHangsFromTheTopCentreOfTheChosenScreen) {
    // The external monitor is the primary one and comes first in the list, so neither of the two
    // can be the reason for choosing the built-in one.
    screens = {monitor("HDMI-1", {0, 0, 1920, 1080}, false, true), monitor("eDP-1", {1920, 0, 1440, 900}, true, false)};
    AppDelegate delegate(settings_, platform());
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(focus_.panelAnchor());
    // The built-in screen starts at x 1920 and is 1440 wide, so its middle is 1920 + 720 = 2640.
    EXPECT_EQ(focus_.panelAnchor()->x, 1920 + 720) << "the built-in screen by default";
    EXPECT_EQ(delegate.hostView()->notchWidth(), 200);
    EXPECT_EQ(delegate.hostView()->notchHeight(), 32);
    // Choosing the external screen re-places the panel through the settings-change hook.
    settings_.setDisplay(DisplayChoice::external);
    // The external screen is 1920 wide and starts at 0, which puts its middle at 960.
    EXPECT_EQ(focus_.panelAnchor()->x, 960);
    // So does a change of the monitors.
    screens.pop_back();
    // Chosen while the built-in monitor is missing from the list. Its replacement is added
    // afterwards without a settings change, so the anchor can reach it only through the screen
    // callback.
    settings_.setDisplay(DisplayChoice::builtIn);
    screens.push_back(monitor("eDP-1", {1920, 0, 1280, 800}, true, false));
    ASSERT_TRUE(screensChanged);
    screensChanged();
    // The replacement starts at the same x but is 1280 wide, so the middle moves to 1920 + 640 =
    // 2560.
    EXPECT_EQ(focus_.panelAnchor()->x, 1920 + 640);
}

TEST_F(AppDelegateTest, SecondaryClickOnTheStripOrTheOpenPanelOpensTheStatusMenu) {
    settings_.setHasCompletedOnboarding(true);
    AppDelegate delegate(settings_, platform());
    delegate.applicationDidFinishLaunching();
    MouseEvent click;
    click.type = MouseEvent::Type::down;
    click.button = 1;
    // Button 1 arrives through otherMouseDown and has to open the menu alone; button 0 below goes
    // through mouseDown.
    delegate.hostView()->otherMouseDown(click);
    EXPECT_EQ(item_->popUps, 1);
    EXPECT_FALSE(delegate.hostView()->focused()) << "the panel stays closed";
    click.button = 0;
    delegate.hostView()->mouseDown(click);
    EXPECT_TRUE(delegate.hostView()->focused()) << "a primary click still opens the panel";
    click.button = 1;
    delegate.hostView()->otherMouseDown(click);
    EXPECT_EQ(item_->popUps, 2) << "the open panel offers the same menu, for Quiet Mode without a tray";
    // The menu opens over the panel without closing it.
    EXPECT_TRUE(delegate.hostView()->focused());
}

TEST_F(AppDelegateTest, ComingSleepReleasesHeldKeysPausesTheRunningGameAndSaves) {
    settings_.setHasCompletedOnboarding(true);
    AppDelegate delegate(settings_, platform());
    delegate.applicationDidFinishLaunching();
    GameView& view = *delegate.hostView();
    view.showGame(ArcadeGame::runner);
    delegate.play();
    view.perform(GameControlAction::start);
    // Checked before the sleep, since a runner that had not started could not show that the sleep
    // paused it.
    ASSERT_EQ(testing::runnerOf(view).state, GameState::running);
    KeyEvent space;
    space.type = KeyEvent::Type::keyDown;
    space.keyCode = keys::space;
    view.keyDown(space);  // held through the sleep: its release never arrives
    ASSERT_TRUE(testing::runnerOf(view).jumpHeld);
    ASSERT_TRUE(willSleep);
    // Calls the handler the shell registered at launch, with the jump key still down.
    willSleep();
    EXPECT_FALSE(testing::runnerOf(view).jumpHeld) << "a key held into the sleep is let go";
    EXPECT_EQ(testing::runnerOf(view).state, GameState::paused);
    // Neither a drain nor finishPendingSaves comes before this check: the file has to be on the
    // disk by the time the sleep handler returns.
    EXPECT_TRUE(std::filesystem::exists(paths::applicationSupport() / "SavedGames" / "runner.json"));
}

TEST_F(AppDelegateTest, QuittingWhileAGameRunsPausesAndSavesIt) {
    settings_.setHasCompletedOnboarding(true);
    AppDelegate delegate(settings_, platform());
    delegate.applicationDidFinishLaunching();
    GameView& view = *delegate.hostView();
    view.showGame(ArcadeGame::runner);
    view.perform(GameControlAction::start);
    ASSERT_EQ(testing::runnerOf(view).state, GameState::running);
    delegate.applicationWillTerminate();
    // The host view is still readable after termination, which the reference taken earlier relies
    // on.
    EXPECT_EQ(testing::runnerOf(view).state, GameState::paused);
    auto saved = paths::applicationSupport() / "SavedGames" / "runner.json";
    ASSERT_TRUE(std::filesystem::exists(saved));
    std::ifstream in(saved);
    auto envelope = nlohmann::json::parse(in);
    // The file is a JSON envelope whose payload is base64 text around a second JSON document, so
    // it takes two parses to reach the state.
    auto payload = base64::decode(envelope.at("payload").get<std::string>());
    ASSERT_TRUE(payload);
    auto snapshot = nlohmann::json::parse(payload->begin(), payload->end());
    // Fixes the order of the two steps: saving before pausing would leave a running game in the
    // file.
    EXPECT_EQ(snapshot.at("state"), "paused") << "the saved runner is the paused one";
}

TEST_F(AppDelegateTest, MenuActionsDoNothingOnceTheDelegateIsGone) {
    std::function<void()> quit;
    {
        AppDelegate delegate(settings_, platform());
        delegate.applicationDidFinishLaunching();
        // Copies the callback out of the item, because the item is destroyed together with the
        // delegate at the end of the block.
        quit = item_->shown.back().onActivate;
    }
    // The call must neither touch the dead delegate nor reach the terminate callback, which
    // belongs to the fixture and would still count it.
    quit();
    EXPECT_EQ(terminations, 0);
}

TEST_F(AppDelegateTest, CloudSyncStartsWithTheFeaturesAndStopsBeforeTheLastSave) {
    test::LoopbackService server;
    // The service side knows the same token and key as the shell is given below, so the test can
    // look into the slots it receives.
    test::LoopbackSync sync(server, "tok", "key");
    CloudSyncService service(server.baseUrl(), queue_);
    settings_.setHasCompletedOnboarding(true);
    token = "tok";
    auto p = platform();
    p.cloudSyncService = &service;
    p.readCloudSyncKey = [] { return std::optional<std::string>("key"); };
    // The platform is passed as a copy here; the service is handed over as a pointer and has to
    // outlive the delegate, so it is declared first.
    AppDelegate delegate(settings_, p);
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(delegate.cloudSyncCoordinator());
    EXPECT_TRUE(delegate.cloudSyncCoordinator()->running());

    // The pass at start sends the slots the host view saved on the way up.
    ASSERT_TRUE(test::LoopbackService::waitFor([&] {
        queue_.drain();
        return sync.slot("runner").has_value() && !delegate.cloudSyncCoordinator()->passUnderWay();
    }));
    // Not everything the program stores is sent: the navigation slot stays on this machine.
    EXPECT_FALSE(sync.slot("navigation"));

    // Shut-down stops sync first: the final save schedules nothing.
    delegate.hostView()->showGame(ArcadeGame::runner);
    // Starts a game so that termination has something new to save, and a sync still active would
    // have a reason to run.
    delegate.hostView()->perform(GameControlAction::start);
    delegate.applicationWillTerminate();
    EXPECT_FALSE(delegate.cloudSyncCoordinator()->running());
    // Counted after termination, so requests sent up to that point do not disturb the comparison.
    const auto sent = sync.requests().size();
    // Moves the manual clock two minutes on, then drains, to give a pass scheduled during
    // shut-down the chance to show itself.
    clock_.advance(120);
    queue_.drain();
    EXPECT_EQ(sync.requests().size(), sent);
}

// Two machines with the same token and sync key on one loopback service, each with its own data folder and
// settings, driven through the whole shell.
class TwoMachinesTest : public AppDelegateTest {
protected:
    // One computer with its own folders, settings, sync service and shell. The queue and the clock
    // come from the fixture, so draining once moves both machines along.
    struct Machine {
        Machine(TwoMachinesTest& test, const std::string& url)
            : service(url, test.queue_), focus(desktop(&screens), &settings), test_(test) {
            settings.setHasCompletedOnboarding(true);
        }
        void launch() {
            auto p = test_.platform();
            // Replaces what the fixture's platform would share between the machines. The status
            // item is made here without setting the fixture's item_, which stays null in these
            // tests.
            p.focusController = &focus;
            p.makeStatusItem = [](const StatusItem::Options&) { return std::make_unique<RecordingStatusItem>(); };
            p.cloudSyncService = &service;
            p.readServiceToken = [] { return std::optional<std::string>("tok"); };
            p.readCloudSyncKey = [] { return std::optional<std::string>("key"); };
            // The save store takes its folder from the data home when the program starts.
            ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
            // The environment variable belongs to the whole process, so the delegate is built
            // right after it is set; launching the other machine points it elsewhere.
            delegate = std::make_unique<AppDelegate>(settings, p);
            delegate->applicationDidFinishLaunching();
            // Recorded from here on; pass() therefore compares with the number it finds instead of
            // expecting a fixed count.
            coordinator().onPassEnd = [this](CloudSyncCoordinator::PassOutcome outcome) { passes.push_back(outcome); };
        }
        CloudSyncCoordinator& coordinator() { return *delegate->cloudSyncCoordinator(); }
        GameView& view() { return *delegate->hostView(); }
        // Runs one pass now and waits for its end, with every save it made on the disk first.
        void pass() {
            delegate->finishPendingSaves();
            test_.queue_.drain();
            const std::size_t before = passes.size();
            coordinator().schedule(0);
            ASSERT_TRUE(test::LoopbackService::waitFor([&] {
                test_.queue_.drain();
                // One pass more than before must have ended, and none may still be running, so a
                // follow-up pass is waited for too.
                return passes.size() > before && !coordinator().passUnderWay();
            }));
            EXPECT_EQ(passes.back(), CloudSyncCoordinator::PassOutcome::complete);
            // Brings the games the pass delivered onto the disk, where slotPayload reads them.
            delegate->finishPendingSaves();
            test_.queue_.drain();
        }
        // Returns the decoded game as text, which tests compare as a whole. A missing file and a
        // payload that does not decode both give an empty string.
        std::string slotPayload(const std::string& slot) {
            auto file = data.path() / "Lumetto" / "SavedGames" / (slot + ".json");
            std::ifstream in(file);
            if (!in) return {};
            auto envelope = nlohmann::json::parse(in);
            auto payload = base64::decode(envelope.at("payload").get<std::string>());
            return payload ? std::string(payload->begin(), payload->end()) : std::string();
        }
        void press(keys::KeyCode keyCode) {
            KeyEvent key;
            key.type = KeyEvent::Type::keyDown;
            key.keyCode = keyCode;
            view().keyDown(key);
            // The key is released as well, so that it does not stay held into the next press.
            key.type = KeyEvent::Type::keyUp;
            view().keyUp(key);
        }

        // Declared in the order of use: the defaults need the config folder, the settings need the
        // defaults, and the focus controller needs the screens and the settings.
        TempDir data, config;
        Defaults defaults{config.path() / "defaults.json"};
        AppSettings settings{defaults};
        std::vector<ScreenInfo> screens{monitor("HDMI-1", {0, 0, 1920, 1080}, false, true)};
        CloudSyncService service;
        FocusController focus;
        std::unique_ptr<AppDelegate> delegate;
        std::vector<CloudSyncCoordinator::PassOutcome> passes;

    private:
        TwoMachinesTest& test_;
    };

    void TearDown() override {
        // Shells are shut down before the base class removes the shared queue they work with. A
        // machine that was not launched has no delegate and is skipped.
        for (Machine* machine : {&a, &b})
            if (machine->delegate) machine->delegate->applicationWillTerminate();
        AppDelegateTest::TearDown();
    }

    // The service comes before the machines, which take its address when they are built and talk
    // to it until they are gone.
    test::LoopbackService server;
    test::LoopbackSync sync{server, "tok", "key"};
    Machine a{*this, server.baseUrl()};
    Machine b{*this, server.baseUrl()};
};

std::string servicePayload(const test::LoopbackSync& sync, const std::string& slot) {
    auto held = sync.slot(slot);
    // A slot the service does not hold reads as an empty string, as it does in slotPayload, so the
    // two can be compared directly.
    return held ? held->payload : std::string();
}

// A second machine's first start writes all eleven fresh slots. None of them is played, so none may go over a
// played copy: the second machine takes the service's games, and the first keeps its own.
TEST_F(TwoMachinesTest, AFreshMachineTakesThePlayedGamesAndAGamePlayedThereReachesTheOther) {
    a.launch();
    a.pass();
    a.view().showGame(ArcadeGame::twenty48);
    a.delegate->play();
    // The untouched board is kept so that the check below can show the game was really played;
    // otherwise two equal fresh boards would prove nothing.
    const std::string fresh = a.slotPayload("twenty48");
    // One direction alone may leave the tiles where they are, so all four are tried.
    for (keys::KeyCode arrow : {keys::left, keys::up, keys::right, keys::down}) a.press(arrow);
    a.delegate->finishPendingSaves();
    const std::string played = a.slotPayload("twenty48");
    ASSERT_NE(played, fresh) << "the arrows moved the board";
    a.pass();
    ASSERT_EQ(servicePayload(sync, "twenty48"), played);

    // The fresh machine syncs first, when its unplayed slots could do harm. The extra pass on each
    // side then shows that the played game is not sent back and forth or replaced afterwards.
    b.launch();
    b.pass();
    a.pass();
    b.pass();
    EXPECT_EQ(a.slotPayload("twenty48"), played) << "the first machine's game survives";
    EXPECT_EQ(b.slotPayload("twenty48"), played) << "the fresh machine took it";
    EXPECT_EQ(servicePayload(sync, "twenty48"), played);

    // Both have started; a game played on the second machine now reaches the first.
    b.view().showGame(ArcadeGame::runner);
    b.delegate->play();
    b.view().perform(GameControlAction::start);
    // Starting and pausing is enough to make the runner a played game and leaves it in a state
    // that can be recognised on the other side.
    b.view().perform(GameControlAction::pause);
    b.delegate->finishPendingSaves();
    const std::string runner = b.slotPayload("runner");
    // The slots have to differ first, or their being equal after the two passes would say nothing.
    ASSERT_NE(runner, a.slotPayload("runner"));
    // The order matters: the second machine sends its game, then the first one fetches it.
    b.pass();
    a.pass();
    EXPECT_EQ(a.slotPayload("runner"), runner);
    // The game has to arrive in the open view as well as in the file.
    EXPECT_EQ(testing::runnerOf(a.view()).state, GameState::paused);
    EXPECT_EQ(a.slotPayload("twenty48"), played) << "and the first machine's own game stays";
}

// The program ends right after termination: a live feed thread still inside the TLS library then meets the
// library's exit clean-up and the program dies with a crash instead of ending. Termination lets the feed's thread
// end before it returns.
TEST_F(AppDelegateTest, TerminationEndsTheLiveFeedsThread) {
    auto threadCount = [] {
        std::size_t count = 0;
        // On Linux this folder holds one entry for each thread of the process, so the entries are
        // counted and their names ignored.
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
        return count;
    };
    // Nothing listens there: no thread of a server comes or goes meanwhile.
    const std::string nowhere = "http://127.0.0.1:1";
    LeaderboardService service(nowhere, defaults_, [] { return std::optional<std::string>(); }, queue_);
    settings_.setHasCompletedOnboarding(true);
    token = "tok";
    auto p = platform();
    p.leaderboardService = &service;
    p.makeLiveClient = [&](std::function<void(const LeaderboardLiveEvent&)> onEvent) {
        return std::make_unique<LeaderboardLiveClient>(nowhere, std::move(onEvent), queue_);
    };
    // Taken after the service is built and before the delegate, so the difference covers what the
    // launch itself starts.
    const std::size_t before = threadCount();
    AppDelegate delegate(settings_, p);
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(delegate.liveClient());
    queue_.drain();
    EXPECT_GE(threadCount(), before + 2) << "the save writer's thread and the feed's";
    delegate.applicationWillTerminate();
    // An exact number, read straight after termination without waiting: a feed thread that was
    // merely told to stop could still be counted here.
    EXPECT_EQ(threadCount(), before + 1) << "of the threads the launch started only the save writer's is left";
    EXPECT_FALSE(delegate.liveClient());
}

TEST_F(AppDelegateTest, StartUpCountsALaunchInTheSettingsDefaultsAndTheHostViewFeedsTheStatistics) {
    settings_.setHasCompletedOnboarding(true);
    {
        // A complete earlier run on the same defaults supplies the first launch, so the count of 2
        // shows that the number is carried over and not started anew.
        AppDelegate earlier(settings_, platform());
        earlier.applicationDidFinishLaunching();
        earlier.applicationWillTerminate();
    }
    AppDelegate delegate(settings_, platform());
    delegate.applicationDidFinishLaunching();
    ASSERT_NE(delegate.usageStatistics(), nullptr);
    EXPECT_EQ(delegate.usageStatistics()->snapshot().appLaunchCount, 2);
    GameView& view = *delegate.hostView();
    // The panel is opened and a game started, as a player would, before the frames that are to be
    // recorded.
    view.setFocused(true);
    view.showGame(ArcadeGame::snake);
    view.perform(GameControlAction::start);
    for (int frame = 0; frame < 3; ++frame) {
        // Frames are driven by the manual clock at sixty a second, so the view receives times that
        // move forward without real waiting.
        clock_.advance(1.0 / 60);
        view.tick(clock_.monotonicNow());
    }
    // Reads the stored bytes instead of asking the delegate, which shows that the record was
    // written and not just held in memory.
    auto stored = defaults_.dataValue(UsageStatisticsStore::defaultsKey);
    ASSERT_TRUE(stored);
    auto record = UsageStatisticsSnapshot::decode(std::string(stored->begin(), stored->end()));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->appLaunchCount, 2);
    EXPECT_EQ(record->games.at("snake").visitCount, 1) << "the run recorder's visit reached the store";
}

TEST_F(AppDelegateTest, CheckForUpdatesMidGameWithAParkedInstallChecksAgainAndQuittingInstalls) {
    test::UpdaterFixture updates;
    test::TestRelease release;
    // Puts a signed release on the test server, so the real updater can find, download and park
    // it.
    test::routeRelease(updates.server, updates.key, release);
    AppUpdater* updater = nullptr;
    auto p = platform();
    p.makeUpdater = [&](std::function<bool()> isGameActive) -> std::unique_ptr<AppUpdating> {
        auto made = std::make_unique<AppUpdater>(std::move(isGameActive), updates.configuration(), updates.queue);
        updater = made.get();
        return made;
    };
    settings_.setHasCompletedOnboarding(true);
    AppDelegate delegate(settings_, std::move(p));
    delegate.applicationDidFinishLaunching();
    ASSERT_NE(updater, nullptr);

    shown(AppDelegate::updateEntryIndex).onActivate();
    // Waits on the updater's own queue until the download is ready, because the rest of the test
    // needs a parked install.
    ASSERT_TRUE(updates.drainUntil([&] { return updater->state().kind == UpdateState::Kind::readyToInstall; }));
    EXPECT_EQ(shown(AppDelegate::updateEntryIndex).title, "Restart Update");

    GameView& view = *delegate.hostView();
    view.setFocused(true);
    view.showGame(ArcadeGame::runner);
    view.perform(GameControlAction::start);
    // One frame has to pass for the view to report the running game to the updater.
    clock_.advance(1.0 / 60);
    view.tick(clock_.monotonicNow());
    // The flag turned true, so the install now waits for the game to end.
    EXPECT_EQ(updater->state(), UpdateState::readyToInstall("0.2.0", true)) << "the frame follows the game";

    shown(AppDelegate::updateEntryIndex).onActivate();
    EXPECT_EQ(updates.terminations, 0) << "no relaunch in the middle of a game";
    EXPECT_EQ(terminations, 0);
    // A second request for the feed shows that the click started a new check and did not restart
    // the program.
    ASSERT_TRUE(updates.drainUntil([&] { return updates.server.requestsTo("GET", test::updateFeedPath).size() == 2; }));
    // The check shows on the settings page, where the paused game no longer holds the install back: its
    // Restart button is the user's to press.
    ASSERT_TRUE(updates.drainUntil([&] { return updater->state() == UpdateState::readyToInstall("0.2.0", false); }));
    EXPECT_EQ(view.screen(), GameView::Screen::settings);
    // The parked update is still waiting: the program on the disk is the old one even after the
    // second check.
    EXPECT_EQ(updates.installed(), test::oldProgram);

    delegate.applicationWillTerminate();
    EXPECT_EQ(updates.installed(), release.payload) << "the parked update installs at quit";
    // Installing at quit replaces the program without starting it again, since the user asked to
    // leave.
    EXPECT_TRUE(updates.relaunches.empty());
}

}  // namespace
}  // namespace lumetto
