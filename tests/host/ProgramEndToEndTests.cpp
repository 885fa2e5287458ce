// The built program, started as users start it, seen only from outside: its tray item, its menu, its exit.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "persistence/KeychainStore.h"
#include "support/ChildProcess.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/FileSizeLimit.h"
#include "support/Keyring.h"
#include "support/TempDir.h"
#include "support/XTest.h"

// Last: its macros would clash with the test framework's names.
#include <X11/Xlib.h>

namespace lumetto {
namespace {

using testing::ChildProcess;
using testing::FakeStatusNotifierWatcher;

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(keyring_.isRunning()) << keyring_.error();
        // Held for the whole test: a bare X server resets when its last client leaves, and refuses new clients
        // meanwhile. A reset left over from the previous test may still be running.
        testing::pumpUntil(5, [&] { return (display_ = XOpenDisplay(nullptr)) != nullptr; });
        ASSERT_NE(display_, nullptr);
        std::filesystem::permissions(home_.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        for (auto folder : {"config", "data", "cache", "runtime"})
            std::filesystem::create_directories(home_.path() / folder);
        std::filesystem::permissions(home_.path() / "runtime", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
    }

    std::unique_ptr<ChildProcess> start() {
        std::map<std::string, std::string> environment{
            {"HOME", home_.path().string()},
            {"XDG_CONFIG_HOME", (home_.path() / "config").string()},
            {"XDG_DATA_HOME", (home_.path() / "data").string()},
            {"XDG_CACHE_HOME", (home_.path() / "cache").string()},
            {"XDG_RUNTIME_DIR", (home_.path() / "runtime").string()},
            {"NO_AT_BRIDGE", "1"},
        };
        return std::make_unique<ChildProcess>(std::string(LUMETTO_BINARY_DIR) + "/lumetto", std::vector<std::string>{},
                                              environment);
    }

    // Onboarding done: the program starts closed.
    void becomeReturningUser() {
        std::filesystem::create_directories(home_.path() / "config" / "lumetto");
        std::ofstream(home_.path() / "config" / "lumetto" / "defaults.json") << R"({"hasCompletedOnboarding": true})";
    }

    nlohmann::json storedDefaults() const {
        std::ifstream in(home_.path() / "config" / "lumetto" / "defaults.json");
        if (!in) return nlohmann::json::object();
        return nlohmann::json::parse(in, nullptr, false);
    }

    FakeStatusNotifierWatcher::MenuEntry entry(const FakeStatusNotifierWatcher::Item& item, const std::string& label) {
        auto found = FakeStatusNotifierWatcher::entryLabelled(watcher_.menu(item), label);
        EXPECT_TRUE(found) << "no menu entry " << label;
        return found.value_or(FakeStatusNotifierWatcher::MenuEntry{});
    }

    void TearDown() override {
        if (display_) XCloseDisplay(display_);
    }

    int screenWidth() const { return DisplayWidth(display_, DefaultScreen(display_)); }

    // The height of the program's panel window while it is shown (the tray's own small windows aside).
    std::optional<int> panelHeight() const {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        std::optional<int> height;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return height;
        for (unsigned i = 0; i < count; ++i) {
            char* name = nullptr;
            XWindowAttributes attributes;
            if (XFetchName(display_, children[i], &name) && name && std::string(name) == "Lumetto" &&
                XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable &&
                attributes.width > 100)
                height = attributes.height;
            if (name) XFree(name);
        }
        if (children) XFree(children);
        return height;
    }

    // Whether a library whose file name starts with `prefix` ("librsvg-2.so") is mapped into the process.
    static bool maps(pid_t pid, const std::string& prefix) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
        for (std::string line; std::getline(in, line);) {
            const auto slash = line.rfind('/');
            if (slash != std::string::npos && line.compare(slash + 1, prefix.size(), prefix) == 0) return true;
        }
        return false;
    }

