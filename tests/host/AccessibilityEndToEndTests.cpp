// The built program as a screen reader meets it: the real AT-SPI bus and registry run in the test's D-Bus
// session, the program starts on the virtual display with the toolkit's bridge on, and a libatspi client reads
// its window's tree and hears its events while keys typed through XTest move around.
#include <gtest/gtest.h>

#include "platform/keys/KeyCodes.h"
#include "support/AtSpiClient.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/XTest.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace lumetto {
namespace {

using namespace std::chrono_literals;
using testing::AtSpiElement;
using testing::AtSpiSession;
using testing::ChildProcess;
using Elements = std::vector<AtSpiElement>;

// The order matters, because tests compare these lists with the tree's order. It also gives the
// grid: with three tiles to a row, Down from Snake at index 1 lands on Blocks at index 4.
const std::vector<std::string> arcadeTitles{"Runner", "Snake", "Pong", "Breakout", "Blocks", "Shooter"};
const std::vector<std::string> puzzleTitles{"2048", "Solitaire", "Word Scramble"};
// Serves to tell tiles from other push buttons, so a title missing here would make tileNames skip
// that tile.
const std::vector<std::string> allTitles{"Runner", "Snake",     "Pong",          "Breakout", "Blocks", "Shooter",
                                         "2048",   "Solitaire", "Word Scramble", "Miner",    "Farm"};

// Returns the first element with exactly this name, or null. The pointer refers into the given
// vector, so it is valid only until that vector is reassigned or destroyed; a temporary lasts to
// the end of the full expression.
const AtSpiElement* find(const Elements& elements, const std::string& name) {
    auto it = std::find_if(elements.begin(), elements.end(), [&](const AtSpiElement& e) { return e.name == name; });
    return it == elements.end() ? nullptr : &*it;
}

// Returns the first focused element, or null, with the same lifetime rule as find. It does not
// notice a second focused element; a test that cares has to count them.
const AtSpiElement* focused(const Elements& elements) {
    auto it = std::find_if(elements.begin(), elements.end(), [](const AtSpiElement& e) { return e.has("focused"); });
    return it == elements.end() ? nullptr : &*it;
}

// The game tiles in the order the tree lists them.
std::vector<std::string> tileNames(const Elements& elements) {
    std::vector<std::string> names;
    // Both role and title must match, which leaves out buttons such as Settings and Open Lumetto.
    for (const auto& e : elements)
        if (e.role == "push button" && std::find(allTitles.begin(), allTitles.end(), e.name) != allTitles.end())
            names.push_back(e.name);
    return names;
}

// Shares one accessibility session across the suite, while each test gets its own home folder,
// input device and program. Tests call startProgram first, then usually openMenu, and after that
// alternate between sending input and waiting for the tree to show its effect.
class AccessibilityEndToEndTest : public ::testing::Test {
protected:
    // A failed start leaves session_ null and its reason in sessionFailure_, which SetUp then
    // reports for each test.
    static void SetUpTestSuite() { session_ = AtSpiSession::start(sessionFailure_); }
    static void TearDownTestSuite() {
        AtSpiSession::stop();
        session_ = nullptr;
    }

    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so the tests can use session_ without
        // checking it. TearDown still runs, with program_ unset.
        if (!session_) GTEST_FAIL() << sessionFailure_;
        if (!input_.isAvailable()) GTEST_FAIL() << "the X server has no XTest extension";
        // These are the folders that startProgram hands to the program through its environment.
        for (auto folder : {"config/lumetto", "data", "cache", "runtime"})
            std::filesystem::create_directories(home_.path() / folder);
        // The XDG runtime directory must be accessible to its owner alone; replace drops whatever
        // other permission bits the folder was created with.
        std::filesystem::permissions(home_.path() / "runtime", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        // Marks onboarding as done, so that the program starts with the closed strip. The
        // temporary stream closes at the end of this statement, before the program can read the
        // file.
        std::ofstream(home_.path() / "config" / "lumetto" / "defaults.json") << R"({"hasCompletedOnboarding": true})";
        // The session outlives each test, so events left by the previous one are dropped here.
        session_->takeEvents();
    }

    void TearDown() override {
        // Asks a running program to end and gives it up to five seconds. The check covers tests
        // that never started it and programs that have already exited.
        if (program_ && program_->running()) {
            program_->signal(SIGTERM);
            program_->waitForExit(5);
        }
        program_.reset();
    }

