/*
 * Checks which main menu command a key event leads to, and what the menu table holds. Events are
 * built by press, handed to mainMenuCommand and compared with the expected command or with none.
 * The cases cover which modifiers count, and when the printed letter or the key's place decides.
 */
#include <gtest/gtest.h>

#include "app/MainMenu.h"
#include "platform/view/Events.h"

namespace lumetto {
namespace {

// Leaves the type at its default, which has to count as a key press for the cases to pass.
KeyEvent press(keys::KeyCode code, keys::ModifierFlags modifiers, std::string printed) {
    KeyEvent event;
    event.keyCode = code;
    event.modifiers = modifiers;
    event.charactersIgnoringModifiers = std::move(printed);
    return event;
}

TEST(MainMenu, KeyEquivalents) {
    using namespace keys;
    struct Case {
        KeyEvent event;
        std::optional<MainMenuCommand> command;
    };
    // Control, Command or both will do and Caps Lock is ignored, but adding Shift or Option gives
    // nullopt. So does a letter without a command, as "r" shows.
    const Case cases[] = {
        {press(q, controlFlag, "q"), MainMenuCommand::quit},
        {press(q, commandFlag, "q"), MainMenuCommand::quit},
        {press(x, controlFlag, "x"), MainMenuCommand::cut},
        {press(c, controlFlag, "c"), MainMenuCommand::copy},
        {press(v, commandFlag, "v"), MainMenuCommand::paste},
        {press(a, controlFlag | commandFlag, "a"), MainMenuCommand::selectAll},
        {press(q, controlFlag | capsLockFlag, "Q"), MainMenuCommand::quit},
        // The printed letter decides: on AZERTY the key at A's place prints "q".
        {press(a, controlFlag, "q"), MainMenuCommand::quit},
        {press(q, controlFlag, "a"), MainMenuCommand::selectAll},
        // A layout without Latin letters falls back to the key's place.
        {press(q, controlFlag, "й"), MainMenuCommand::quit},
        {press(q, 0, "q"), std::nullopt},
        {press(q, optionFlag, "q"), std::nullopt},
        {press(q, controlFlag | shiftFlag, "q"), std::nullopt},
        {press(q, controlFlag | optionFlag, "q"), std::nullopt},
        {press(r, controlFlag, "r"), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mainMenuCommand(c.event), c.command)
            << "key " << c.event.keyCode << " mods " << c.event.modifiers << " " << c.event.charactersIgnoringModifiers;
    }
    // Same key and modifiers as the first case, so only the type can change the result.
    KeyEvent release = press(q, controlFlag, "q");
    release.type = KeyEvent::Type::keyUp;
    EXPECT_EQ(mainMenuCommand(release), std::nullopt);
}

TEST(MainMenu, TableHoldsTheApplicationAndEditMenus) {
    ASSERT_EQ(mainMenuEntries.size(), 5u);
    EXPECT_EQ(mainMenuEntries[0].title, "Quit Lumetto");
    EXPECT_EQ(mainMenuEntries[0].menu, "");
    // Entry 0 is the Quit entry checked above, so the loop starts at 1 and covers the four others.
    for (std::size_t i = 1; i < mainMenuEntries.size(); ++i) EXPECT_EQ(mainMenuEntries[i].menu, "Edit");
}

}  // namespace
}  // namespace lumetto