    Display* display_ = nullptr;
    // A bus and keyring of the test's own: the program's keychain lookup must not reach the user's.
    testing::PrivateKeyring keyring_;
    TempDir home_;
    FakeStatusNotifierWatcher watcher_;
};

TEST_F(ProgramTest, QuitFromTheTrayMenuEndsCleanlyAndQuietModeSurvivesARestart) {
    auto program = start();
    auto item = watcher_.waitForItem(20);
    ASSERT_TRUE(item) << "the program registered no tray item";

    auto menu = watcher_.menu(*item);
    ASSERT_EQ(menu.size(), 10u);
    EXPECT_EQ(menu[0].label.rfind("Lumetto v", 0), 0u);
    EXPECT_FALSE(menu[0].enabled);
    EXPECT_EQ(menu[2].label, "Open");
    EXPECT_EQ(menu[3].label, "Settings");
    EXPECT_EQ(menu[5].label, "Check for Updates…");
    EXPECT_EQ(menu[6].label, "Quiet Mode");
    EXPECT_EQ(menu[6].toggleState, 0);
    EXPECT_FALSE(menu[7].visible) << "no save error yet";
    EXPECT_EQ(menu[9].label, "Quit");
    EXPECT_EQ(watcher_.itemProperty(*item, "IconName"), "lumetto-joystick-fill");

    watcher_.click(*item, menu[6].id);
    EXPECT_TRUE(testing::pumpUntil(10, [&] { return entry(*item, "Quiet Mode").toggleState == 1; }));

    watcher_.click(*item, entry(*item, "Quit").id);
    EXPECT_EQ(program->waitForExit(20), 0);
    EXPECT_EQ(storedDefaults().value("quietMode", false), true);
    EXPECT_EQ(storedDefaults().value("hasCompletedOnboarding", false), false) << "a first run without a token";
    // The shut-down sequence saved every game and the screen.
    auto saves = home_.path() / "data" / "Lumetto" / "SavedGames";
    EXPECT_TRUE(std::filesystem::exists(saves / "navigation.json"));
    EXPECT_TRUE(std::filesystem::exists(saves / "runner.json"));

    auto again = start();
    auto second = watcher_.waitForItem(20, item);
    ASSERT_TRUE(second);
    EXPECT_EQ(entry(*second, "Quiet Mode").toggleState, 1) << "the stored setting is read back";
    again->signal(SIGTERM);
    EXPECT_EQ(again->waitForExit(20), 0);
}

TEST_F(ProgramTest, NormalStartAfterOnboardingRunsAndTerminatesCleanly) {
    becomeReturningUser();
    auto program = start();
    auto item = watcher_.waitForItem(20);
    ASSERT_TRUE(item);
    EXPECT_EQ(watcher_.menu(*item).size(), 10u);
    program->signal(SIGTERM);
    EXPECT_EQ(program->waitForExit(20), 0);
    EXPECT_EQ(storedDefaults().value("hasCompletedOnboarding", false), true);
    EXPECT_TRUE(std::filesystem::exists(home_.path() / "data" / "Lumetto" / "SavedGames" / "navigation.json"))
        << "a termination signal runs the same shut-down as Quit";
}

TEST_F(ProgramTest, QuietModeHidesTheClosedStripAndOpenGrowsThePanel) {
    becomeReturningUser();
    auto program = start();
    auto item = watcher_.waitForItem(20);
    ASSERT_TRUE(item);
    ASSERT_TRUE(testing::pumpUntil(10, [&] { return panelHeight() == 32; })) << "the closed strip is shown";
    watcher_.click(*item, entry(*item, "Quiet Mode").id);
    EXPECT_TRUE(testing::pumpUntil(10, [&] { return !panelHeight(); })) << "quiet mode takes the strip away";
    watcher_.click(*item, entry(*item, "Quiet Mode").id);
    EXPECT_TRUE(testing::pumpUntil(10, [&] { return panelHeight() == 32; })) << "and gives it back";
    watcher_.click(*item, entry(*item, "Open").id);
    EXPECT_TRUE(testing::pumpUntil(10, [&] { return panelHeight().value_or(0) > 100; })) << "the panel opens";
    program->signal(SIGTERM);
    EXPECT_EQ(program->waitForExit(20), 0);
}

// A check started from the tray shows where the user looks: the panel opens, on the settings page's update row
// (a build without the signing key fills it with the failure at once).
TEST_F(ProgramTest, CheckForUpdatesFromTheTrayOpensThePanel) {
    becomeReturningUser();
    auto program = start();
    auto item = watcher_.waitForItem(20);
    ASSERT_TRUE(item);
    ASSERT_TRUE(testing::pumpUntil(10, [&] { return panelHeight() == 32; })) << "the closed strip is shown";
    watcher_.click(*item, entry(*item, "Check for Updates…").id);
    EXPECT_TRUE(testing::pumpUntil(10, [&] { return panelHeight().value_or(0) > 100; })) << "the panel opens";
    EXPECT_TRUE(testing::pumpUntil(20, [&] {
        auto check = FakeStatusNotifierWatcher::entryLabelled(watcher_.menu(*item), "Check for Updates…");
        return check && check->enabled;
    })) << "the check never ended";
    program->signal(SIGTERM);
    EXPECT_EQ(program->waitForExit(20), 0);
}

// A closed program keeps what only an open panel or a sound needs out of memory.
TEST_F(ProgramTest, ClosedAtRestTheProgramHoldsNoLibraryOnlyASoundOrARequestNeeds) {
    becomeReturningUser();
    auto program = start();
    auto item = watcher_.waitForItem(20);
    ASSERT_TRUE(item);
    ASSERT_TRUE(testing::pumpUntil(10, [&] { return panelHeight() == 32; })) << "the closed strip is shown";
    testing::pumpUntil(1, [] { return false; });
    EXPECT_FALSE(maps(program->pid(), "libSDL2")) << "the sound device's library waits for the first sound";
    EXPECT_FALSE(maps(program->pid(), "libcurl")) << "the HTTP library waits for the first request";
    program->signal(SIGTERM);
    EXPECT_EQ(program->waitForExit(20), 0);
}

TEST_F(ProgramTest, ASignedInProgramFromBeforeOnboardingStagesStartsNormally) {
    auto& keychain = KeychainStore::shared();
    ASSERT_TRUE(keychain.write("device-token-1", keychain.deviceTokenAccount));
    auto program = start();
    ASSERT_TRUE(watcher_.waitForItem(20));
    program->signal(SIGTERM);
    EXPECT_EQ(program->waitForExit(20), 0);
    EXPECT_EQ(storedDefaults().value("hasCompletedOnboarding", false), true);
}

// Where no tray shows the item, the menu opens from a secondary click on the closed strip and works from the
// keyboard.
TEST_F(ProgramTest, SecondaryClickOnTheClosedStripOpensTheStatusMenu) {
    becomeReturningUser();
    int width = screenWidth();
    testing::XTestInput input;
    ASSERT_TRUE(input.isAvailable());
    auto program = start();
    // The strip hangs at the top centre of the screen once the program is up.
    ASSERT_TRUE(watcher_.waitForItem(20));
    auto settle = [] { testing::pumpUntil(0.3, [] { return false; }); };
    input.movePointer(width / 2, 10);
    settle();
    input.click(3);
    settle();
    // Up from nothing selects the last entry, Quit; Return chooses it.
    input.tap(keys::up);
    settle();
    input.tap(keys::returnKey);
    EXPECT_EQ(program->waitForExit(20), 0) << "Quit chosen from the pop-up menu ends the program";
}

// The main menu's Quit answers Ctrl+Q in the open panel (a click on the closed strip opens it).
TEST_F(ProgramTest, CtrlQInTheOpenPanelQuits) {
    int width = screenWidth();
    testing::XTestInput input;
    ASSERT_TRUE(input.isAvailable());
    auto program = start();
    ASSERT_TRUE(watcher_.waitForItem(20));
    input.movePointer(width / 2, 10);
    input.click();
    testing::pumpUntil(1.0, [] { return false; });
    input.tap(keys::q, keys::controlFlag);
    EXPECT_EQ(program->waitForExit(20), 0);
}

// One copy per session: a second start opens the running copy's panel and ends with status 0.
TEST_F(ProgramTest, ASecondStartOpensTheRunningCopysPanelAndEnds) {
    becomeReturningUser();
    // Away from the strip: earlier tests leave the pointer on it, where the keyboard may follow the pointer.
    testing::XTestInput input;
    ASSERT_TRUE(input.isAvailable());
    input.movePointer(screenWidth() / 2, 600);
    auto first = start();
    ASSERT_TRUE(watcher_.waitForItem(20));
    ASSERT_TRUE(testing::pumpUntil(10, [&] { return panelHeight() == 32; })) << "the closed strip is shown";
    auto second = start();
    EXPECT_TRUE(testing::pumpUntil(10, [&] { return panelHeight().value_or(0) > 100; }))
        << "the running copy opened its panel";

    EXPECT_EQ(second->waitForExit(20), 0) << "the second start ends with status 0";
    EXPECT_TRUE(first->running());
    // After the first copy has ended, a start runs again.
    first->signal(SIGTERM);
    EXPECT_EQ(first->waitForExit(20), 0);
    auto third = start();
    EXPECT_TRUE(testing::pumpUntil(15, [&] { return panelHeight() == 32; })) << "a later start runs";
    EXPECT_TRUE(third->running());
    third->signal(SIGTERM);
    EXPECT_EQ(third->waitForExit(20), 0);
}

// A slot file that is a link to /dev/zero is set aside by its name: the program neither fills the disk nor hangs
// in its shut-down, and the game is saved in its place.
TEST_F(ProgramTest, ASlotLinkedToDevZeroIsSetAsideAndTheGameIsSaved) {
    becomeReturningUser();
    const auto saves = home_.path() / "data" / "Lumetto" / "SavedGames";
    std::filesystem::create_directories(saves);
    ASSERT_TRUE(std::filesystem::is_character_file("/dev/zero"));
    std::filesystem::create_symlink("/dev/zero", saves / "snake.json");
    std::unique_ptr<ChildProcess> program;
    {
        // Far above any save: a copy without bound fails at the limit instead of filling the disk.
        FileSizeLimit limit(256 << 20);
        program = start();
    }
    ASSERT_TRUE(watcher_.waitForItem(20));
    // The start-up pass is the first save of the slot; the item can register before it runs.
    EXPECT_TRUE(testing::pumpUntil(20, [&] {
        std::error_code ignored;
        return std::filesystem::is_regular_file(std::filesystem::symlink_status(saves / "snake.json", ignored));
    }));
    program->signal(SIGTERM);
    EXPECT_EQ(program->waitForExit(20), 0);

    ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(saves / "snake.json")));
    std::ifstream in(saves / "snake.json");
    const auto envelope = nlohmann::json::parse(in, nullptr, false);
    EXPECT_EQ(envelope.value("version", 0), 1);
    EXPECT_TRUE(envelope.contains("payload"));
    std::vector<std::filesystem::path> aside;
    std::uintmax_t written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(saves)) {
        if (entry.path().filename().string().starts_with("snake.unreadable-")) aside.push_back(entry.path());
        if (entry.is_regular_file() && !entry.is_symlink()) written += entry.file_size();
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(std::filesystem::read_symlink(aside[0]), "/dev/zero");
    EXPECT_LT(written, 1u << 20) << "the saves are a few small files";
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/zero")) << "nothing is written through the link";
}

TEST_F(ProgramTest, InterruptEndsCleanlyLikeQuit) {
    auto program = start();
    ASSERT_TRUE(watcher_.waitForItem(20));
    program->signal(SIGINT);
    EXPECT_EQ(program->waitForExit(20), 0);
}

}  // namespace
}  // namespace lumetto