    // Starts the program with the bridge on (the test run turns it off for everything else) and waits for the
    // closed strip's button to reach the registry.
    ::testing::AssertionResult startProgram() {
        // All the home and XDG paths lie inside home_, so settings saved by one test cannot reach
        // the next. The X11 backend is needed because XTest delivers its keys through the X
        // server.
        program_ = std::make_unique<ChildProcess>(
            std::string(LUMETTO_BINARY_DIR) + "/lumetto", std::vector<std::string>{},
            std::map<std::string, std::string>{
                {"HOME", home_.path().string()},
                {"XDG_CONFIG_HOME", (home_.path() / "config").string()},
                {"XDG_DATA_HOME", (home_.path() / "data").string()},
                {"XDG_CACHE_HOME", (home_.path() / "cache").string()},
                {"XDG_RUNTIME_DIR", (home_.path() / "runtime").string()},
                {"NO_AT_BRIDGE", ""},
                {"GDK_BACKEND", "x11"},
            });
        // Start-up gets 20 seconds instead of the usual five. The wait can end without the button,
        // so the result is searched again and the last tree goes into the message.
        auto seen = children([](const Elements& e) { return find(e, "Open Lumetto") != nullptr; }, 20s);
        if (!find(seen, "Open Lumetto"))
            return ::testing::AssertionFailure() << "no \"Open Lumetto\" in the panel window; its children:\n"
                                                 << testing::describe(seen);
        return ::testing::AssertionSuccess();
    }

    // Every read of the tree goes through here. A timeout does not fail the test: the elements
    // returned may not satisfy accept, so callers must check them again.
    Elements children(const std::function<bool(const Elements&)>& accept, std::chrono::milliseconds timeout = 5s) {
        return session_->waitForChildren(program_->pid(), "Lumetto", accept, timeout);
    }

    // The capture by reference is fine because the wait finishes before name goes out of scope.
    Elements childrenWith(const std::string& name, std::chrono::milliseconds timeout = 5s) {
        return children([&](const Elements& e) { return find(e, name) != nullptr; }, timeout);
    }

    // Moves nothing itself; it waits until the named element has the focus. Calling it after a tap
    // keeps the next key from being sent while the focus is still on its way.
    Elements focusOn(const std::string& name) {
        return children([&](const Elements& e) { return focused(e) && focused(e)->name == name; });
    }

    // Two quick taps of the left Alt key open the panel on the menu. The strip is read before start-up has
    // made the shortcut live, so the taps are repeated until the panel opens.
    ::testing::AssertionResult openMenu() {
        // The panel alone is not enough: keys sent before something has the focus would have no
        // known starting point.
        auto open = [](const Elements& e) { return find(e, "Lumetto games") && focused(e); };
        Elements seen;
        // The empty first snapshot makes the first attempt run. Five attempts, each with 180 ms of
        // tapping and up to three seconds of waiting, take about 16 seconds at most.
        for (int attempt = 0; attempt < 5 && !open(seen); ++attempt) {
            for (int tap = 0; tap < 2; ++tap) {
                // The second press follows 90 ms after the first, 30 ms held and 60 ms released,
                // so that the two count as one double tap.
                input_.key(keys::option, true);
                std::this_thread::sleep_for(30ms);
                input_.key(keys::option, false);
                std::this_thread::sleep_for(60ms);
            }
            seen = children(open, 3s);
        }
        if (!find(seen, "Lumetto games") || !focused(seen))
            return ::testing::AssertionFailure() << "the menu did not open with a focused element; the tree:\n"
                                                 << testing::describe(seen);
        return ::testing::AssertionSuccess();
    }

    // Returns right after the release without waiting for any effect, so the caller has to wait
    // for the result before it relies on it.
    void tap(keys::KeyCode key) {
        input_.key(key, true);
        std::this_thread::sleep_for(15ms);
        input_.key(key, false);
    }

    // The settings page once the screen change is over: its rows arrive as the panel grows, and the menu's
    // tiles leave once faded out.
    Elements settingsPage() {
        // Requiring both rows and no tiles rules out the moment when the menu and the settings
        // page are in the tree together.
        return children([](const Elements& e) {
            return find(e, "Quit Lumetto") && find(e, "Interface sounds") && tileNames(e).empty();
        });
    }

    // Runs an action through the accessibility interface, the way a screen reader would, with no
    // key involved.
    bool doAction(const std::string& name, const std::string& action) {
        return session_->doAction(program_->pid(), "Lumetto", name, action);
    }

