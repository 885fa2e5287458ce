// The host view: screens and navigation, content sizes, key routing, the frame loop's order and idle rule,
// game actions with the run end, and the save and restore passes.
#include "support/HostGames.h"
#include "games/arcade/runner/RunnerDrawing.h"
#include "app/AppSettings.h"
#include "app/UsageStatisticsStore.h"
#include "leaderboard/LeaderboardService.h"
#include "platform/base/SerialWriter.h"
#include "panel/GameView.h"
#include "platform/keys/OpenShortcut.h"
#include "panel/UsageRecording.h"
#include "leaderboard/LeaderboardRun.h"
#include "persistence/CloudSaveSignature.h"
#include "persistence/GameSaveStore.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/Files.h"
#include "platform/base/MainQueue.h"
#include "platform/view/DisplayLink.h"
#include "support/TempDir.h"
#include "support/TestViewHost.h"
#include "support/RecordedSounds.h"
#include "games/arcade/breakout/BreakoutSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include <nlohmann/json.hpp>
#include <vector>

using namespace lumetto;
using namespace lumetto::testing;
using Screen = GameView::Screen;
namespace k = keys;

namespace {

// Exercises the host view without a window for the most part: keys are passed straight to keyDown
// and keyUp, and frames are ticks on a manual clock. make wires a new GameView to recorders for
// usage and finished runs, to counters for opening and closing, and if asked to a save store in a
// temporary folder. Tests then read the models behind the screens, the recorders or the saved
// files. Settings and folder outlive a view, so dropping view and store and calling make again
// stands for a restart. The recorder below keeps visits and run ends in order.
struct RecordedUsage final : UsageRecording {
    struct RunEnd {
        ArcadeGame game;
        std::optional<std::int64_t> score;
        bool finished;
    };
    std::vector<ArcadeGame> visits;
    double activeSeconds = 0;
    std::vector<RunEnd> runEnds;
    void recordVisit(ArcadeGame game, Date) override { visits.push_back(game); }
    void addActiveTime(double seconds, ArcadeGame) override { activeSeconds += seconds; }
    void recordRunEnd(ArcadeGame game, std::optional<std::int64_t> score, bool finished) override {
        runEnds.push_back({game, score, finished});
    }
};

// Takes the leaderboard's place and keeps what was submitted. done is called inside submit with no
// result, so the caller gets its answer before submit returns.
struct RecordedRuns final : LeaderboardSubmitting {
    std::vector<LeaderboardRun> runs;
    void submit(const LeaderboardRun& run, std::optional<std::string>,
                std::function<void(std::optional<LeaderboardSubmission>)> done) override {
        runs.push_back(run);
        done(std::nullopt);
    }
};

// The event's type is left at its default; whether it is a press or a release is told by the
// method it is passed to. Keys matched by their letter, such as p and r, need the character given
// as well.
KeyEvent key(k::KeyCode code, k::ModifierFlags modifiers = 0, std::string characters = "", bool repeat = false) {
    KeyEvent event;
    event.keyCode = code;
    event.modifiers = modifiers;
    event.characters = characters;
    event.charactersIgnoringModifiers = characters;
    event.isRepeat = repeat;
    return event;
}

class GameViewTest : public ::testing::Test {
protected:
    // The main queue is not shared here. Tests that depend on delayed work put up their own and
    // drop the view before that queue goes away.
    void SetUp() override {
        Clock::setShared(&clock);
        Defaults::setShared(&defaults);
    }
    void TearDown() override {
        view.reset();
        Clock::setShared(nullptr);
        Defaults::setShared(nullptr);
    }

    // Made on first use and then kept. After store_.reset() the next call opens the same folder
    // again, as a new start would. Its signature check refuses each cloud snapshot; the cloud test
    // puts in its own store before calling make.
    GameSaveStore& store() {
        if (!store_) {
            store_ = std::make_unique<GameSaveStore>(dir.path() / "SavedGames", [this] { return clock.now(); },
                                                     [](const CloudSaveSnapshot&) { return false; });
        }
        return *store_;
    }

    // The new view is built before the old one is destroyed by the assignment. Tests that stand
    // for a restart therefore reset view, and then store_, themselves, so the old view is gone
    // before the new one reads the folder.
    GameView& make(bool withStore = false) {
        view = std::make_unique<GameView>(Rect(0, 0, 288, 32), settings, [] { return 1; },
                                          withStore ? &store() : nullptr, &usage);
        // The hooks set the focus as well as count, so a key that closes the panel really leaves
        // the view closed for the keys after it.
        view->panel.open = [this] { ++opens; view->setFocused(true); };
        view->panel.close = [this] { ++closes; view->setFocused(false); };
        view->leaderboard = &runs;
        return *view;
    }

    // Advances the clock and runs one frame.
    void frame(double dt = 1.0 / 60) {
        clock.advance(dt);
        view->tick(clock.monotonicNow());
    }

