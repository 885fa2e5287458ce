// The one seam through which the host drives a game: its state and numbers, control actions, keys, mouse,
// layout, frame step, drawing, save slot and what it reports of a run. Each game fills it once, in its folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "games/GameCatalogue.h"
#include "games/GameState.h"
#include "games/RunnerAppearance.h"
#include "platform/base/Clock.h"
#include "platform/base/Files.h"
#include "platform/base/Geometry.h"
#include "platform/keys/KeyEvent.h"

namespace lumetto {

class GameAssets;
namespace gfx {
class Context;
}

// The four control actions of the control bar and the keyboard.
enum class GameControlAction : std::uint8_t { start, pause, resume, restart };

// What a game is handed instead of reading globals: time, chance, the desktop's motion wish and pictures.
struct GameEnvironment {
    // Wall-clock time, for games that earn while the program is closed.
    std::function<Date()> now;
    // Uniform 64-bit words; seeded games take their seed from here once.
    std::function<std::uint64_t()> randomWord;
    std::function<bool()> reducesMotion;
    // The asset pack; null draws without pictures.
    const GameAssets* pictures = nullptr;
    // The resources folder; empty means the program's own (paths::resourceDirectory()).
    std::filesystem::path resources;
};

// The glow that lights the panel's inner edges behind a game in danger or in a fine moment. `strength` is the
// glow's opacity before the screen's cross-fade alpha, which the host applies.
struct DangerGlow {
    gfx::Color color;
    double strength = 0;
};

// Held by the host's roster for the life of the program: neither copied nor moved.
class GameSession {
public:
    GameSession() = default;
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;
    virtual ~GameSession() = default;

    virtual GameState state() const = 0;
    // Whether the player can pause the game.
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

    virtual void perform(GameControlAction action) = 0;
    // Set by the host: a key that starts or resumes the game hands the action to the host, which runs it as it
    // runs the control bar's (its sound, the held keys let go, the save). Unset, the game performs it itself.
    std::function<void(GameControlAction)> onKeyAction;

    // The game's own keys; true when the key was used. The host's keys (back, close, pause, restart) never
    // reach it.
    [[nodiscard]] virtual bool keyDown(const KeyEvent& event) = 0;
    virtual void keyUp(const KeyEvent&) {}
    // Every held key is let go (the panel closed, the screen changed).
    virtual void releaseAllKeys() {}
    // A click at a point of the game area (origin bottom-left, y up) in an area of the given size.
    virtual void mouseDown(Point, Size) {}
    virtual void mouseUp() {}
    // The pointer moved over the game area while the panel is open, no button needed (same coordinates as
    // mouseDown).
    virtual void mouseMoved(Point, Size) {}

    // The width the host lays the game out at.
    virtual void setLayoutWidth(double width) = 0;
    // The game area the game wants at its layout width.
    virtual Size preferredSize() const = 0;
    // The height of the notch band above the game area, for games that line up with the header.
    virtual void setNotchHeight(double) {}

    // One frame: seconds since the previous one; `panelOpen` is false while the panel is closed.
    virtual void tick(double dt, bool panelOpen) = 0;
    // Draws the game into its area of the given size (origin bottom-left, y up); changes nothing.
    virtual void draw(gfx::Context& context, Size size) const = 0;
    // Whether the last tick changed what `draw` shows (play, an animation, a blink). The host redraws a game
    // screen only then or after input, actions and restores, and rests its frame loop while no game needs one.
    virtual bool needsFrame() const { return true; }
    // Where in `draw`'s area the last tick changed the picture, when that is less than the whole area: the host
    // then repaints only there. None: the whole area.
    virtual std::optional<Rect> changedArea() const { return std::nullopt; }
    // How long after the last tick the picture stays as it is without input: 0 while anything on it moves,
    // infinity when only input changes it. The host rests its frame loop that long on an open screen; the tick
    // that ends a planned rest carries the whole time rested, one that input ends starts afresh.
    virtual double restFor() const { return 0; }
    // Builds what the first frame would otherwise stall on; the host calls it when its frame loop starts.
    virtual void prepareToDraw() {}
    // The buddy's colours from the settings, for the games that draw the buddy.
    virtual void setAppearance(const RunnerAppearance&) {}
    // The glow the frame drawing shows while this game is on screen; none by default.
    virtual std::optional<DangerGlow> dangerGlow() const { return std::nullopt; }

    // The JSON payload of the game's save slot; throws when encoding fails.
    [[nodiscard]] virtual files::Bytes saveData() const = 0;
    // Installs a slot payload whole, or throws and leaves the game as it was.
    virtual void restore(const files::Bytes& payload) = 0;

    // The run report: the phase reached and the difficulty the run was played at.
    virtual std::int64_t phase() const { return 0; }
    virtual std::string difficulty() const { return "normal"; }
    virtual std::string accessibilitySummary() const = 0;
    // The game's passing message, which a sighted player sees as a line or a wobble: a screen reader announces
    // each new one. Most games have none.
    virtual std::string accessibilityAnnouncement() const { return {}; }

    // What the control bar shows for the game: the hint while it is ready, and whether Space (rather than P)
    // pauses it.
    virtual std::string idleHint() const { return {}; }
    virtual bool spacePauses() const { return false; }

    // Games with their own focus on the host's Back control (the idle games).
    // Called when the game's Back is activated: the host returns to the menu.
    std::function<void()> onGoHome;
    // Called with whether the game's keyboard focus is on the host's Back control, after every change of it.
    std::function<void(bool)> onBackSelectionChange;
    // Called when `preferredSize` changed; the host lays the panel out again.
    std::function<void()> onLayoutChange;

    // Whether the game's screen is shown (or fading out). Idle games step their play only while it is.
    virtual void setShown(bool) {}
    // The scroll wheel's vertical delta over the game area (positive scrolls up).
    virtual void scroll(double) {}
    // Brings a wall-clock game forward to now, crediting what it earned meanwhile; never backwards. The host
    // calls it on every change of screen and before each save pass.
    virtual void advanceClock() {}
    // Crops ready to harvest, for the harvest badge on the closed strip.
    virtual int readyHarvestCount() const { return 0; }
    // The earliest wall-clock time at which `readyHarvestCount` will rise; none while nothing grows.
    virtual std::optional<Date> nextRipeningTime() const { return std::nullopt; }

protected:
    // The action a key asks for, through the host when it takes it.
    void performFromKey(GameControlAction action) {
        if (onKeyAction) {
            onKeyAction(action);
            return;
        }
        releaseAllKeys();
        perform(action);
    }
};

}  // namespace lumetto