    static inline AtSpiSession* session_ = nullptr;
    static inline std::string sessionFailure_;
    // GoogleTest builds a new fixture object for each test, so this folder starts empty every
    // time. It is declared before program_ and therefore outlives it on destruction.
    TempDir home_;
    testing::XTestInput input_;
    std::unique_ptr<ChildProcess> program_;
};

TEST_F(AccessibilityEndToEndTest, ClosedStripIsOneButtonWhosePressOpensThePanel) {
    ASSERT_TRUE(startProgram());
    const Elements closed = childrenWith("Open Lumetto");
    // The size is asserted before closed[0] is used, and it also proves that the strip exposes
    // nothing besides the button.
    ASSERT_EQ(closed.size(), 1u) << testing::describe(closed);
    EXPECT_EQ(closed[0].role, "push button");
    EXPECT_EQ(closed[0].actions, std::vector<std::string>{"press"});
    EXPECT_TRUE(closed[0].has("showing") && closed[0].has("enabled"));

    ASSERT_TRUE(doAction("Open Lumetto", "press"));
    // The tiles join the tree once the opened menu has been drawn, a moment after the panel itself.
    const Elements open = children([](const Elements& e) { return find(e, "Lumetto games") && !tileNames(e).empty(); });
    ASSERT_NE(find(open, "Lumetto games"), nullptr) << testing::describe(open);
    EXPECT_EQ(find(open, "Lumetto games")->role, "panel");
    // The strip's button must leave the tree, or a screen reader would still offer to open a panel
    // that is already open.
    EXPECT_EQ(find(open, "Open Lumetto"), nullptr) << testing::describe(open);
    EXPECT_EQ(tileNames(open), arcadeTitles) << testing::describe(open);
}

TEST_F(AccessibilityEndToEndTest, OpenMenuListsTheTabsTilesAndArrowKeysMoveTheFocusWithFocusEvents) {
    ASSERT_TRUE(startProgram());
    // Listening starts before the menu opens; the events from opening are discarded later, just
    // before the first arrow key.
    session_->listen({"object:state-changed:focused"});
    ASSERT_TRUE(openMenu());
    Elements menu = focusOn("Runner");
    EXPECT_EQ(tileNames(menu), arcadeTitles) << testing::describe(menu);
    ASSERT_NE(focused(menu), nullptr) << testing::describe(menu);
    EXPECT_EQ(focused(menu)->name, "Runner");
    EXPECT_TRUE(focused(menu)->has("selected"));
    // focused() stops at the first match, so the count is what proves that no second element
    // claims the focus.
    EXPECT_EQ(std::count_if(menu.begin(), menu.end(), [](const AtSpiElement& e) { return e.has("focused"); }), 1)
        << testing::describe(menu);

    // Clears the events from opening the menu, so that a focus event for Snake can only stem from
    // the Right key.
    session_->takeEvents();
    tap(keys::right);
    // In AT-SPI state events detail1 is 1 when the state is gained and 0 when it is lost, so
    // Runner losing the focus does not match.
    auto gained = session_->waitForEvent(
        [](const testing::AtSpiEvent& e) { return e.detail1 == 1 && e.source.name == "Snake"; }, 3s);
    EXPECT_TRUE(gained) << "no focus event for Snake after Right";
    menu = focusOn("Snake");
    ASSERT_NE(focused(menu), nullptr) << testing::describe(menu);
    EXPECT_EQ(focused(menu)->name, "Snake");
    EXPECT_FALSE(find(menu, "Runner")->has("focused"));

    // Down moves one row of three, from Snake to Blocks. Older events need no clearing, because
    // none of them names Blocks.
    tap(keys::down);
    gained = session_->waitForEvent(
        [](const testing::AtSpiEvent& e) { return e.detail1 == 1 && e.source.name == "Blocks"; }, 3s);
    EXPECT_TRUE(gained) << "no focus event for Blocks after Down";
    EXPECT_NE(focused(focusOn("Blocks")), nullptr);
}

TEST_F(AccessibilityEndToEndTest, CategorySwitchIncrementAndDecrementMoveTheTab) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(openMenu());
    Elements menu = childrenWith("Game category");
    // Points into menu, so it must not be used once menu is reassigned below; later checks look
    // the element up again.
    const AtSpiElement* category = find(menu, "Game category");
    ASSERT_NE(category, nullptr) << testing::describe(menu);
    EXPECT_EQ(category->role, "combo box");
    EXPECT_EQ(category->value, "Arcade");
    EXPECT_EQ(category->actions, (std::vector<std::string>{"press", "increment", "decrement"}));