    // Declared before what uses it, because members are destroyed in reverse order: the folder
    // outlives the defaults and the store, and the store outlives the view that points at it.
    TempDir dir;
    ManualClock clock;
    Defaults defaults{dir.path() / "defaults.json"};
    AppSettings settings{defaults};
    RecordedUsage usage;
    RecordedRuns runs;
    std::unique_ptr<GameSaveStore> store_;
    std::unique_ptr<GameView> view;
    int opens = 0, closes = 0;
};

// The names are also what the navigation slot holds, as NavigationRestoreRules shows, so a renamed
// screen would no longer be found in existing saves.
TEST(GameViewScreen, RawValuesRoundTripAndUnknownNamesFail) {
    const std::vector<std::pair<Screen, const char*>> table{
        {Screen::menu, "menu"},       {Screen::onboarding, "onboarding"},     {Screen::runner, "runner"},
        {Screen::pong, "pong"},       {Screen::snake, "snake"},               {Screen::breakout, "breakout"},
        {Screen::shooter, "shooter"}, {Screen::blocks, "blocks"},             {Screen::twenty48, "twenty48"},
        {Screen::solitaire, "solitaire"}, {Screen::wordScramble, "wordScramble"}, {Screen::miner, "miner"},
        {Screen::farm, "farm"},       {Screen::settings, "settings"},         {Screen::leaderboard, "leaderboard"},
    };
    for (auto [screen, raw] : table) {
        EXPECT_EQ(toString(screen), raw);
        EXPECT_EQ(gameScreenFromString(raw), screen);
    }
    EXPECT_FALSE(gameScreenFromString("fallingBlocks"));
    // The lookup is case-sensitive.
    EXPECT_FALSE(gameScreenFromString("Menu"));
}

TEST_F(GameViewTest, ContentSizesFollowTheScreenAndNotchWidth) {
    auto& v = make();
    v.setNotchSize(200, 32);
    struct Case {
        Screen screen;
        double width, height;
    };
    for (auto c : std::vector<Case>{{Screen::runner, 320, 105}, {Screen::settings, 380, 306},
                                    {Screen::miner, 500, 314}, {Screen::leaderboard, 340, 340},
                                    {Screen::onboarding, 320, 156}}) {
        v.setScreen(c.screen);
        EXPECT_EQ(v.contentWidth(), c.width) << toString(c.screen);
        EXPECT_EQ(v.contentHeight(), c.height) << toString(c.screen);
    }
    v.setScreen(Screen::twenty48);
    // The layout is 120 wider than the notch in both cases: 200 gives 320, and 260 gives 380.
    EXPECT_EQ(twenty48Of(v).layoutWidth, 320);
    // The height is the board's own preferred height plus 15.
    EXPECT_EQ(v.contentHeight(), twenty48Of(v).preferredSize().height + 15);
    v.setNotchSize(260, 32);
    EXPECT_EQ(twenty48Of(v).layoutWidth, 380);
}

TEST_F(GameViewTest, ScreenChangeRunsOnlyForANewScreen) {
    auto& v = make();
    int heightChanges = 0;
    // Set after make, so only the changes that the test causes are counted.
    v.onContentHeightChange = [&] { ++heightChanges; };
    v.setScreen(Screen::runner);
    EXPECT_EQ(heightChanges, 1);
    EXPECT_EQ(v.previousScreen(), Screen::menu);
    EXPECT_EQ(v.accessibilityLabel(), "runner game");
    v.setScreen(Screen::runner);
    EXPECT_EQ(heightChanges, 1);
    v.goToMenu();
    EXPECT_EQ(v.accessibilityLabel(), "Lumetto games");
}

// What a screen reader hears of the host view: one button while closed, a group named for the screen while open.
TEST_F(GameViewTest, AccessibilityElementOfTheHostView) {
    auto& v = make();
    int opened = 0;
    // Replaces the hook from make with one that only counts, so the view stays closed after the
    // press and the open state is set by hand below.
    v.panel.open = [&] { ++opened; };
    v.setFocused(false);
    auto closed = v.accessibilityElement();
    ASSERT_TRUE(closed);
    EXPECT_EQ(toString(closed->role), "button");
    EXPECT_EQ(closed->label, "Open Lumetto");
    EXPECT_TRUE(closed->coversSubviews);
    // The closed element covers its subviews, so the list a reader gets holds the host view alone.
    EXPECT_EQ(accessibilityElements(&v), std::vector<View*>{&v});
    EXPECT_TRUE(v.accessibilityPress());
    EXPECT_EQ(opened, 1);

    v.setFocused(true);
    // Pressing opens a closed panel only; an open one is a group and does not take the press.
    EXPECT_FALSE(v.accessibilityPress());
    struct Case {
        Screen screen;
        const char* label;
    };
    for (auto c : std::vector<Case>{{Screen::menu, "Lumetto games"},
                                    {Screen::pong, "pong game"},
                                    {Screen::shooter, "shooter game"},
                                    {Screen::settings, "Lumetto games"}}) {
        v.setScreen(c.screen);
        const auto open = v.accessibilityElement();
        ASSERT_TRUE(open);
        EXPECT_EQ(toString(open->role), "group") << toString(c.screen);
        EXPECT_EQ(open->label, c.label) << toString(c.screen);
        EXPECT_FALSE(open->coversSubviews);
    }
    v.setScreen(Screen::twenty48);
    // rfind with position 0 finds the text only at the very start, so this is a prefix check and
    // leaves the board's random tiles out of it.
    EXPECT_EQ(v.accessibilityElement()->label.rfind("2048. Score 0. Rows from top: ", 0), 0u)
        << v.accessibilityElement()->label;
}

TEST_F(GameViewTest, LayoutScreenKeepsThePreviousGameOnlyDuringTheFade) {
    auto& v = make();
    v.setFocused(true);
    v.setScreen(Screen::twenty48);
    v.setScreen(Screen::settings);
    EXPECT_EQ(v.transition(), 0);
    EXPECT_EQ(v.layoutScreen(), Screen::twenty48);
    frame(0.1);
    // 0.1 s into the fade the old game still sets the layout; at 0.2 s the fade is over. Settings
    // has no game of its own, so the layout then falls back to the runner.
    EXPECT_EQ(v.layoutScreen(), Screen::twenty48);
    frame(0.1);
    EXPECT_EQ(v.layoutScreen(), Screen::runner);

    v.setFocused(false);
    v.setScreen(Screen::runner);
    EXPECT_TRUE(std::isinf(v.transition())) << "no cross-fade while the panel is closed";
}

TEST_F(GameViewTest, RunnerScreenKeys) {
    auto& v = make();
    v.setFocused(true);
    v.setScreen(Screen::runner);
    Game& runner = runnerOf(v);

    // Returns true although nothing starts: the repeat is used up here and does not travel on to
    // someone else.
    EXPECT_TRUE(v.keyDown(key(k::space, 0, " ", true)));
    EXPECT_EQ(runner.state, GameState::idle) << "a repeat does not start the run";
    v.keyDown(key(k::space, 0, " "));
    EXPECT_EQ(runner.state, GameState::running);
    v.keyDown(key(k::up));
    // Space and Up are two separate presses of one held jump. Both count as inputs, and the hold
    // lasts until the later release.
    EXPECT_EQ(runnerSessionOf(v).jumpInputs().size(), 2u);
    v.keyUp(key(k::space));
    EXPECT_TRUE(runner.jumpHeld) << "the jump ends only when both keys are up";
    v.keyUp(key(k::up));
    EXPECT_FALSE(runner.jumpHeld);

    v.keyDown(key(k::p, 0, "p"));
    EXPECT_EQ(runner.state, GameState::paused);
    // Pausing drops a jump pressed just before it, so the runner does not jump by itself on
    // resuming.
    EXPECT_EQ(runner.bufferedJump, 0);
    v.keyDown(key(k::p, 0, "p"));
    EXPECT_EQ(runner.state, GameState::running);
    v.keyDown(key(k::r, k::controlFlag, "r"));
    EXPECT_EQ(runner.state, GameState::running) << "Ctrl+R is not the runner's restart";
    v.keyDown(key(k::r, 0, "r"));
    EXPECT_EQ(runner.state, GameState::idle);

    v.keyDown(key(k::escape));
    // Escape goes through panel.close, which also takes the focus away; the keys that follow
    // therefore meet a closed view.
    EXPECT_EQ(closes, 1);
    // Closed, no key reaches the screen: the desktop has the keyboard, whatever window still receives keys.
    v.keyDown(key(k::backtick, 0, "`"));
    v.keyDown(key(k::space, 0, " "));
    EXPECT_EQ(v.screen(), Screen::runner);
    EXPECT_EQ(runner.state, GameState::idle);
    v.setFocused(true);
    v.keyDown(key(k::backtick, 0, "`"));
    EXPECT_EQ(v.screen(), Screen::menu);
}

TEST_F(GameViewTest, MenuKeysChooseAndOpenAGame) {
    auto& v = make();
    v.setFocused(true);
    EXPECT_EQ(v.contentHeight(), v.menuView().preferredHeight());
    v.keyDown(key(k::tab));
    // Tab moves to the puzzles, whose first entry is 2048; Shift+Tab below goes back to the arcade
    // games and their first entry, the runner.
    EXPECT_EQ(v.menuView().selectedTab(), GameMenuTab::puzzles);
    v.keyDown(key(k::returnKey, 0, "\r", true));
    EXPECT_EQ(v.screen(), Screen::menu) << "a repeat of Return opens nothing";
    v.keyDown(key(k::returnKey, 0, "\r"));
    EXPECT_EQ(v.screen(), Screen::twenty48);
    v.keyDown(key(k::backtick, 0, "`"));
    v.keyDown(key(k::tab, k::shiftFlag));
    v.keyDown(key(k::space, 0, " "));
    EXPECT_EQ(v.screen(), Screen::runner);
    EXPECT_EQ(runnerOf(v).state, GameState::idle) << "the Space that opened the runner does not start it";
}

// One key on one screen from a known start: where the panel ends up and what the game on it does.
TEST_F(GameViewTest, KeyTablesOfEveryScreen) {
    // Both runner columns speak of the runner whichever screen is shown. On other screens they
    // prove that a key does not reach the hidden game.
    struct Case {
        Screen screen;
        GameState runnerBefore;
        k::KeyCode code;
        k::ModifierFlags modifiers;
        bool repeat;
        Screen screenAfter;
        GameState runnerAfter;
        bool closes;
    };
    using S = GameState;
    // The modifiers matter row by row: plain R restarts the runner while Ctrl+R and Alt+R do not,
    // and Ctrl+Delete stays where plain Delete goes to the menu.
    const auto ctrl = k::controlFlag, alt = k::optionFlag, cmd = k::commandFlag;
    const std::vector<Case> table{
        // Arcade screen (runner).
        {Screen::runner, S::idle, k::space, 0, false, Screen::runner, S::running, false},
        {Screen::runner, S::idle, k::space, 0, true, Screen::runner, S::idle, false},
        {Screen::runner, S::idle, k::up, 0, false, Screen::runner, S::running, false},
        {Screen::runner, S::idle, k::returnKey, 0, false, Screen::runner, S::idle, false},
        {Screen::runner, S::paused, k::space, 0, false, Screen::runner, S::running, false},
        {Screen::runner, S::running, k::p, 0, false, Screen::runner, S::paused, false},
        {Screen::runner, S::running, k::p, 0, true, Screen::runner, S::running, false},
        {Screen::runner, S::running, k::p, cmd, false, Screen::runner, S::running, false},
        {Screen::runner, S::paused, k::p, 0, false, Screen::runner, S::running, false},
        {Screen::runner, S::running, k::r, 0, false, Screen::runner, S::idle, false},
        {Screen::runner, S::running, k::r, ctrl, false, Screen::runner, S::running, false},
        {Screen::runner, S::running, k::r, alt, false, Screen::runner, S::running, false},
        {Screen::runner, S::idle, k::backtick, 0, false, Screen::menu, S::idle, false},
        {Screen::runner, S::idle, k::deleteKey, 0, false, Screen::menu, S::idle, false},
        {Screen::runner, S::idle, k::deleteKey, ctrl, false, Screen::runner, S::idle, false},
        {Screen::runner, S::idle, k::forwardDelete, 0, false, Screen::menu, S::idle, false},
        {Screen::runner, S::idle, k::forwardDelete, ctrl, false, Screen::runner, S::idle, false},
        {Screen::runner, S::idle, k::backtick, 0, true, Screen::runner, S::idle, false},
        {Screen::runner, S::idle, k::escape, 0, false, Screen::runner, S::idle, true},
        // Pages.
        {Screen::menu, S::idle, k::escape, 0, false, Screen::menu, S::idle, true},
        {Screen::menu, S::idle, k::returnKey, 0, false, Screen::runner, S::idle, false},
        {Screen::menu, S::idle, k::space, 0, true, Screen::menu, S::idle, false},
        {Screen::settings, S::idle, k::backtick, 0, false, Screen::menu, S::idle, false},
        {Screen::settings, S::idle, k::deleteKey, 0, false, Screen::menu, S::idle, false},
        {Screen::settings, S::idle, k::forwardDelete, 0, false, Screen::menu, S::idle, false},
        {Screen::settings, S::idle, k::backtick, alt, false, Screen::settings, S::idle, false},
        {Screen::settings, S::idle, k::escape, 0, false, Screen::settings, S::idle, true},
        {Screen::onboarding, S::idle, k::space, 0, false, Screen::onboarding, S::idle, false},
        {Screen::onboarding, S::idle, k::backtick, 0, false, Screen::onboarding, S::idle, false},
        {Screen::onboarding, S::idle, k::escape, 0, false, Screen::onboarding, S::idle, true},
        // Puzzle screen: the host's own keys.
        {Screen::twenty48, S::idle, k::backtick, 0, false, Screen::menu, S::idle, false},
        {Screen::twenty48, S::idle, k::escape, 0, false, Screen::twenty48, S::idle, true},
        {Screen::twenty48, S::idle, k::deleteKey, 0, false, Screen::twenty48, S::idle, false},
        {Screen::twenty48, S::idle, k::forwardDelete, 0, false, Screen::twenty48, S::idle, false},
        // Game screens whose game has no model here: only the ways out, never the hidden runner.
        {Screen::pong, S::idle, k::space, 0, false, Screen::pong, S::idle, false},
        {Screen::snake, S::idle, k::up, 0, false, Screen::snake, S::idle, false},
        {Screen::blocks, S::running, k::p, 0, false, Screen::blocks, S::running, false},
        {Screen::shooter, S::running, k::r, 0, false, Screen::shooter, S::running, false},
        {Screen::breakout, S::idle, k::backtick, 0, false, Screen::menu, S::idle, false},
        {Screen::pong, S::idle, k::deleteKey, 0, false, Screen::menu, S::idle, false},
        {Screen::pong, S::idle, k::deleteKey, ctrl, false, Screen::pong, S::idle, false},
        {Screen::pong, S::idle, k::forwardDelete, 0, false, Screen::menu, S::idle, false},
        {Screen::pong, S::idle, k::escape, 0, false, Screen::pong, S::idle, true},
        {Screen::solitaire, S::idle, k::space, 0, false, Screen::solitaire, S::idle, false},
        {Screen::wordScramble, S::paused, k::space, 0, false, Screen::wordScramble, S::paused, false},
        {Screen::solitaire, S::idle, k::deleteKey, 0, false, Screen::solitaire, S::idle, false},
        {Screen::solitaire, S::idle, k::backtick, 0, false, Screen::menu, S::idle, false},
        {Screen::wordScramble, S::idle, k::escape, 0, false, Screen::wordScramble, S::idle, true},
    };
    for (const auto& c : table) {
        // A new view for each row, so neither screen nor game state carries over.
        auto& v = make();
        v.setFocused(true);
        v.setScreen(c.screen);
        if (c.runnerBefore != S::idle) {
            // The state is set on the model itself, because keys would go to the screen shown. The
            // jump starts the run, and letting it go at once keeps a held key from colouring the
            // result.
            runnerOf(v).pressJump();
            runnerOf(v).jumpHeld = false;
            if (c.runnerBefore == S::paused) runnerOf(v).pause();
        }
        // Reset here because the counter belongs to the fixture and outlives the views.
        closes = 0;
        const std::string chars = c.code == k::p ? "p" : c.code == k::r ? "r" : "";
        v.keyDown(key(c.code, c.modifiers, chars, c.repeat));
        const std::string what = std::string(toString(c.screen)) + " key " + std::to_string(c.code) + " mods " +
                                 std::to_string(c.modifiers) + (c.repeat ? " repeat" : "");
        EXPECT_EQ(v.screen(), c.screenAfter) << what;
        EXPECT_EQ(runnerOf(v).state, c.runnerAfter) << what;
        // Closing leaves the screen as it was, so a row that expects a close also expects its own
        // screen afterwards.
        EXPECT_EQ(closes, c.closes ? 1 : 0) << what;
    }
}

// Only the primary button clicks: a right or middle click neither opens the strip nor reaches the court, and a
// right click opens the status menu.
TEST_F(GameViewTest, OnlyThePrimaryButtonClicks) {
    auto& v = make();
    TestViewHost host(&v);
    int menus = 0;
    v.onSecondaryClick = [&] { ++menus; };
    v.setScreen(Screen::runner);
    MouseEvent click;
    auto clickWith = [&](int button) {
        click.button = button;
        // One event object serves for press and release, so both carry the same button and place.
        click.type = MouseEvent::Type::down;
        host.dispatchMouse(click);
        click.type = MouseEvent::Type::up;
        host.dispatchMouse(click);
    };
    click.locationInWindow = Point{v.bounds().midX(), v.bounds().midY()};
    for (int button : {1, 2}) clickWith(button);
    EXPECT_EQ(opens, 0);
    // Of the two buttons only 1 opens the menu. Button 2 does nothing, hence one menu after both
    // clicks and two after the next pair.
    EXPECT_EQ(menus, 1);
    v.setFocused(true);
    // The view gets its open size by hand, so that the court really lies under the pointer and an
    // ignored click is not just a miss.
    v.setFrame(Rect(0, 0, v.contentWidth(), v.notchHeight() + v.contentHeight()));
    // In the middle of the court.
    click.locationInWindow = Point{v.bounds().midX(), v.bounds().height() / 2};
    for (int button : {1, 2}) clickWith(button);
    EXPECT_EQ(runnerOf(v).state, GameState::idle);
    EXPECT_EQ(menus, 2);
    clickWith(0);
    EXPECT_EQ(runnerOf(v).state, GameState::running) << "a primary click in the court starts the run";
}

TEST_F(GameViewTest, IdleScreensNeverAnswerForTheRunner) {
    auto& v = make();
    v.setFocused(true);
    v.setScreen(Screen::runner);
    // A live run is needed here: once paused by the screen change, it is the state a wrong answer
    // would report.
    v.keyDown(key(k::space));
    frame();
    for (Screen idle : {Screen::miner, Screen::farm, Screen::snake}) {
        v.setScreen(idle);  // leaving the runner pauses it
        ASSERT_EQ(runnerOf(v).state, GameState::paused);
        frame(0.3);  // past the cross-fade: the layout screen is the shown one
        EXPECT_EQ(v.layoutScreen(), idle);
        // State and score must come from the screen shown. The runner's paused state would
        // otherwise offer a resume for a game that is not there.
        EXPECT_EQ(v.currentGameState(), GameState::idle) << toString(idle);
        EXPECT_EQ(v.currentScore(), 0) << toString(idle);
        EXPECT_FALSE(v.isGameActive()) << "a paused runner is not the game in play on " << toString(idle);
        // Both actions would change a paused runner, the first to running and the second to idle,
        // so the unchanged state shows that neither arrived.
        v.perform(GameControlAction::resume);
        v.perform(GameControlAction::restart);
        EXPECT_EQ(runnerOf(v).state, GameState::paused) << "actions on " << toString(idle) << " leave the runner";
    }
}

TEST_F(GameViewTest, OnboardingKeysNeverReachTheRunner) {
    auto& v = make();
    v.setFocused(true);
    v.setScreen(Screen::onboarding);
    // Holds the runner's start, jump, restart and pause keys as well as backtick, which leaves
    // other screens for the menu but not this one.
    for (auto code : {k::space, k::up, k::r, k::p, k::backtick}) v.keyDown(key(code));
    EXPECT_EQ(runnerOf(v).state, GameState::idle);
    EXPECT_EQ(v.screen(), Screen::onboarding);
    v.keyDown(key(k::escape));
    EXPECT_EQ(closes, 1);
}

TEST_F(GameViewTest, PuzzleScreenKeys) {
    auto& v = make();
    v.setFocused(true);
    v.setScreen(Screen::twenty48);
    auto& game = twenty48Of(v);

    EXPECT_TRUE(v.keyDown(key(k::left)));
    EXPECT_EQ(game.state(), GameState::running) << "a direction key starts an idle game";
    // False means that the view did not use the key, so it can go on to whoever comes next.
    EXPECT_FALSE(v.keyDown(key(k::p, k::controlFlag, "p"))) << "2048 has no pause: Ctrl+P travels on";
    EXPECT_EQ(game.state(), GameState::running);

    auto tiles = [&] {
        // Empty cells are 0, so the count of the others is the number of tiles.
        int n = 0;
        for (auto cell : game.board()) n += cell != 0;
        return n;
    };
    auto playUntilMoreTiles = [&] {
        // Six moves in changing directions leave more than the two tiles of a fresh board. Without
        // that, the check for two tiles after a restart would prove nothing.
        for (auto code : {k::left, k::up, k::right, k::down, k::left, k::up}) v.keyDown(key(code));
        ASSERT_GT(tiles(), 2);
    };
    // A restart deals a fresh board of two tiles.
    for (auto modifiers : {k::controlFlag, k::commandFlag, k::ModifierFlags{0}}) {
        playUntilMoreTiles();
        v.keyDown(key(k::r, modifiers, "r"));
        EXPECT_EQ(tiles(), 2) << "modifiers " << modifiers;
    }
    playUntilMoreTiles();
    // A copy, so the comparison below is with the board as it was before the key.
    auto board = game.board();
    v.keyDown(key(k::r, k::optionFlag, "r"));
    EXPECT_EQ(game.board(), board) << "Alt+R does nothing";
}

// The wheel moves the idle games' selection; the change shows at once, also when the loop rests.
TEST_F(GameViewTest, ScrollingAnIdleGameOnARestingLoopWakesItAndRedraws) {
    ManualQueue queue{clock};
    // A resting loop is woken through the main queue, so this test needs a shared one on the same
    // clock.
    MainQueue::setShared(&queue);
    auto& v = make();
    TestViewHost host(&v);
    ManualDisplayLink link;
    v.startLoop(link);
    v.setFocused(true);
    for (Screen screen : {Screen::miner, Screen::farm}) {
        v.setScreen(screen);
        v.setFrame(Rect(0, 0, v.contentWidth(), v.notchHeight() + v.contentHeight()));
        // At most 600 frames, 10 s at 60 a second, so a screen that does not come to rest fails
        // the check below instead of hanging.
        for (int i = 0; i < 600 && !link.isPaused(); ++i) {
            clock.advance(1.0 / 60);
            link.fire(clock.monotonicNow());
            queue.drain();
        }
        ASSERT_TRUE(link.isPaused()) << toString(screen) << " never rests";
        // Forgets what the frames invalidated, so that only the scroll can fill the list again.
        host.dirty.clear();
        ScrollEvent scroll;
        scroll.locationInWindow = Point{v.bounds().midX(), v.bounds().height() / 2};
        scroll.deltaY = -3;
        host.dispatchScroll(scroll);
        EXPECT_FALSE(link.isPaused()) << toString(screen);
        EXPECT_FALSE(host.dirty.empty()) << toString(screen);
    }
    // The view goes before the local queue and display link that it uses, and before the shared
    // slot is emptied.
    view.reset();
    MainQueue::setShared(nullptr);
}

// A key that starts or resumes an arcade game is the control bar's action, with the same click.
TEST_F(GameViewTest, StartingOrResumingFromTheKeyboardClicksAsTheControlBarDoes) {
    RecordedSounds sounds;
    auto& v = make();
    v.setFocused(true);
    for (Screen screen : {Screen::pong, Screen::snake, Screen::breakout, Screen::shooter, Screen::blocks}) {
        v.setScreen(screen);
        // Throws away the cues of the screen change, so the next take holds those of the key
        // alone.
        sounds.take();
        v.keyDown(key(k::space));
        EXPECT_EQ(v.currentGameState(), GameState::running) << toString(screen);
        EXPECT_EQ(sounds.take(), std::vector<SoundCue>{SoundCue::click}) << toString(screen) << " start";
        // Paused through perform, as the control bar does it; the cues of that are dropped, and
        // Return is then tried as the resuming key.
        v.perform(GameControlAction::pause);
        sounds.take();
        v.keyDown(key(k::returnKey));
        EXPECT_EQ(v.currentGameState(), GameState::running) << toString(screen);
        EXPECT_EQ(sounds.take(), std::vector<SoundCue>{SoundCue::click}) << toString(screen) << " resume";
        // Ends the run, so that the next screen starts from a game at rest.
        v.perform(GameControlAction::restart);
    }
    // A direction key that starts the game still holds its key: the paddle moves at once.
    v.setScreen(Screen::breakout);
    sounds.take();
    v.keyDown(key(k::left));
    EXPECT_EQ(sounds.take(), std::vector<SoundCue>{SoundCue::click});
    // The cast holds because the roster is asked for the breakout session by its own key.
    const auto& breakout = static_cast<BreakoutSession&>(*v.roster().session(ArcadeGame::breakout));
    // -1 is left. The key was used to start the game and must also count as held, without a second
    // press.
    EXPECT_EQ(breakout.game().moveDirection, -1);
}

TEST_F(GameViewTest, ClosedRunningRunnerWaitsAndLoopPausesAtRest) {
    auto& v = make();
    ManualDisplayLink link;
    v.startLoop(link);
    v.setFocused(true);
    v.setScreen(Screen::runner);
    v.keyDown(key(k::space));
    frame();
    const double timeBefore = runnerOf(v).time;
    // Proves that the run had really moved; otherwise an unchanged time below would say nothing.
    EXPECT_GT(timeBefore, 0);

    // Closing pauses every game, so the loop comes to rest and pauses itself after half a second.
    v.setFocused(false);
    v.pauseAllAndSave();
    // 120 frames are 2 s, well beyond the half second of rest after which the link should be
    // paused.
    for (int i = 0; i < 120 && !link.isPaused(); ++i) {
        clock.advance(1.0 / 60);
        link.fire(clock.monotonicNow());
    }
    EXPECT_TRUE(link.isPaused());
    EXPECT_EQ(runnerOf(v).time, timeBefore);
    EXPECT_GT(v.idleTime(), 0.5);
    // A paused link refuses to fire, so no frame runs until wake.
    EXPECT_FALSE(link.fire(clock.monotonicNow()));

    v.wake();
    EXPECT_FALSE(link.isPaused());
    // Waking sets the idle time back to 0, so the loop gets its full half second again before the
    // next pause.
    EXPECT_EQ(v.idleTime(), 0);
}

// The open panel's loop stops where nothing moves: a runner that is over rests until its next blink, the menu
// until input; a key ends a rest at once, and play keeps the loop running.
TEST_F(GameViewTest, OpenScreenRestsUntilItsPictureNextChanges) {
    ManualQueue queue{clock};
    MainQueue::setShared(&queue);
    auto& v = make();
    ManualDisplayLink link;
    v.startLoop(link);
    v.setFocused(true);
    // Runs at most the given number of frames and tells whether the loop came to rest. It stops at
    // the first pause, so the clock then stands at the start of the rest.
    auto fireUntilPaused = [&](int frames) {
        for (int i = 0; i < frames && !link.isPaused(); ++i) {
            clock.advance(1.0 / 60);
            link.fire(clock.monotonicNow());
            queue.drain();
        }
        return link.isPaused();
    };

    v.setScreen(Screen::runner);
    auto& game = runnerOf(v);
    v.keyDown(key(k::space));
    EXPECT_FALSE(fireUntilPaused(120)) << "a running runner rests";
    // Ends the run directly on the model, without waiting for an obstacle.
    game.state = GameState::dead;
    // Past the run's end: the score's count-up and any celebration, which rests between its bursts.
    for (int i = 0; i < 1200 && v.celebration() && v.celebration()->isActive(); ++i) {
        clock.advance(1.0 / 60);
        // Drained before the link fires, because a rest between two bursts ends through the queue;
        // the link must be awake again for the frame to count.
        queue.drain();
        link.fire(clock.monotonicNow());
    }
    ASSERT_TRUE(fireUntilPaused(600)) << "a runner that is over keeps drawing";
    v.wake();
    // Sets the blink cycle to its start, so the times below are counted from a known point.
    game.blink = 0;
    ASSERT_TRUE(fireUntilPaused(3)) << "a runner that is over keeps drawing";
    EXPECT_TRUE(v.isResting());
    EXPECT_FALSE(eyesClosed(game));

    // Nothing runs until the blink is due; then one frame steps the whole rest and the eyes shut.
    clock.advance(2.9);
    EXPECT_EQ(queue.drain(), 0);
    EXPECT_TRUE(link.isPaused());
    clock.advance(0.2);
    queue.drain();
    ASSERT_FALSE(link.isPaused());
    // This single frame has to cover the whole rest of about 3 s. Were it cut to a tenth of a
    // second, as a stall is, the eyes would still be open.
    link.fire(clock.monotonicNow());
    EXPECT_TRUE(eyesClosed(game)) << game.blink;
    ASSERT_TRUE(fireUntilPaused(2));
    // The same again for the opening eyes: a rest while they are shut, then one frame after a
    // quarter of a second.
    clock.advance(0.25);
    queue.drain();
    link.fire(clock.monotonicNow());
    EXPECT_FALSE(eyesClosed(game)) << game.blink;

    // An action during a rest: the loop runs at once and the new run plays on.
    ASSERT_TRUE(fireUntilPaused(2));
    clock.advance(1);
    v.perform(GameControlAction::start);
    EXPECT_FALSE(link.isPaused());
    EXPECT_EQ(game.state, GameState::running);
    EXPECT_FALSE(fireUntilPaused(60));
    // 60 frames are 1 s of play; the bound leaves room for a first frame that adds little.
    EXPECT_GT(game.time, 0.9);

    // The menu rests once its cross-fade has ended, with no timer: only input wakes it.
    v.setScreen(Screen::menu);
    // No more work may be pending after the rest began than before it, which shows that the menu
    // set no timer to wake itself.
    const auto pendingBefore = queue.pendingCount();
    EXPECT_TRUE(fireUntilPaused(60));
    EXPECT_LE(queue.pendingCount(), pendingBefore);
    clock.advance(60);
    queue.drain();
    EXPECT_TRUE(link.isPaused());
    v.keyDown(key(k::down));
    EXPECT_FALSE(link.isPaused());
    view.reset();
    MainQueue::setShared(nullptr);
}

TEST_F(GameViewTest, RunnerKeepsRunningWhileOpenAndIsHeldWhileClosed) {
    auto& v = make();
    v.setFocused(true);
    v.setScreen(Screen::runner);
    v.keyDown(key(k::space));
    frame();
    const double t = runnerOf(v).time;
    v.setFocused(false);  // closed without the pause: the loop must still hold the runner
    frame();
    // The time stands still because the view is closed, not because the game was paused, so
    // opening it again lets the run go on without a key.
    EXPECT_EQ(runnerOf(v).time, t);
    v.setFocused(true);
    frame();
    EXPECT_GT(runnerOf(v).time, t);
}

TEST_F(GameViewTest, FrameSavesOnAStateChangeAndOncePerSecondOfPlay) {
    auto& v = make(true);
    v.setFocused(true);
    v.setScreen(Screen::runner);
    auto runnerFile = store().currentFile("runner");
    // Reads the slot from disk, takes the payload out of its envelope and returns the state field,
    // so the test sees what a restart would see.
    auto readState = [&] {
        auto read = files::readBounded(runnerFile, 1 << 20);
        auto envelope = GameSaveStore::Envelope::decode(std::string(read.bytes.begin(), read.bytes.end()));
        return nlohmann::json::parse(envelope.payload.begin(), envelope.payload.end()).at("state").get<std::string>();
    };
    // A run that starts on a key press is saved by the key; one that ends inside a frame by that frame.
    v.keyDown(key(k::space));
    v.keyUp(key(k::space));
    EXPECT_EQ(readState(), "running");
    // At most 7200 frames, 2 minutes of play, for a runner without input to hit something.
    for (int i = 0; i < 60 * 120 && runnerOf(v).state != GameState::dead; ++i) frame();
    ASSERT_EQ(runnerOf(v).state, GameState::dead);
    EXPECT_EQ(readState(), "dead");
    v.keyDown(key(k::space));
    v.keyUp(key(k::space));

    // While playing, the slot follows the game once a second even without input. The leftover of the last
    // run's autosave clock decides where in the first second the first save falls, so 2.5 s hold 2 or 3.
    int runnerSaves = 0;
    // Set after the new run has started, so the save made by the start key is not counted.
    store().onSave = [&](const CloudSaveSnapshot& snapshot) { runnerSaves += snapshot.slotId == "runner"; };
    for (int i = 0; i < 150; ++i) {
        runnerOf(v).obstacles.clear();  // keeps the run going
        frame();
    }
    // Were the run to end, the state change would add a save of its own and spoil the count.
    ASSERT_EQ(runnerOf(v).state, GameState::running);
    EXPECT_GE(runnerSaves, 2);
    EXPECT_LE(runnerSaves, 3);
}

// An arcade game or puzzle off screen is paused; while nothing of its picture moves it is not ticked, and its slot
// is not written again. The idle games earn off screen too.
TEST_F(GameViewTest, HiddenSettledGamesAreLeftAloneWhileAnotherIsPlayed) {
    auto& v = make(true);
    v.setFocused(true);
    for (Screen screen : {Screen::pong, Screen::snake, Screen::shooter, Screen::twenty48}) {
        v.setScreen(screen);
        // Half a second on each screen without a start, so these games have been shown and laid
        // out but are at rest when the runner takes over.
        for (int i = 0; i < 30; ++i) frame();
    }
    v.setScreen(Screen::runner);
    v.keyDown(key(k::space));
    v.keyUp(key(k::space));
    for (int i = 0; i < 60; ++i) frame();  // past the cross-fade
    std::vector<std::string> saved;
    // Counting starts a second after the switch, so the saves that belong to leaving the other
    // screens are not in the list.
    store().onSave = [&](const CloudSaveSnapshot& snapshot) { saved.push_back(snapshot.slotId); };
    for (int i = 0; i < 60 * 5; ++i) {
        runnerOf(v).obstacles.clear();  // keeps the run going
        frame();
    }
    ASSERT_EQ(runnerOf(v).state, GameState::running);
    // Without a save the loop below would pass by checking nothing.
    EXPECT_FALSE(saved.empty());
    for (const std::string& slot : saved) EXPECT_TRUE(slot == "runner" || slot == "miner" || slot == "farm") << slot;
}

TEST_F(GameViewTest, DtIsClampedAndAnEarlierTimestampMovesNothing) {
    auto& v = make();
    v.setFocused(true);
    v.setScreen(Screen::runner);
    v.keyDown(key(k::space));
    v.keyUp(key(k::space));
    const double before = runnerOf(v).time;
    clock.advance(5);  // a stall: the models see at most a tenth of a second
    v.tick(clock.monotonicNow());
    EXPECT_NEAR(runnerOf(v).time - before, 0.1, 1e-9);
    const double after = runnerOf(v).time;
    // A timestamp one second back must not run the game backwards or forwards.
    v.tick(clock.monotonicNow() - 1);
    EXPECT_EQ(runnerOf(v).time, after);
    // NaN compares false with each number, so a plain range test may let it through; once added to
    // the time, it would stay there.
    v.tick(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(runnerOf(v).time, after);
}

TEST_F(GameViewTest, OnlyARunThatEndedWhileTrackedIsSubmitted) {
    auto& v = make();
    v.setFocused(true);
    v.setScreen(Screen::runner);
    v.keyDown(key(k::space));
    v.keyUp(key(k::space));
    // Play until the runner hits an obstacle.
    for (int i = 0; i < 60 * 120 && runnerOf(v).state != GameState::dead; ++i) frame();
    ASSERT_EQ(runnerOf(v).state, GameState::dead);
    // One more frame, in case the end of the run is noticed only by the frame after it.
    frame();
    ASSERT_EQ(runs.runs.size(), 1u);
    const auto& run = runs.runs[0];
    EXPECT_EQ(run.gameId, "runner");
    EXPECT_EQ(run.difficulty, "medium");
    EXPECT_EQ(run.score, runnerOf(v).score);
    // The phase goes up by one for each 30 s of play: 12 s gives 0 + 1 = 1, and 65 s gives 2 + 1 =
    // 3.
    EXPECT_EQ(run.phase, std::max<std::int64_t>(1, static_cast<std::int64_t>(runnerOf(v).time / 30) + 1));
    EXPECT_GT(run.durationMs, 0);
    ASSERT_FALSE(usage.runEnds.empty());
    EXPECT_TRUE(usage.runEnds.back().finished);

    // A run interrupted by closing the panel is recorded unfinished and never submitted.
    v.keyDown(key(k::space));
    // A single frame, so that the second run is under way when the panel closes.
    frame();
    v.setFocused(false);
    v.pauseAllAndSave();
    // Still the one run from before: the interrupted one went to the usage record only.
    EXPECT_EQ(runs.runs.size(), 1u);
    EXPECT_FALSE(usage.runEnds.back().finished);
}

// The writer thread as a crash sees it: writes reach the disk in the order they were handed over, and the
// process dies the moment the runner's game-over slot is on disk. What the settings file holds then is all that
// survives.
class KilledAtTheGameOver final : public SerialWriter {
public:
    // Keeps a reference to the runner, so the view that owns the game must live as long as this
    // writer is in use.
    KilledAtTheGameOver(const Game& runner, std::filesystem::path settingsFile)
        : runner_(runner), settingsFile_(std::move(settingsFile)) {}
    // Spaced or not, each write lands in the order handed over.
    void submit(const std::string& key, Write write, Done, std::chrono::milliseconds) override {
        // Nothing lands after the end, so the files stay as the dead process would leave them.
        if (killed) return;
        // Run at once on the calling thread, which makes the order of the submit calls the order
        // on disk.
        write();
        // The settings file submits under its own path and the store under the slot's name, so the
        // key tells the two apart.
        if (key == settingsFile_.string()) ++settingsWrites;
        if (key == "runner" && runner_.state == GameState::dead) {
            killed = true;
            // Read right after the slot was written, so it holds just the settings writes that
            // came before the slot.
            std::ifstream in(settingsFile_);
            survivingSettings.assign(std::istreambuf_iterator<char>(in), {});
        }
    }
    // Nothing is ever waiting, since submit has done its write before it returns.
    void drain() override {}

    bool killed = false;
    int settingsWrites = 0;
    std::string survivingSettings;

private:
    const Game& runner_;
    std::filesystem::path settingsFile_;
};

TEST_F(GameViewTest, AFinishedRunIsInTheSettingsFileBeforeItsGameOverSlotIsWritten) {
    UsageStatisticsStore statistics(defaults, TimeZone::named("UTC"));
    ManualQueue queue(clock);
    // Nothing listens there: the run stays queued.
    LeaderboardService service("http://127.0.0.1:1", defaults, [] { return std::optional<std::string>(); }, queue);
    // Built without make, because this test needs the real usage store and leaderboard service in
    // place of the recorders.
    view = std::make_unique<GameView>(Rect(0, 0, 288, 32), settings, [] { return 1; }, &store(), &statistics);
    GameView& v = *view;
    v.leaderboard = &service;
    v.settingsFile = &defaults;
    KilledAtTheGameOver writer(runnerOf(v), defaults.file());
    // One writer for both files, since the question is the order of writes between them.
    store().setWriter(&writer);
    defaults.setWriter(&writer);

    v.setFocused(true);
    v.setScreen(Screen::runner);
    v.keyDown(key(k::space));
    v.keyUp(key(k::space));
    int writesBeforeTheEnd = 0;
    for (int i = 0; i < 60 * 120 && !writer.killed; ++i) {
        // Noted before each frame, so that after the loop the difference is the number of settings
        // writes in the last frame alone.
        writesBeforeTheEnd = writer.settingsWrites;
        frame();
    }
    ASSERT_TRUE(writer.killed) << "the runner hit an obstacle";
    // Usage, best score and queued run have to go out together: with several writes, a crash
    // between them could keep one part and lose another.
    EXPECT_EQ(writer.settingsWrites - writesBeforeTheEnd, 1) << "the run's end is one write of the settings file";
    // The writer is a local object, so defaults and store must let go of it before the test ends.
    defaults.setWriter(nullptr);
    store().setWriter(nullptr);

    // The surviving text goes to a file of its own, and new stores are opened on it. They can find
    // only what was on disk at the crash.
    const auto left = std::filesystem::path(dir.path() / "after the crash.json");
    std::ofstream(left) << writer.survivingSettings;
    Defaults after(left);
    UsageStatisticsStore counted(after, TimeZone::named("UTC"));
    EXPECT_EQ(counted.snapshot().games.at("runner").finishedRunCount, 1);
    EXPECT_GT(counted.snapshot().games.at("runner").activeSeconds, 0);
    LeaderboardService queued("http://127.0.0.1:1", after, [] { return std::optional<std::string>(); }, queue);
    ASSERT_EQ(queued.loadPendingRuns().size(), 1u) << "the finished run is queued for the leaderboard";
    EXPECT_EQ(queued.loadPendingRuns()[0].gameId, "runner");
    EXPECT_EQ(queued.loadPendingRuns()[0].score, runnerOf(v).score);
}

TEST_F(GameViewTest, PerformDrivesThePuzzleOrTheRunner) {
    auto& v = make();
    v.setFocused(true);
    v.setScreen(Screen::twenty48);
    v.perform(GameControlAction::start);
    EXPECT_EQ(twenty48Of(v).state(), GameState::running);
    EXPECT_EQ(runnerOf(v).state, GameState::idle);
    v.perform(GameControlAction::pause);
    EXPECT_EQ(twenty48Of(v).state(), GameState::running) << "2048 does not pause";

    v.setScreen(Screen::runner);
    v.perform(GameControlAction::start);
    EXPECT_EQ(runnerOf(v).state, GameState::running);
    // A start by action is not a held key, so no jump may be left hanging that only a key release
    // would end.
    EXPECT_FALSE(runnerOf(v).jumpHeld);
    v.perform(GameControlAction::pause);
    EXPECT_EQ(runnerOf(v).state, GameState::paused);
    v.perform(GameControlAction::resume);
    EXPECT_EQ(runnerOf(v).state, GameState::running);
    v.perform(GameControlAction::restart);
    // Restart leaves the runner idle, ready for a new start, and does not begin a run itself.
    EXPECT_EQ(runnerOf(v).state, GameState::idle);
}

TEST_F(GameViewTest, PerformOnAGameScreenWithoutItsModelLeavesTheRunnerAlone) {
    auto& v = make();
    v.setFocused(true);
    v.setScreen(Screen::pong);
    // Start or restart meant for the pong screen must not fall through to the runner behind it.
    for (auto action : {GameControlAction::start, GameControlAction::restart}) {
        v.perform(action);
        EXPECT_EQ(runnerOf(v).state, GameState::idle);
    }
}

TEST_F(GameViewTest, AKeyHandedOnFromAPuzzleScreenStillSaves) {
    auto& v = make(true);
    v.setFocused(true);
    v.setScreen(Screen::twenty48);
    auto contents = [&] {
        std::ifstream in(store().currentFile("runner"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = contents();
    // Changes the model behind the view's back, so the file is out of date until some save pass
    // runs.
    runnerOf(v).score = 77;
    // The view turns the key down, yet the save pass must run on this way out of keyDown too.
    EXPECT_FALSE(v.keyDown(key(k::p, k::controlFlag, "p"))) << "2048 has no pause: Ctrl+P travels on";
    EXPECT_NE(contents(), before) << "the key's save pass wrote the changed runner";
}

TEST_F(GameViewTest, HelpTextNamesTheOpenShortcut) {
    auto& v = make();
    EXPECT_EQ(v.accessibilityHelp(), "Double-tap either Alt key to play.");
    // Two modifiers and key code 96, which the help text below spells as F5.
    settings.setOpenShortcut(OpenShortcut{k::controlFlag | k::optionFlag, 96, false});
    v.applySettings();
    EXPECT_EQ(v.accessibilityHelp(), "Press Ctrl-Alt-F5 to play.");
    settings.setFarmNotifications(true);
    // Switching farm notices on changes the text only when there is a crop to report, and here
    // there is none.
    v.applySettings();
    EXPECT_EQ(v.accessibilityHelp(), "Press Ctrl-Alt-F5 to play.") << "no bed is ready";
    EXPECT_EQ(v.menuView().readyCropCount(), 0);
}

TEST_F(GameViewTest, BackButtonFadesWithTheSettingsPageAsThePanelCloses) {
    auto& v = make();
    v.setNotchSize(200, 32);
    v.setFocused(true);
    v.setScreen(Screen::settings);
    for (int i = 0; i < 20; ++i) frame();  // past the cross-fade
    // The alpha is the open share of the page: at 32 + 153 it is 153 / 306 = 0.5, at 32 + 76.5 it
    // is 0.25, and with only the notch band left it is 0.
    struct Case {
        bool focused;
        double height;  // of the whole panel, notch band included
        double alpha;
    };
    // The settings page with one screen and no update is 306 points high.
    for (auto c : std::vector<Case>{{true, 32 + 306, 1},
                                    {true, 32 + 153, 0.5},
                                    {false, 32 + 76.5, 0.25},
                                    {false, 32, 0}}) {
        v.setFocused(c.focused);
        v.setFrame(Rect(0, 0, 380, c.height));
        v.layoutChrome(clock.monotonicNow());
        EXPECT_DOUBLE_EQ(v.backButton().alpha(), c.alpha) << c.height;
        EXPECT_EQ(v.backButton().isHidden(), c.alpha <= 0) << c.height;
        // The button keeps to the top right corner: x is 350, and y is 26 below the current
        // height, so 312 when fully open at 338.
        EXPECT_EQ(v.backButton().frame(), Rect(380 - 30, c.height - 26, 20, 20)) << c.height;
        EXPECT_TRUE(v.settingsButton().isHidden()) << "the back button takes the settings button's place";
    }
}

TEST_F(GameViewTest, SavePassWritesChangedSlotsAndTheScreen) {
    auto& v = make(true);
    v.setFocused(true);
    v.setScreen(Screen::runner);
    auto runnerFile = store().currentFile("runner");
    auto navigationFile = store().currentFile("navigation");
    ASSERT_TRUE(std::filesystem::exists(runnerFile));
    ASSERT_TRUE(std::filesystem::exists(navigationFile));
    // The second pass has nothing new to write, which shows in the file's time staying as it is.
    auto stamp = std::filesystem::last_write_time(runnerFile);
    v.saveProgress();
    EXPECT_EQ(std::filesystem::last_write_time(runnerFile), stamp) << "an unchanged runner is not rewritten";
    EXPECT_FALSE(v.lastSaveError());

    // A restart program finds the screen and the paused runner again.
    v.keyDown(key(k::space));
    frame();
    v.pauseAllAndSave();
    const auto time = runnerOf(v).time;
    // The view goes first, because it holds a pointer to the store.
    view.reset();
    store_.reset();
    auto& again = make(true);
    EXPECT_EQ(again.screen(), Screen::runner);
    // The run was saved paused, so after a restart it waits for the player instead of running on
    // at once.
    EXPECT_EQ(runnerOf(again).state, GameState::paused);
    EXPECT_EQ(runnerOf(again).time, time);
}

TEST_F(GameViewTest, NavigationRestoreRules) {
    // A known page that is not a game, such as settings, opens the menu without a word. An unknown
    // name or a value that is not a string opens it with a notice.
    struct Case {
        const char* payload;
        Screen expected;
        bool notice;
    };
    for (auto c : std::vector<Case>{{"\"settings\"", Screen::menu, false},
                                    {"\"twenty48\"", Screen::twenty48, false},
                                    {"\"nowhere\"", Screen::menu, true},
                                    {"[1]", Screen::menu, true}}) {
        view.reset();
        store_.reset();
        std::filesystem::remove_all(dir.path() / "SavedGames");
        // Written through the store, so the envelope is valid and only the payload is put to the
        // test.
        store().save(files::Bytes(c.payload, c.payload + std::strlen(c.payload)), "navigation");
        // Dropped so that make opens a new store, which has to read the slot from disk.
        store_.reset();
        auto& v = make(true);
        EXPECT_EQ(v.screen(), c.expected) << c.payload;
        EXPECT_EQ(v.lastSaveError().has_value(), c.notice) << c.payload;
        if (c.notice) {
            EXPECT_EQ(*v.lastSaveError(), "A saved game could not be loaded. The other games are available.");
        }
    }
}

TEST_F(GameViewTest, StoredBestsRaiseTheGamesAndA2048BestIsRecorded) {
    settings.recordBest(500, ArcadeGame::runner);
    auto& v = make();
    EXPECT_EQ(runnerOf(v).best, 500);
    EXPECT_EQ(twenty48Of(v).best(), 0);
    // Calls the game's callback by hand, which shows that the view has tied it to the settings.
    runnerOf(v).onNewBest(900);
    EXPECT_EQ(settings.bestScore(ArcadeGame::runner), 900);
}

// A stored best a game's own restore check refuses is read as the nearest valid value: the save written with
// it loads at the next start, and the defaults file keeps its value.
TEST_F(GameViewTest, StoredBestsOutsideAGamesBoundsAreReadAsTheNearestValidOne) {
    // A 2048 best must be a power of two. 1000 is 24 from 1024 and 488 from 512, so it becomes
    // 1024; 700 is 188 from 512 and 324 from 1024, so it becomes 512. The last case goes up to 2
    // to the power of 40.
    struct Case {
        std::int64_t stored2048, best2048;
    };
    const std::int64_t beyond = 2'000'000'000'000;
    for (const Case& c : {Case{1000, 1024}, Case{700, 512}, Case{4096, 4096},
                          Case{1'000'000'000'000, 1'099'511'627'776}}) {
        view.reset();
        store_.reset();
        std::filesystem::remove_all(dir.path() / "SavedGames");
        defaults.setInteger(AppSettings::bestScoreKey(ArcadeGame::twenty48), c.stored2048);
        defaults.setInteger(AppSettings::bestScoreKey(ArcadeGame::runner), beyond);
        auto& v = make(true);
        EXPECT_EQ(twenty48Of(v).best(), c.best2048) << c.stored2048;
        // The runner's best has a plain upper bound instead: 2,000,000,000,000 is cut to
        // 1,000,000,000,000.
        EXPECT_EQ(runnerOf(v).best, 1'000'000'000'000) << c.stored2048;
        v.setFocused(true);
        v.setScreen(Screen::twenty48);
        // Both games are put into play, so that both slots are saved with the adjusted bests
        // before the restart.
        v.keyDown(key(k::left));
        v.setScreen(Screen::runner);
        v.keyDown(key(k::space));
        frame();
        v.pauseAllAndSave();
        view.reset();
        store_.reset();
        auto& again = make(true);
        EXPECT_FALSE(again.lastSaveError()) << c.stored2048 << ": " << again.lastSaveError().value_or("");
        EXPECT_EQ(runnerOf(again).state, GameState::paused) << "the runner's save loaded";
        // Only the value read into the game is adjusted. Neither playing nor saving writes it back
        // over the stored one.
        EXPECT_EQ(settings.bestScore(ArcadeGame::twenty48), c.stored2048) << "the defaults keep their value";
        EXPECT_EQ(settings.bestScore(ArcadeGame::runner), beyond);
    }
}

TEST(GameViewSeeds, ModelsMadeInOneMillisecondGetDistinctSeeds) {
    std::set<std::uint64_t> seeds;
    // 50 calls in a row mostly fall into the same millisecond, so a seed taken from the time alone
    // would repeat.
    for (int i = 0; i < 50; ++i) seeds.insert(GameView::nextModelSeed());
    EXPECT_EQ(seeds.size(), 50u);
}

}  // namespace

TEST_F(GameViewTest, CloudSnapshotsRestoreGameSlotsOnly) {
    // Put in before make, so store() finds it and does not create its usual one. This store
    // accepts a snapshot by its signature text.
    store_ = std::make_unique<GameSaveStore>(
        dir.path() / "SavedGames", [this] { return clock.now(); },
        [](const CloudSaveSnapshot& snapshot) { return snapshot.signature == std::optional<std::string>("trusted"); });
    auto& v = make(true);
    v.setFocused(true);
    v.setScreen(Screen::runner);
    v.keyDown(key(k::space));
    for (int i = 0; i < 30; ++i) frame();
    v.pauseAllAndSave();
    // Taken at the first pause; the run then goes on, so that restoring it later visibly turns the
    // time back.
    const auto earlier = store().cloudSnapshot("runner");
    ASSERT_TRUE(earlier);
    const double earlierTime = runnerOf(v).time;
    v.perform(GameControlAction::resume);
    for (int i = 0; i < 30; ++i) frame();
    v.pauseAllAndSave();
    const double laterTime = runnerOf(v).time;
    ASSERT_GT(laterTime, earlierTime);

    // Digest and signature are right for each payload, so a refusal below comes from the slot or
    // the content.
    auto cloud = [&](std::string slot, std::string_view payload) {
        CloudSaveSnapshot snapshot;
        snapshot.slotId = std::move(slot);
        snapshot.revision = Uuid::random();
        snapshot.modifiedAt = clock.now();
        snapshot.payload = files::Bytes(payload.begin(), payload.end());
        snapshot.payloadSha256 = cloudsig::payloadDigest(snapshot.payload);
        snapshot.signature = "trusted";
        return snapshot;
    };
    auto fileText = [&] {
        std::ifstream in(store().currentFile("runner"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = fileText();
    // One slot that exists but holds no game, one unknown slot, and one game slot whose payload
    // cannot be parsed. Each must throw before the screen, the running game or the file has
    // changed.
    for (const auto& refused : {cloud("navigation", "\"farm\""), cloud("elsewhere", "{}"), cloud("runner", "nope")}) {
        SCOPED_TRACE(refused.slotId);
        EXPECT_THROW(v.applyCloudSnapshot(refused), std::exception);
        EXPECT_EQ(v.screen(), Screen::runner);
        EXPECT_EQ(runnerOf(v).time, laterTime);
        EXPECT_EQ(fileText(), before);
    }

    const std::string earlierPayload(earlier->payload.begin(), earlier->payload.end());
    v.applyCloudSnapshot(cloud("runner", earlierPayload));
    // The game is fetched again through runnerOf, so the check does not rest on a reference taken
    // before the restore.
    EXPECT_EQ(runnerOf(v).time, earlierTime);
    // The snapshot's signature is stored with the slot, so the save can be handed out again as it
    // came.
    EXPECT_EQ(store().cloudSnapshot("runner")->signature, std::optional<std::string>("trusted"));
    runnerOf(v).onNewBest(12345);
    EXPECT_EQ(settings.bestScore(ArcadeGame::runner), 12345) << "the restored game's callbacks are wired again";
    v.saveProgress();
    // A save pass after the restore must go through as usual, with the slot that the snapshot
    // replaced.
    EXPECT_FALSE(v.lastSaveError());
}
