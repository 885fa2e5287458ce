// What the controls tell a screen reader: their roles, texts and states as the window's tree takes them, and
// the order and extent of the element list a window builds from its views.
#include "platform/base/Clock.h"
#include "platform/base/MainQueue.h"
#include "platform/view/Accessibility.h"
#include "ui/GameMenuControls.h"
#include "ui/ScoreBadge.h"
#include "ui/ShortcutButton.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace lumetto;

namespace {

// Each test gets a hand-driven clock and queue as the shared ones, so time and queued work move
// when the test moves them and not with the machine's own time.
class AccessibilityTexts : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setShared(&clock);
        MainQueue::setShared(&queue);
    }
    // The shared pointers refer to members of this fixture, so they are cleared here, before the
    // fixture is destroyed and they would dangle.
    void TearDown() override {
        Clock::setShared(nullptr);
        MainQueue::setShared(nullptr);
    }
    ManualClock clock;
    // The queue takes the clock by reference, and members are built in order of declaration, so
    // the clock has to stay above it.
    ManualQueue queue{clock};
};

struct Expected {
    AccessibilityRole role;
    std::string label, value, help;
};

// The ASSERT guards the dereferences below it. On a view without an element it leaves this helper
// only, so the calling test goes on with its next row. Roles are compared as text so that a
// failure prints their names.
void expectElement(const View& view, const Expected& expected, const std::string& what) {
    const auto element = view.accessibilityElement();
    ASSERT_TRUE(element) << what;
    EXPECT_EQ(toString(element->role), toString(expected.role)) << what;
    EXPECT_EQ(element->label, expected.label) << what;
    EXPECT_EQ(element->value, expected.value) << what;
    EXPECT_EQ(element->help, expected.help) << what;
}

TEST_F(AccessibilityTexts, TilesBadgesAndHintsSayWhatTheyShow) {
    GameTile pong(ArcadeGame::pong), combat(ArcadeGame::idleCombat), farm(ArcadeGame::farm);
    farm.setReadyCropCount(3);
    GameTile favourite(ArcadeGame::snake);
    favourite.setFavorite(true);
    // The count goes up to 2 and back to 0, so the row checks that the harvest text is taken away
    // again, which a tile that never had crops could not show.
    GameTile harvested(ArcadeGame::farm);
    harvested.setReadyCropCount(2);
    harvested.setReadyCropCount(0);
    ScoreBadge best("trophy-fill", "Best", gfx::Color::white());
    best.setValue(120);
    ShortcutButton play("Space", "to play");
    // An explicit label replaces the text made of shortcut and caption: without it this hint would
    // read "Space to play", just as the one below reads "P to pause".
    play.accessibilityLabel = "Play selected game, Space";
    ShortcutButton pause("P", "to pause");
    SettingsButton settings;
    SettingsButton leaderboards("trophy-fill", "Leaderboards", 14);

    struct Case {
        // Points to a control declared above, which lives until the end of the test; the base
        // pointer lets one table hold controls of different classes.
        const View* view;
        Expected expected;
        const char* what;
    };
    const std::vector<Case> cases{
        {&pong, {AccessibilityRole::button, "Pong", "", ""}, "a tile"},
        {&combat, {AccessibilityRole::button, "Idle Combat, not available yet", "", ""}, "the unavailable tile"},
        {&farm, {AccessibilityRole::button, "Farm, 3 crops ready to harvest", "", ""}, "the farm with crops"},
        {&harvested, {AccessibilityRole::button, "Farm", "", ""}, "the farm harvested"},
        {&favourite, {AccessibilityRole::button, "Snake", "Favorite", ""}, "a favourite"},
        {&best, {AccessibilityRole::staticText, "Best 120", "", ""}, "the best badge"},
        {&play, {AccessibilityRole::button, "Play selected game, Space", "", ""}, "a labelled hint"},
        {&pause, {AccessibilityRole::button, "P to pause", "", ""}, "a hint without a label"},
        {&settings, {AccessibilityRole::button, "Settings", "", ""}, "the gear button"},
        {&leaderboards, {AccessibilityRole::button, "Leaderboards", "", ""}, "the trophy button"},
    };
    for (const auto& c : cases) expectElement(*c.view, c.expected, c.what);
    // The badge is one element: its icon and number are not elements of their own.
    EXPECT_EQ(accessibilityElements(&best), std::vector<View*>{&best});
}