    ASSERT_TRUE(doAction("Game category", "increment"));
    menu = children([](const Elements& e) { return find(e, "Game category")->value == "Puzzles"; });
    EXPECT_EQ(find(menu, "Game category")->value, "Puzzles") << testing::describe(menu);
    // The tiles must follow the category, in the order of the new tab.
    EXPECT_EQ(tileNames(menu), puzzleTitles) << testing::describe(menu);

    ASSERT_TRUE(doAction("Game category", "decrement"));
    menu = children([](const Elements& e) { return find(e, "Game category")->value == "Arcade"; });
    EXPECT_EQ(tileNames(menu), arcadeTitles) << testing::describe(menu);
    // The first tab stays the first: no wrap.
    ASSERT_TRUE(doAction("Game category", "decrement"));
    // No change is expected, so there is no condition to wait for. The pause gives a wrong wrap to
    // another tab time to become visible.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(find(childrenWith("Game category"), "Game category")->value, "Arcade");
}

TEST_F(AccessibilityEndToEndTest, SettingsCheckBoxFlipsItsCheckedStateOnReturn) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(openMenu());
    // From the first tile: up to the category switch, up to the settings button, Return opens the page.
    tap(keys::up);
    // Each step waits for the focus to arrive before the next key; otherwise Return could press
    // the wrong control.
    focusOn("Game category");
    tap(keys::up);
    focusOn("Settings");
    tap(keys::returnKey);
    Elements page = settingsPage();
    ASSERT_NE(find(page, "Interface sounds"), nullptr) << testing::describe(page);
    // Walks down at most six rows until the check box has the focus, so the test does not depend
    // on its exact position. If it already has the focus, no key is sent.
    for (int step = 0; step < 6 && !(focused(page) && focused(page)->name == "Interface sounds"); ++step) {
        tap(keys::down);
        std::this_thread::sleep_for(100ms);
        // The predicate accepts whatever tree comes first, so this takes a snapshot without
        // waiting for a condition. The pause above is what gives the focus time to move.
        page = children([](const Elements&) { return true; });
    }
    const AtSpiElement* sounds = focused(page);
    ASSERT_TRUE(sounds && sounds->name == "Interface sounds") << testing::describe(page);
    EXPECT_EQ(sounds->role, "check box");
    // Copied out as a bool because sounds points into page, which is replaced after the key press.
    // Comparing with the earlier state lets the test work from either setting.
    const bool before = sounds->has("checked");
    EXPECT_EQ(sounds->value, before ? "On" : "Off");

    tap(keys::returnKey);
    page = children([&](const Elements& e) { return find(e, "Interface sounds")->has("checked") != before; });
    EXPECT_NE(find(page, "Interface sounds")->has("checked"), before) << testing::describe(page);
    EXPECT_EQ(find(page, "Interface sounds")->value, before ? "Off" : "On");
}

TEST_F(AccessibilityEndToEndTest, GameScreenIsNamedForTheGame) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(openMenu());
    // Two steps right lead from Runner over Snake to Pong, and Space starts the selected game.
    tap(keys::right);
    focusOn("Snake");
    tap(keys::right);
    focusOn("Pong");
    tap(keys::space);
    // The menu's tiles leave the tree once the screen change has faded them out.
    const Elements game = children([](const Elements& e) { return find(e, "pong game") && tileNames(e).empty(); });
    // The lookup is exact and case-sensitive, so the menu's tile Pong cannot be mistaken for the
    // screen named pong game.
    ASSERT_NE(find(game, "pong game"), nullptr) << testing::describe(game);
    EXPECT_EQ(find(game, "pong game")->role, "panel");
    EXPECT_TRUE(tileNames(game).empty()) << testing::describe(game);
}

