// The onboarding page: its stages, sentences with key caps, keyboard focus, the permission poll, the name
// check, and the player-name suggestions.
#include "app/AppSettings.h"
#include "leaderboard/LeaderboardModel.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainQueue.h"
#include "support/TempDir.h"
#include "support/TestViewHost.h"
#include "ui/OnboardingView.h"
#include "ui/PlayerNameGenerator.h"

#include <gtest/gtest.h>

#include <set>

using namespace lumetto;
namespace k = keys;
using Stage = OnboardingView::Stage;
using Piece = OnboardingView::Piece;

namespace {

TEST(OnboardingStage, RawValuesAndHeights) {
    struct Case {
        int raw;
        std::optional<Stage> stage;
        double height;
    };
    // Raw value 3 is a gap between 2 and 4, so it must give nullopt just like 7 and -1. The height
    // of a nullopt row is a filler that is never compared, because the body checks heights only
    // where a stage exists.
    for (const Case& c : std::vector<Case>{{0, Stage::welcome, 134},
                                           {1, Stage::keyboard, 240},
                                           {2, Stage::accessibility, 148},
                                           {3, std::nullopt, 0},
                                           {4, Stage::playerName, 158},
                                           {7, std::nullopt, 0},
                                           {-1, std::nullopt, 0}}) {
        EXPECT_EQ(OnboardingView::stageFromRaw(c.raw), c.stage) << c.raw;
        if (c.stage) {
            EXPECT_EQ(OnboardingView::rawValue(*c.stage), c.raw);
            EXPECT_EQ(OnboardingView::height(*c.stage), c.height);
        }
    }
}

// The shortcut's own pieces are spliced between a fixed opening and the Esc ending, so the same
// stage yields seven pieces for the default double tap and ten for Ctrl+Alt+F5.
TEST(OnboardingStage, SentencesNameTheShortcutInKeyCaps) {
    const Piece::Kind T = Piece::Kind::text, K = Piece::Kind::key;
    EXPECT_EQ(OnboardingView::sentence(Stage::welcome, OpenShortcut::defaultShortcut()),
              (std::vector<Piece>{{T, "11 tiny games live here. "},
                                  {T, "Double-tap the "},
                                  {K, "Alt"},
                                  {T, " key"},
                                  {T, " to open them. "},
                                  {K, "Esc"},
                                  {T, " tucks them away."}}));
    // Modifiers come first, Ctrl before Alt, then the key. The spaces between caps are text
    // pieces, so they never become caps themselves.
    const OpenShortcut combination{k::controlFlag | k::optionFlag, k::f5, false};
    EXPECT_EQ(OnboardingView::sentence(Stage::welcome, combination),
              (std::vector<Piece>{{T, "11 tiny games live here. "},
                                  {T, "Press "},
                                  {K, "Ctrl"},
                                  {T, " "},
                                  {K, "Alt"},
                                  {T, " "},
                                  {K, "F5"},
                                  {T, " to open them. "},
                                  {K, "Esc"},
                                  {T, " tucks them away."}}));
    EXPECT_EQ(OnboardingView::sentence(Stage::accessibility, combination)[3], (Piece{K, "Alt"}));
}

TEST(PlayerNames, EveryPairFitsThePublicNameRuleAndDrawsAreUniform) {
    const auto& names = PlayerNameGenerator::names();
    // 30 first words times 38 second words give 1140 names, so the valid indexes run from 0 to
    // 1139.
    EXPECT_EQ(names.size(), 30u * 38u);
    EXPECT_EQ(names.front(), "Happy Leopard");
    EXPECT_EQ(names.back(), "Lively Crane");
    for (const auto& name : names) {
        EXPECT_EQ(std::count(name.begin(), name.end(), ' '), 1) << name;
        EXPECT_TRUE(LeaderboardModel::isValidPublicName(name)) << name;
    }
    // The high word of word × count picks the index; a low word under 2^64 mod 1140 (= 796) is drawn again.
    EXPECT_EQ(PlayerNameGenerator::randomName([] { return ~std::uint64_t{0}; }), "Lively Crane");
    // 0xC000000000000001 is three quarters of 2^64 plus 1. Times 1140 that gives a high word of
    // 855 and a low word of 1140, which is not under 796 and so is kept. Without the final 1 the
    // low word would be 0 and the draw would be rejected too.
    std::vector<std::uint64_t> words{0, 0xC000000000000001};  // 0 is rejected, then index 855
    std::size_t drawn = 0;
    // at() throws on a third draw, so a generator that rejects too much fails here instead of
    // reading past the two words.
    EXPECT_EQ(PlayerNameGenerator::randomName([&] { return words.at(drawn++); }), "Groovy Newt");
    EXPECT_EQ(drawn, 2u);
    std::set<std::string> seen;
    // Fifty uniform draws from 1140 names repeat about once on average, so more than 30 distinct
    // names leaves ample room for chance.
    for (int i = 0; i < 50; ++i) seen.insert(PlayerNameGenerator::randomName());
    EXPECT_GT(seen.size(), 30u) << "the system source spreads its picks";
}

class OnboardingTest : public ::testing::Test {
protected:
    // The manual clock and queue must be shared before make() builds the page, so that the
    // permission poll runs on time the test controls.
    void SetUp() override {
        Clock::setShared(&clock);
        MainQueue::setShared(&queue);
    }
    // The page and its host go first, while the manual clock and queue are still installed. The
    // shared pointers are then cleared before the members they point to are destroyed.
    void TearDown() override {
        page.reset();
        host.reset();
        Clock::setShared(nullptr);
        MainQueue::setShared(nullptr);
    }

