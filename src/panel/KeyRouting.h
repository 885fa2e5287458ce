// Key routing as tables: on each screen a key with its modifiers maps to one command of the host, or goes to
// the game shown.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "games/GameTable.h"
#include "panel/Screen.h"
#include "platform/keys/KeyEvent.h"

namespace lumetto {

enum class KeyCommand : std::uint8_t {
    // Taken, and nothing happens.
    none,
    // Not taken: the key travels on to the next responder.
    passOn,
    // Handed to the game's own keys.
    toGame,
    // Offered to the game first; closes the panel when the game does not take it.
    toGameThenClose,
    closePanel,
    toMenu,
    restart,
    togglePause,
    menuLeft,
    menuRight,
    menuUp,
    menuDown,
    menuActivate,
    menuNextCategory,
    menuPreviousCategory,
    menuToggleFavorite,
    settingsUp,
    settingsDown,
    settingsLeft,
    settingsRight,
    settingsActivate,
    // Handed to the page shown: the leaderboard panel, or the onboarding page's own keys when the host has the
    // focus.
    toPage,
};

// One row: the key (or `anyKey`), matched by its unmodified characters instead when `characters` is set; it
// applies while one of `anyOf` is held (always when zero). Then a held `refused` modifier gives `whenRefused`,
// a repeat gives `onRepeat`, anything else `command`.
struct KeyRoute {
    static constexpr keys::KeyCode anyKey = 0xFFFE;

    keys::KeyCode key = anyKey;
    std::string_view characters{};
    keys::ModifierFlags anyOf = 0;
    keys::ModifierFlags refused = 0;
    KeyCommand command = KeyCommand::none;
    KeyCommand onRepeat = KeyCommand::none;
    KeyCommand whenRefused = KeyCommand::none;
};

struct KeyTable {
    std::span<const KeyRoute> routes;
    // For a key no route takes.
    KeyCommand otherwise;
};

// The command of the first route that takes the event, else the table's `otherwise`.
KeyCommand routeKey(const KeyTable& table, const KeyEvent& event);
KeyCommand routeKey(std::span<const KeyRoute> routes, const KeyEvent& event);
// The table of a page screen (menu, onboarding, settings, leaderboard).
KeyTable pageKeyTable(Screen screen);
// The table of a game's kind; a game screen without a row has only its ways out.
KeyTable gameKeyTable(ArcadeGame game, const GameRow* row);
// The command of a game's own host keys (its row's), or nothing when none takes the event.
std::optional<KeyCommand> routeRowKey(const GameRow& row, const KeyEvent& event);

}  // namespace lumetto
