// The role through which the host view drives a puzzle game without knowing which one is on screen.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "games/arcade/Game.h"
#include "platform/base/Files.h"
#include "platform/base/Geometry.h"

namespace lumetto {

struct KeyEvent;
namespace gfx {
class Context;
}

// Held by reference for the life of the program: sessions are neither copied nor moved.
class PuzzleSession {
public:
    PuzzleSession() = default;
    PuzzleSession(const PuzzleSession&) = delete;
    PuzzleSession& operator=(const PuzzleSession&) = delete;
    virtual ~PuzzleSession() = default;

    virtual Game::State state() const = 0;
    // Whether the player can pause the game; a game that does not say otherwise can.
    virtual bool supportsPause() const { return true; }
    virtual std::int64_t score() const = 0;
    virtual std::int64_t best() const = 0;
    // The host raises the best at start-up to the stored best.
    virtual void setBest(std::int64_t best) = 0;
    virtual bool didBeatBest() const = 0;

    // Called by the game after any change that needs a redraw, a layout or a save.
    std::function<void()> onChange;
    // Called with the new best whenever the game raises it.
    std::function<void(std::int64_t)> onNewBest;

    // The content size the game wants at its current layout width.
    virtual Size preferredSize() const = 0;
    virtual std::string accessibilitySummary() const = 0;

    // Begin play: a new game from the ready or over state.
    virtual void start() = 0;
    // May do nothing for a game that cannot pause.
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Restart the game from scratch.
    virtual void reset() = 0;
    // Per-frame update with the seconds since the previous frame.
    virtual void tick(double dt) = 0;
    // The game's own keys; true when the key was used.
    [[nodiscard]] virtual bool handleKey(const KeyEvent& event) = 0;
    // A click at a point of the game area (origin bottom-left, y up) in an area of the given size.
    virtual void handleClick(Point point, Size size) = 0;
    // Draws the game into its area of the given size (origin bottom-left, y up).
    virtual void draw(gfx::Context& context, Size size) const = 0;
    // The JSON payload of the game's save slot; throws when encoding fails.
    [[nodiscard]] virtual files::Bytes saveData() const = 0;
};

// One entry of the host's list of puzzle sessions; `Screen` is the host's screen enumeration.
template <typename Screen>
struct PuzzleSessionEntry {
    Screen screen;
    PuzzleSession* session;
};

// The host's fixed list: (twenty48, 2048), (solitaire, solitaire), (wordScramble, word scramble), in this order,
// which is also the order of the frame ticks and the save pass.
template <typename Screen>
using PuzzleSessionList = std::array<PuzzleSessionEntry<Screen>, 3>;

// The session shown on a screen, or none for a screen that shows no puzzle.
template <typename Screen>
PuzzleSession* puzzleSession(const PuzzleSessionList<Screen>& list, Screen screen) {
    for (const auto& entry : list) {
        if (entry.screen == screen) return entry.session;
    }
    return nullptr;
}

}  // namespace lumetto