    // Builds the page from stubbed services and hooks its callbacks to the counters below. Call it
    // once per test, before key() or focused(), which use the host and page it creates.
    OnboardingView& make() {
        OnboardingServices services;
        // Reads the member at each call, so a test can grant the permission later by setting
        // trusted.
        services.isAccessibilityTrusted = [this] { return trusted; };
        services.isValidName = &LeaderboardModel::isValidPublicName;
        services.trimmedName = &LeaderboardModel::trimmedName;
        // A fixed seed lets the join test compare the whole name and seed pair.
        services.makeAvatarSeed = [] { return std::string("seed-1"); };
        page = std::make_unique<OnboardingView>(settings, services);
        page->setFrame(Rect(0, 0, 320, 158));
        host = std::make_unique<lumetto::testing::TestViewHost>(page.get());
        page->onAdvance = [this] { ++advances; };
        page->onAccessibilityLater = [this] { ++laters; };
        page->onEscape = [this] { ++escapes; };
        page->onHeightChange = [this] { ++heightChanges; };
        page->onJoin = [this](const std::string& name, const std::string& seed) { joins.push_back({name, seed}); };
        return *page;
    }
    void key(k::KeyCode code, k::ModifierFlags modifiers = 0) {
        host->dispatchKey(lumetto::testing::keyDown(code, "", modifiers));
    }
    // Searches only the buttons the page currently offers for focus, and returns null when none of
    // them has it.
    OnboardingButton* focused() {
        for (auto* button : page->focusableButtons())
            if (button->isFocused()) return button;
        return nullptr;
    }

