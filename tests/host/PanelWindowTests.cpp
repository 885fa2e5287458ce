// The panel window's filter of navigation-key repeats on the menu and leaderboard pages.
#include <gtest/gtest.h>

#include <vector>

#include "app/desktop/PanelWindow.h"

using namespace lumetto;

namespace {

// One key event in short form. The defaults let a plain first press be written as just {down,
// code}; a fourth value of true marks an auto-repeat.
struct Key {
    KeyEvent::Type type;
    keys::KeyCode code;
    keys::ModifierFlags modifiers = 0;
    bool repeat = false;
};

// Only these four fields are filled in; the rest of the KeyEvent keeps its default values.
KeyEvent event(const Key& key) {
    KeyEvent e;
    e.type = key.type;
    e.keyCode = key.code;
    e.modifiers = key.modifiers;
    e.isRepeat = key.repeat;
    return e;
}

// Bare down and up are event types, while keys::down and keys::up are the arrow keys, so {up,
// keys::down} is the release of the down arrow.
constexpr auto down = KeyEvent::Type::keyDown;
constexpr auto up = KeyEvent::Type::keyUp;

// One table row: the page state stays the same for the whole run of keys, and passes needs one
// entry for each key.
struct Sequence {
    const char* what;
    bool onNavigationPage;
    bool editingText;
    std::vector<Key> keys;
    // Which of the events pass, in order.
    std::vector<bool> passes;
};

}  // namespace

TEST(NavigationKeyFilter, OnePressIsOneAction) {
    const Sequence sequences[] = {
        {"held arrow: repeats dropped",
         true,
         false,
         {{down, keys::down}, {down, keys::down, 0, true}, {down, keys::down, 0, true}, {up, keys::down}},
         {true, false, false, true}},
        {"second press before the release",
         true,
         false,
         {{down, keys::returnKey}, {down, keys::returnKey}, {up, keys::returnKey}, {down, keys::returnKey}},
         {true, false, true, true}},
        {"two different keys",
         true,
         false,
         {{down, keys::left}, {down, keys::right}, {down, keys::space}},
         {true, true, true}},
        {"Super, Alt or Ctrl with an arrow passes",
         true,
         false,
         {{down, keys::up, keys::commandFlag, true},
          {down, keys::up, keys::controlFlag, true},
          {down, keys::up, keys::optionFlag},
          {down, keys::up, keys::optionFlag}},
         {true, true, true, true}},
        {"Shift does not make a command",
         true,
         false,
         {{down, keys::up, keys::shiftFlag}, {down, keys::up, keys::shiftFlag, true}},
         {true, false}},
        {"other keys are not filtered",
         true,
         false,
         {{down, keys::a}, {down, keys::a, 0, true}, {down, keys::escape}, {down, keys::escape}},
         {true, true, true, true}},
        {"text being edited", true, true, {{down, keys::returnKey}, {down, keys::returnKey, 0, true}}, {true, true}},
        {"game screens are not filtered",
         false,
         false,
         {{down, keys::space}, {down, keys::space, 0, true}, {down, keys::space}},
         {true, true, true}},
    };
    for (const auto& sequence : sequences) {
        // The filter remembers held keys between calls, so each row starts with a new one. The row
        // with left, right and space ends with no releases, and those keys would otherwise still
        // count as held in later rows.
        NavigationKeyFilter filter;
        std::vector<bool> passes;
        // Order matters, because each answer depends on the events before it: return pressed twice
        // gives true, false, and only the release lets the next press through.
        for (const Key& key : sequence.keys)
            passes.push_back(!filter.shouldDrop(event(key), sequence.onNavigationPage, sequence.editingText));
        EXPECT_EQ(passes, sequence.passes) << sequence.what;
    }
}

TEST(NavigationKeyFilter, ReleasesAreSeenOnEveryScreenAndClearForgetsHeldKeys) {
    NavigationKeyFilter filter;
    EXPECT_FALSE(filter.shouldDrop(event({down, keys::up}), true, false));
    // The release arrives while a game screen is shown; the key is no longer held afterwards.
    EXPECT_FALSE(filter.shouldDrop(event({up, keys::up}), false, false));
    // This press passes only because the release above was noted off the navigation page; a key
    // still held would be dropped here.
    EXPECT_FALSE(filter.shouldDrop(event({down, keys::up}), true, false));
    EXPECT_EQ(filter.pressedNavigationKeys(), std::set<keys::KeyCode>{keys::up});
    // Losing the keyboard means the release will never come.
    filter.clear();
    // The up arrow was pressed above and not released, so without clear() this would count as a
    // second press and be dropped.
    EXPECT_FALSE(filter.shouldDrop(event({down, keys::up}), true, false));
}
