/*
 * Lays out a game's command buttons, a message and the score in one row, and reports clicks as
 * actions. The host passes in a presentation and a score; a changed presentation relabels the
 * buttons, picks the message and asks for layout, while the score goes to its badge on each
 * update. Layout then decides whether the message fits, and both drawing and accessibility follow
 * that decision.
 */
#include "ui/GameControlBar.h"

#include <array>

#include "platform/gfx/Context.h"
#include "platform/gfx/Text.h"

namespace lumetto {

namespace {

const gfx::Font& messageFont() {
    static const gfx::Font font = gfx::Font::system(10, gfx::FontWeight::medium);
    return font;
}

}  // namespace

// The key flags matter only while a game runs or is paused. Space wins over P when both are set,
// and with neither the button falls back to restarting.
GameControlBar::Command GameControlBar::primaryCommand(GameState state, bool pauseKeyFlag, bool spacePausesFlag) {
    using A = GameControlAction;
    switch (state) {
        case GameState::idle:
            return {"Space", "to start", A::start};
        case GameState::running:
            if (spacePausesFlag) return {"Space", "to pause", A::pause};
            if (pauseKeyFlag) return {"P", "to pause", A::pause};
            return {"R", "to restart", A::restart};
        case GameState::paused:
            if (spacePausesFlag) return {"Space", "to resume", A::resume};
            if (pauseKeyFlag) return {"P", "to resume", A::resume};
            return {"R", "to restart", A::restart};
        case GameState::dead:
            return {"R", "to retry", A::restart};
    }
    // Reached only by a value outside the four states, since each case above returns.
    return {"Space", "to start", A::start};
}

bool GameControlBar::showsRestart(GameState state, bool pauseKeyFlag, bool spacePausesFlag) {
    // Restart gets its own button only where the primary one pauses or resumes, so the two never
    // offer the same action. With both flags set it stays hidden while running and appears once
    // paused; without the pause key it never shows.
    return pauseKeyFlag && (state == GameState::paused || (state == GameState::running && !spacePausesFlag));
}

GameControlBar::GameControlBar() : View(Rect(0, 0, 0, 0)) {
    restart.accessibilityLabel = "Restart game, R";
    primary.onClick = [this] {
        // Works out the command at the time of the click from the stored presentation, so the
        // handler is set once and still matches the latest label.
        const Command command =
            primaryCommand(presentation_.state, presentation_.pauseKeyFlag, presentation_.spacePausesFlag);
        if (onAction) onAction(command.action);
    };
    restart.onClick = [this] {
        if (onAction) onAction(GameControlAction::restart);
    };
    for (View* view : std::array<View*, 3>{&primary, &restart, &score}) addSubview(view);
    // Fills in the labels for the default presentation, so the bar is complete before the host's
    // first update.
    update(Presentation{}, 0, 0);
}

void GameControlBar::update(const Presentation& presentation, std::int64_t scoreValue, double now) {
    // The flag lets the first call through even though its presentation equals the default one
    // already stored.
    if (!hasPresentation_ || !(presentation == presentation_)) {
        presentation_ = presentation;
        hasPresentation_ = true;
        const Command command =
            primaryCommand(presentation.state, presentation.pauseKeyFlag, presentation.spacePausesFlag);
        primary.setShortcut(command.key);
        primary.setCaption(command.caption);
        primary.accessibilityLabel = command.key + " " + command.caption;
        primary.setHidden(false);
        restart.setHidden(!showsRestart(presentation.state, presentation.pauseKeyFlag, presentation.spacePausesFlag));
        refreshMessage();
        setNeedsLayout();
    }
    // The badge lays out its own number; the bar's layout follows only the score column's width.
    score.updateValue(scoreValue, now);
}

void GameControlBar::setMessageOverride(std::optional<std::string> text) {
    // An empty optional removes the override and brings back the message for the current state.
    if (text == messageOverride_) return;
    messageOverride_ = std::move(text);
    refreshMessage();
    setNeedsLayout();
}

// Changes only the text and colour. The frame and the decision to show it come from layout, so
// callers must ask for a layout afterwards.
void GameControlBar::refreshMessage() {
    if (messageOverride_) {
        messageText_ = *messageOverride_;
        messageColor_ = gold;
    } else {
        switch (presentation_.state) {
            case GameState::idle:
                messageText_ = presentation_.message;
                break;
            case GameState::dead:
                messageText_ = presentation_.isNewBest ? "New best!" : "Game over";
                break;
            case GameState::running:
            case GameState::paused:
                messageText_.clear();
                break;
        }
        messageColor_ = presentation_.isNewBest ? gold : gfx::Color::white(0.5);
    }
    setNeedsDisplay();
}

void GameControlBar::layout() {
    const double h = bounds().height(), w = bounds().width();
    primary.setFrame(Rect(0, 0, primary.preferredWidth(), h));
    restart.setFrame(Rect(primary.frame().maxX() + 12, 0, restart.preferredWidth(), h));
    // The column's right edge lands at the bar's width plus the trailing offset, whatever the
    // column's own width.
    score.setFrame(Rect(w + scoreTrailingOffset - scoreColumnWidth, 0, scoreColumnWidth, h));
    score.layout();

    // Centred under the middle of the panel rather than the middle of the bar.
    const auto metrics = gfx::measureText(messageText_, messageFont());
    double centre = bounds().midX();
    if (View* parent = superview()) centre = convertFromSuperview(Point{parent->bounds().midX(), 0}).x;
    messageFrame_ = Rect(centre - metrics.width / 2, (h - metrics.height) / 2, metrics.width, metrics.height);
    // The restart button, when shown, sits right of the primary one: the message must clear it too.
    const double buttonsEnd = restart.isHidden() ? primary.frame().maxX() : restart.frame().maxX();
    // The message appears whole or not at all, with 8 points clear on each side. With buttons
    // ending at 120 and the score starting at 260 it must lie between 128 and 252: centred on 190,
    // a width of 124 just fits and 126 does not.
    messageShown_ = !messageText_.empty() && messageFrame_.minX() >= buttonsEnd + 8 &&
                    messageFrame_.maxX() <= score.frame().minX() - 8;
    setNeedsDisplay();
}

void GameControlBar::draw(gfx::Context& context, const Rect&) {
    if (!messageShown_) return;
    context.drawText(messageText_, messageFont(), messageColor_, messageFrame_.origin);
}

std::optional<AccessibilityElement> GameControlBar::accessibilityElement() const {
    // The shown flag dates from the last layout, so the text is tested too in case it was cleared
    // since.
    if (!messageShown_ || messageText_.empty()) return std::nullopt;
    AccessibilityElement element;
    element.role = AccessibilityRole::staticText;
    element.label = messageText_;
    return element;
}

}  // namespace lumetto