TEST_F(AccessibilityEndToEndTest, SolitaireMessagesAreAnnouncedThroughALiveNotification) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(openMenu());
    // Announcements are recognised by a notification element starting to show, so the test listens
    // for the showing state instead of the focus.
    session_->listen({"object:state-changed:showing"});
    ASSERT_TRUE(doAction("Game category", "increment"));
    // The switch keeps the focus after its action; Down returns to the games.
    focusOn("Game category");
    tap(keys::down);
    focusOn("2048");
    tap(keys::right);
    focusOn("Solitaire");
    tap(keys::space);
    // rfind with position 0 tests only the start of the name, so the deal number that follows can
    // be anything.
    const Elements game =
        children([](const Elements& e) { return e.size() > 0 && e[0].name.rfind("Solitaire. Deal ", 0) == 0; });
    ASSERT_FALSE(game.empty());
    ASSERT_EQ(game[0].name.rfind("Solitaire. Deal ", 0), 0u) << testing::describe(game);
    // Space deals; D then draws from the stock, with a new message that a sighted player reads on the board.
    tap(keys::space);
    // Lets the messages caused by dealing arrive first, so that takeEvents removes them and the
    // notification below belongs to the D key.
    std::this_thread::sleep_for(300ms);
    session_->takeEvents();
    tap(keys::d);
    auto said = session_->waitForEvent(
        [](const testing::AtSpiEvent& e) { return e.detail1 == 1 && e.source.role == "notification"; }, 3s);
    ASSERT_TRUE(said) << "no notification showed after D";
    EXPECT_EQ(said->source.name, "D draws the next card.");
    // Waits until the board's summary ends with the announced text. The length check comes first
    // because the unsigned subtraction would wrap for a shorter name. With the 22-character
    // message, a 60-character summary is compared from position 38.
    const Elements after = children([&](const Elements& e) {
        return !e.empty() && e[0].name.size() >= said->source.name.size() &&
               e[0].name.compare(e[0].name.size() - said->source.name.size(), std::string::npos,
                                 said->source.name) == 0;
    });
    ASSERT_FALSE(after.empty());
    EXPECT_TRUE(after[0].name.ends_with(said->source.name))
        << "the summary \"" << after[0].name << "\" does not end with the announcement \"" << said->source.name
        << "\"";
}

// What each screen's controls are called, as the tree reports them.
TEST_F(AccessibilityEndToEndTest, TheTreeReportsTheProgramsTexts) {
    // An empty value is compared like any other, so it demands that the element has none. An empty
    // help text means the description is not checked.
    struct Case {
        std::string role, name, value, help;
    };
    const std::vector<Case> menuCases{
        {"panel", "Lumetto games", "", ""},
        {"push button", "Runner", "", ""},
        {"push button", "Shooter", "", ""},
        {"combo box", "Game category", "Arcade",
         "Up from games selects this control. Left and Right change the category. Down returns to games."},
        {"push button", "Settings", "", ""},
        {"push button", "Leaderboards", "", ""},
        {"push button", "Play selected game, Space", "", ""},
        {"push button", "Add Runner to favorites, F", "", ""},
    };
    // Interface sounds is On and Quiet mode Off because the fresh home sets nothing but the
    // onboarding flag.
    const std::vector<Case> settingsCases{
        {"check box", "Quiet mode", "Off", "Show the panel only when you open it"},
        {"check box", "Interface sounds", "On", "Play sounds for controls and menus"},
        {"push button", "Quit Lumetto", "", ""},
    };
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(openMenu());
    // A failed ASSERT inside the lambda leaves only the lambda, skipping its remaining cases,
    // while the test itself goes on.
    auto check = [](const Elements& tree, const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            const AtSpiElement* e = find(tree, c.name);
            ASSERT_NE(e, nullptr) << "no \"" << c.name << "\" in\n" << testing::describe(tree);
            EXPECT_EQ(e->role, c.role) << c.name;
            EXPECT_EQ(e->value, c.value) << c.name;
            if (!c.help.empty()) {
                EXPECT_EQ(e->description, c.help) << c.name;
            }
        }
    };
    // Waiting for the favourite hint, which names the selected game, ensures the menu's hints are
    // in the tree before the cases are compared.
    check(childrenWith("Add Runner to favorites, F"), menuCases);
    // F makes the tile a favourite: its value and the hint's label follow.
    tap(keys::f);
    // The changed label is the sign that the key took effect; the tile's value is then read from
    // the same snapshot.
    const Elements favorite = childrenWith("Remove Runner from favorites, F");
    ASSERT_NE(find(favorite, "Runner"), nullptr) << testing::describe(favorite);
    EXPECT_EQ(find(favorite, "Runner")->value, "Favorite");

    tap(keys::up);
    focusOn("Game category");
    tap(keys::up);
    focusOn("Settings");
    tap(keys::returnKey);
    check(settingsPage(), settingsCases);
}

}  // namespace
}  // namespace lumetto
