// The table of the games that play: one row each, the only place that names them all. The host, the save slots
// and the control bar reach a game only through its row and its session.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "games/GameCatalogue.h"
#include "games/GameSession.h"
#include "platform/keys/KeyCodes.h"

namespace lumetto {

// What a key means to the host rather than to the game.
enum class HostCommand : std::uint8_t { toMenu, closePanel, restart, togglePause };

// A key the host answers on a game's screen: the key with every `required` modifier and none of `refused`.
struct GameKeyBinding {
    keys::KeyCode key;
    keys::ModifierFlags required = 0;
    keys::ModifierFlags refused = 0;
    HostCommand command;
    // Whether a held key's repeats run the command again.
    bool repeats = false;
};

struct GameRow {
    ArcadeGame game;
    // The save slot's key.
    std::string_view slotKey;
    // Points between the notch band and the top of the game area.
    double topMargin = 0;
    // The height the game fades in against while the opening panel uncovers it; 0: its own area's height.
    double revealHeight = 0;
    // Host keys of this game alone, looked up before those of its kind.
    std::span<const GameKeyBinding> keys{};
    std::unique_ptr<GameSession> (*make)(const GameEnvironment& environment) = nullptr;
};

// In the order of the frame steps and the save pass.
std::span<const GameRow> gameTable();
// The row of a game, or null while the game has none.
const GameRow* findGameRow(ArcadeGame game);
// Starts reading what the games take from the resource folder (the word lists) on threads of their own, before the
// toolkit starts; the games' first load takes the result.
void prefetchGameResources();

}  // namespace lumetto
