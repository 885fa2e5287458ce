// The application's main menu: its commands as a table, reached through key equivalents in the panel.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/keys/KeyCodes.h"

namespace lumetto {

struct KeyEvent;

enum class MainMenuCommand { quit, cut, copy, paste, selectAll };

struct MainMenuEntry {
    std::string_view menu;  // "" for the application menu, else "Edit"
    std::string_view title;
    MainMenuCommand command;
    // The key equivalent as the layout prints it, and the key at its usual place when the layout prints
    // no Latin letter there.
    char letter;
    keys::KeyCode keyCode;
};

inline constexpr std::array<MainMenuEntry, 5> mainMenuEntries{{
    {"", "Quit Lumetto", MainMenuCommand::quit, 'q', keys::q},
    {"Edit", "Cut", MainMenuCommand::cut, 'x', keys::x},
    {"Edit", "Copy", MainMenuCommand::copy, 'c', keys::c},
    {"Edit", "Paste", MainMenuCommand::paste, 'v', keys::v},
    {"Edit", "Select All", MainMenuCommand::selectAll, 'a', keys::a},
}};

// The command a key press asks for: Ctrl or Super (either or both) with the entry's key, no Shift, no Alt.
std::optional<MainMenuCommand> mainMenuCommand(const KeyEvent& event);

}  // namespace lumetto
