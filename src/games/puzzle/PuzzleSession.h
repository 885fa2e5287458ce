// The puzzle games' side of the game seam: start, pause, resume and reset as their own operations, keys and
// clicks handed to the game, and the frame tick that only animates.
#pragma once

#include "games/GameSession.h"

namespace lumetto {

class PuzzleSession : public GameSession {
public:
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

    // GameSession
    void perform(GameControlAction action) override {
        switch (action) {
            case GameControlAction::start:
                start();
                break;
            case GameControlAction::pause:
                pause();
                break;
            case GameControlAction::resume:
                resume();
                break;
            case GameControlAction::restart:
                reset();
                break;
        }
    }
    bool keyDown(const KeyEvent& event) override { return handleKey(event); }
    // Clicks outside the game area are not the game's.
    void mouseDown(Point point, Size size) override {
        if (point.y >= 0 && point.y <= size.height) handleClick(point, size);
    }
    void tick(double dt, bool) override { tick(dt); }
};

}  // namespace lumetto
