// The thin bar under a game: the key that does the next sensible thing, a restart button while a game is under
// way, a one-line status message centred on the panel, and the current score with its flag.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "games/GameSession.h"
#include "ui/ScoreBadge.h"
#include "ui/ShortcutButton.h"

namespace lumetto {

class GameControlBar : public View {
public:
    // What the bar shows for the game on screen.
    struct Presentation {
        GameState state = GameState::idle;
        bool isNewBest = false;
        // The hint shown while the game is ready.
        std::string message{};
        // P pauses and resumes, and the R button is offered during play.
        bool pauseKeyFlag = true;
        // Space, not P, pauses and resumes.
        bool spacePausesFlag = false;
        friend bool operator==(const Presentation&, const Presentation&) = default;
    };

    struct Command {
        std::string key;
        std::string caption;
        GameControlAction action;
        friend bool operator==(const Command&, const Command&) = default;
    };
    static Command primaryCommand(GameState state, bool pauseKeyFlag, bool spacePausesFlag);
    static bool showsRestart(GameState state, bool pauseKeyFlag, bool spacePausesFlag);

    static constexpr gfx::Color gold = gfx::Color::rgb(0.9, 0.69, 0.28);

    GameControlBar();

    std::function<void(GameControlAction)> onAction;
    double scoreColumnWidth = 38;
    double scoreTrailingOffset = 0;

    void update(const Presentation& presentation, std::int64_t score, double now);
    // A message that replaces the state message (the celebration's); a change refreshes the message.
    void setMessageOverride(std::optional<std::string> text);
    // Moves the score's count to `now`; true while it still counts.
    bool advance(double now) { return score.advance(now); }

    const std::string& messageText() const { return messageText_; }
    gfx::Color messageColor() const { return messageColor_; }
    bool messageShown() const { return messageShown_; }
    const Presentation& presentation() const { return presentation_; }

    ShortcutButton primary;
    ShortcutButton restart{"R", "to restart"};
    ScoreBadge score{"flag-checkered-fill", "Current score", gfx::Color::white(0.7)};

    void layout() override;
    void draw(gfx::Context& context, const Rect& dirty) override;
    // The message line, while it shows, as static text.
    std::optional<AccessibilityElement> accessibilityElement() const override;

private:
    void refreshMessage();

    Presentation presentation_;
    bool hasPresentation_ = false;
    std::optional<std::string> messageOverride_;
    std::string messageText_;
    gfx::Color messageColor_ = gfx::Color::white(0.5);
    Rect messageFrame_;
    bool messageShown_ = false;
};

}  // namespace lumetto