TEST_F(AccessibilityTexts, CategorySwitchStepsThroughItsTabsAndStopsAtTheEnds) {
    GameCategorySwitch category;
    std::vector<GameMenuTab> picked;
    // Plays the part of the switch's owner: it records the pick and hands it back through update,
    // so that the next step starts from the new tab. The inner update is not animated and leaves
    // the recorded list alone.
    category.onSelect = [&](GameMenuTab tab, bool animated) {
        EXPECT_TRUE(animated);
        picked.push_back(tab);
        category.update(category.tabs(), tab, false);
    };
    // Puzzles is the third of four tabs, so one step up reaches the last tab and the second step
    // has nowhere to go.
    category.update({GameMenuTab::favorites, GameMenuTab::arcade, GameMenuTab::puzzles, GameMenuTab::idle},
                    GameMenuTab::puzzles, false);
    expectElement(category,
                  {AccessibilityRole::popUpButton, "Game category", "Puzzles",
                   "Up from games selects this control. Left and Right change the category. Down returns to games."},
                  "the switch");
    EXPECT_TRUE(category.accessibilityElement()->adjustable);

    EXPECT_TRUE(category.accessibilityIncrement());
    EXPECT_TRUE(category.accessibilityIncrement());  // at the last tab: stays
    EXPECT_EQ(category.accessibilityElement()->value, "Idle");
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(category.accessibilityDecrement());
    // A step at either end still returns true and still calls onSelect with the unchanged tab. Two
    // steps up and four down therefore give six picks, with Idle and Favorites twice each.
    EXPECT_EQ(picked, (std::vector<GameMenuTab>{GameMenuTab::idle, GameMenuTab::idle, GameMenuTab::puzzles,
                                                GameMenuTab::arcade, GameMenuTab::favorites, GameMenuTab::favorites}));
    EXPECT_EQ(category.accessibilityElement()->value, "Favorites");

    // The selection flag is set directly, and refreshFocus is called after it, before the element
    // is read.
    category.isSelected = true;
    category.refreshFocus();
    EXPECT_TRUE(category.accessibilityElement()->focused);
}

// A view that is an element when given one, and may stand for everything inside it.
class Probe : public View {
public:
    // Empty means that the view is not an element itself; its subviews can still be listed.
    std::optional<AccessibilityElement> element;
    std::optional<AccessibilityElement> accessibilityElement() const override { return element; }
};

// Only the label and the covering flag are set, as the list is built from whole views and the
// other fields keep their defaults.
AccessibilityElement named(const std::string& label, bool covers = false) {
    AccessibilityElement element;
    element.label = label;
    element.coversSubviews = covers;
    return element;
}

TEST(AccessibilityElementList, ReadingOrderSkipsHiddenViewsAndStopsAtCoveringElements) {
    Probe root, group, first, second, hiddenBox, insideHidden, cover, insideCover, plain, insidePlain;
    root.element = named("root");
    first.element = named("first");
    second.element = named("second");
    hiddenBox.element = named("hidden");
    insideHidden.element = named("inside hidden");
    cover.element = named("cover", true);
    insideCover.element = named("inside cover");
    insidePlain.element = named("inside plain");
    root.addSubview(&group);  // not an element: only its subviews count
    group.addSubview(&first);
    group.addSubview(&second);
    root.addSubview(&hiddenBox);
    hiddenBox.addSubview(&insideHidden);
    // Hiding the box takes its whole subtree off the list: the inner view is not hidden itself and
    // still disappears.
    hiddenBox.setHidden(true);
    root.addSubview(&cover);
    cover.addSubview(&insideCover);
    root.addSubview(&plain);
    plain.addSubview(&insidePlain);

    // The walk goes depth first, a parent before its subviews and siblings in the order they were
    // added. "group" and "plain" are missing because they carry no element, yet their subviews are
    // listed; "cover" is listed and ends the walk below it.
    EXPECT_EQ(accessibilityElements(&root), (std::vector<View*>{&root, &first, &second, &cover, &insidePlain}));
    hiddenBox.setHidden(false);
    // Changes the flag in place on the same tree, so the longer list below comes from these two
    // switches alone and not from another arrangement of views.
    cover.element->coversSubviews = false;
    EXPECT_EQ(accessibilityElements(&root), (std::vector<View*>{&root, &first, &second, &hiddenBox, &insideHidden,
                                                                &cover, &insideCover, &insidePlain}));
    EXPECT_TRUE(accessibilityElements(nullptr).empty());
}

}  // namespace