    // Declaration order matters: the queue needs the clock, the defaults file lives in the
    // temporary directory, and the settings are built on the defaults.
    TempDir dir;
    ManualClock clock;
    ManualQueue queue{clock};
    Defaults defaults{dir.path() / "defaults.json"};
    AppSettings settings{defaults};
    std::unique_ptr<OnboardingView> page;
    std::unique_ptr<lumetto::testing::TestViewHost> host;
    bool trusted = false;
    int advances = 0, laters = 0, escapes = 0, heightChanges = 0;
    std::vector<std::pair<std::string, std::string>> joins;
};

TEST_F(OnboardingTest, TheKeyboardCyclesThroughTheButtonsAndPressesTheFocusedOne) {
    auto& p = make();
    p.focusFirstControl();
    EXPECT_EQ(focused(), &p.continueButton());
    key(k::returnKey);
    EXPECT_EQ(advances, 1);

    // The test sets the stage itself, since onAdvance here only counts. With trusted still false,
    // Continue gives way to the two permission buttons, and the focus moves to the first without
    // another focusFirstControl().
    p.setStage(Stage::accessibility);
    EXPECT_EQ(heightChanges, 1);
    EXPECT_TRUE(p.continueButton().isHidden());
    EXPECT_FALSE(p.settingsButton().isHidden());
    EXPECT_EQ(focused(), &p.settingsButton());
    key(k::tab);
    EXPECT_EQ(focused(), &p.notNowButton());
    key(k::tab);
    EXPECT_EQ(focused(), &p.settingsButton()) << "Tab wraps";
    // With two buttons, Shift+Tab from the first wraps back to the last. The Right arrow then
    // wraps forwards in the same way.
    key(k::tab, k::shiftFlag);
    EXPECT_EQ(focused(), &p.notNowButton());
    key(k::right);
    EXPECT_EQ(focused(), &p.settingsButton());
    // Space presses Settings here, so laters stays 0. Left then wraps to Not now, where the same
    // key counts.
    key(k::space);
    EXPECT_EQ(laters, 0);
    key(k::left);
    key(k::space);
    EXPECT_EQ(laters, 1) << "Not now";
    key(k::escape);
    EXPECT_EQ(escapes, 1);
}

TEST_F(OnboardingTest, ThePermissionPollSwitchesTheControlsWithinASecond) {
    auto& p = make();
    p.setStage(Stage::accessibility);
    EXPECT_TRUE(p.isPolling());
    trusted = true;
    // advance() only moves the time; drain() runs the work that has fallen due. At 0.5 s the page
    // still holds the old answer, and the second half second brings the poll.
    clock.advance(0.5);
    queue.drain();
    EXPECT_FALSE(p.lastPermission());
    clock.advance(0.5);
    queue.drain();
    EXPECT_TRUE(p.lastPermission());
    EXPECT_FALSE(p.continueButton().isHidden());
    EXPECT_TRUE(p.settingsButton().isHidden() && p.notNowButton().isHidden());
    // The hidden buttons must leave the focus cycle as well, or Tab could land on a control nobody
    // sees.
    EXPECT_EQ(p.focusableButtons(), std::vector<OnboardingButton*>{&p.continueButton()});
    key(k::returnKey);
    EXPECT_EQ(advances, 1) << "Continue alone once trusted";

    p.setStage(Stage::playerName);
    EXPECT_FALSE(p.isPolling()) << "the poll runs on the permission stage only";
}

TEST_F(OnboardingTest, TheNameIsTrimmedAndCheckedBeforeItIsSent) {
    auto& p = make();
    p.setStage(Stage::playerName);
    const std::string suggestion = p.suggestedName();
    EXPECT_EQ(p.nameField().text(), suggestion);
    EXPECT_FALSE(p.nameField().isHidden());
    p.focusFirstControl();
    EXPECT_TRUE(p.nameField().isFirstResponder());

    struct Case {
        std::string typed;
        std::optional<std::string> joined;
    };
    // Trimming comes before the length check: "  ab  " shrinks to 2 characters, below the minimum
    // of 3, while "  a_1b \n" becomes a valid 4. The second row fails on its ï, and the third has
    // 17 characters, one over the limit.
    for (const Case& c : std::vector<Case>{{"  ab  ", std::nullopt},
                                           {"\tna\u00efve\n", std::nullopt},
                                           {"seventeen chars!!", std::nullopt},
                                           {"  a_1b \n", "a_1b"},
                                           {suggestion, suggestion}}) {
        joins.clear();
        // Ends the busy state that an accepted name leaves behind. Without it the last row would
        // find the field disabled and its Return ignored.
        p.showJoinResult(std::nullopt);
        p.nameField().setText(c.typed);
        key(k::returnKey);
        if (c.joined) {
            ASSERT_EQ(joins.size(), 1u) << c.typed;
            EXPECT_EQ(joins[0], std::make_pair(*c.joined, std::string("seed-1")));
            EXPECT_TRUE(p.isBusy());
            EXPECT_FALSE(p.nameField().isEnabled());
            EXPECT_FALSE(p.continueButton().isEnabled());
            key(k::returnKey);
            EXPECT_EQ(joins.size(), 1u) << "nothing more while the name is being saved";
        } else {
            EXPECT_TRUE(joins.empty()) << c.typed;
            EXPECT_EQ(p.validation(), "Use 3 to 16 allowed characters.") << c.typed;
            EXPECT_TRUE(p.nameField().isEnabled());
        }
    }
}

TEST_F(OnboardingTest, AnUnavailableSuggestionIsReplacedButATypedNameIsKept) {
    auto& p = make();
    p.setStage(Stage::playerName);
    const std::string unavailable = LeaderboardModel::nameUnavailable;
    // The suggestion may repeat; draw until it changes so that the replacement is visible.
    std::string before = p.suggestedName();
    // The field still holds the suggestion, so each refusal draws a new one. The limit of 20 makes
    // a page that never replaces it fail at the check below instead of looping forever.
    for (int i = 0; i < 20 && p.suggestedName() == before; ++i) {
        p.showJoinResult(unavailable);
        if (p.suggestedName() != before) break;
    }
    EXPECT_NE(p.suggestedName(), before);
    EXPECT_EQ(p.nameField().text(), p.suggestedName());
    EXPECT_EQ(p.validation(), unavailable);
    EXPECT_FALSE(p.isBusy());

    // Text that differs from the suggestion counts as typed by the player, so a refusal shows its
    // message but changes neither the field nor the suggestion.
    p.nameField().setText("Mine");
    before = p.suggestedName();
    p.showJoinResult(unavailable);
    EXPECT_EQ(p.nameField().text(), "Mine");
    EXPECT_EQ(p.suggestedName(), before);
    p.showJoinResult(std::string(LeaderboardModel::saveProfileFailed));
    EXPECT_EQ(p.validation(), LeaderboardModel::saveProfileFailed);
    // nullopt stands for success and clears the message left by the failure before it.
    p.showJoinResult(std::nullopt);
    EXPECT_TRUE(p.validation().empty());
}

TEST_F(OnboardingTest, TheNameFieldHandsTheFocusBackToTheButtonsAndEscapeCloses) {
    auto& p = make();
    p.setStage(Stage::playerName);
    p.focusFirstControl();
    // Tab makes the page itself first responder, and it then tracks which button has the focus.
    key(k::tab);
    EXPECT_TRUE(p.isFirstResponder());
    EXPECT_EQ(focused(), &p.continueButton());
    // Returns to the name field first, so that Escape is tested from there and not from a button.
    p.focusFirstControl();
    key(k::escape);
    EXPECT_EQ(escapes, 1);
}

}  // namespace
