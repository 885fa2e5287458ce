// The host view's keyboard and mouse routing: the key tables' commands, the game's own keys, clicks and scrolls.
#include "panel/GameView.h"
#include "panel/KeyRouting.h"
#include "leaderboard/ui/LeaderboardPanelView.h"

namespace lumetto {

namespace k = keys;

void GameView::closePanel() {
    if (panel.close) panel.close();
}

bool GameView::keyDown(const KeyEvent& event) {
    SettingsWrites oneWrite(*this);
    // The closed panel holds the keyboard only until the desktop takes it back; no key reaches a screen then.
    if (!focused_) return false;
    wake();
    tick(mediaTime());
    InputPass input(*this);
    const auto game = gameOfScreen(screen_);
    const bool taken = game ? handleGameKey(event) : runCommand(routeKey(pageKeyTable(screen_), event), event);
    // A key handed on to the next responder still ends with the save, as every key does; the idle games keep
    // their own save rhythm.
    if (!(game && isIdleGame(*game))) saveProgress();
    return taken;
}

bool GameView::handleGameKey(const KeyEvent& event) {
    const GameRow* shownRow = row(screen_);
    if (shownRow) {
        if (auto command = routeRowKey(*shownRow, event)) return runCommand(*command, event);
    }
    return runCommand(routeKey(gameKeyTable(*gameOfScreen(screen_), shownRow), event), event);
}

bool GameView::runCommand(KeyCommand command, const KeyEvent& event) {
    GameMenuView& menu = *menuView_;
    GameSession* shown = currentSession();
    switch (command) {
        case KeyCommand::none:
            return true;
        case KeyCommand::passOn:
            return false;
        case KeyCommand::toGame:
            // Marked before the game takes the key: a game saves from inside its key handling.
            if (shown) notePlayed();
            if (shown && shown->keyDown(event)) sessionDidChange();
            return true;
        case KeyCommand::toGameThenClose:
            if (shown) notePlayed();
            if (shown && shown->keyDown(event)) {
                sessionDidChange();
            } else {
                closePanel();
            }
            return true;
        case KeyCommand::closePanel:
            closePanel();
            return true;
        case KeyCommand::toMenu:
            goToMenu();
            return true;
        case KeyCommand::restart:
            perform(GameControlAction::restart);
            return true;
        case KeyCommand::togglePause:
            if (!shown || !shown->supportsPause()) return kindOf(*currentArcadeGame()) == GameKind::arcade;
            perform(shown->state() == GameState::paused ? GameControlAction::resume : GameControlAction::pause);
            return true;
        case KeyCommand::menuLeft:
            menu.moveSelection(-1, 0);
            return true;
        case KeyCommand::menuRight:
            menu.moveSelection(1, 0);
            return true;
        case KeyCommand::menuDown:
            menu.moveSelection(0, 1);
            return true;
        case KeyCommand::menuUp:
            menu.moveSelection(0, -1);
            return true;
        case KeyCommand::menuActivate:
            menu.activateSelection();
            return true;
        case KeyCommand::menuNextCategory:
            menu.cycleCategory(false);
            return true;
        case KeyCommand::menuPreviousCategory:
            menu.cycleCategory(true);
            return true;
        case KeyCommand::menuToggleFavorite:
            menu.toggleFavorite();
            return true;
        case KeyCommand::settingsUp:
            settingsView_->moveSelection(-1);
            return true;
        case KeyCommand::settingsDown:
            settingsView_->moveSelection(1);
            return true;
        case KeyCommand::settingsLeft:
            settingsView_->changeChoice(-1);
            return true;
        case KeyCommand::settingsRight:
            settingsView_->changeChoice(1);
            return true;
        case KeyCommand::settingsActivate:
            settingsView_->activateSelection();
            return true;
        case KeyCommand::toPage:
            if (screen_ == Screen::leaderboard) {
                if (auto* page = leaderboardPanel()) {
                    page->handleKey(event);
                } else if (event.keyCode == k::escape) {
                    goToMenu();
                }
                return true;
            }
            return onboardingView_ && onboardingView_->keyDown(event);
    }
    return true;
}

bool GameView::keyUp(const KeyEvent& event) {
    tick(mediaTime());
    InputPass input(*this);
    if (auto* shown = currentSession()) shown->keyUp(event);
    return true;
}

void GameView::releaseAllKeys() {
    for (const auto& entry : roster_.entries()) entry.session->releaseAllKeys();
}

Rect GameView::gameArea(const GameSession& shown, const GameRow& shownRow) const {
    const double H = bounds().height(), nh = notchHeight_;
    const Size preferred = shown.preferredSize();
    const double bottom = H - nh - preferred.height - shownRow.topMargin;
    return Rect(0, bottom, bounds().width(), preferred.height);
}

// A secondary click anywhere on the strip or the open panel, over a control or not, opens the status menu, so
// that it stays reachable where no tray runs even while Quiet Mode keeps the closed strip off the screen.
void GameView::otherMouseDown(const MouseEvent& event) {
    if (event.button == 1 && onSecondaryClick) onSecondaryClick();
}

void GameView::mouseDown(const MouseEvent& event) {
    SettingsWrites oneWrite(*this);
    wake();
    tick(mediaTime());
    InputPass input(*this);
    const bool wasOpen = focused_;
    if (panel.open) panel.open();
    if (wasOpen) {
        const Point point = convertFromWindow(event.locationInWindow);
        const double W = bounds().width(), H = bounds().height(), nh = notchHeight_;
        const bool inLeftBand = point.x >= 0 && point.x <= (W - notchWidth_) / 2 && point.y >= H - nh && point.y <= H;
        GameSession* shown = currentSession();
        if (inLeftBand && screen_ != Screen::onboarding) {
            goToMenu();
        } else if (shown) {
            const Rect area = gameArea(*shown, *row(screen_));
            notePlayed();
            shown->mouseDown(Point{point.x - area.minX(), point.y - area.minY()}, area.size);
            sessionDidChange();
        }
    }
    if (!(currentArcadeGame() && isIdleGame(*currentArcadeGame()))) saveProgress();
}

void GameView::mouseUp(const MouseEvent&) {
    tick(mediaTime());
    if (auto* shown = currentSession()) shown->mouseUp();
}

void GameView::mouseMoved(const MouseEvent& event) {
    GameSession* shown = currentSession();
    if (!focused_ || !shown) return;
    const Point point = convertFromWindow(event.locationInWindow);
    const Rect area = gameArea(*shown, *row(screen_));
    shown->mouseMoved(Point{point.x - area.minX(), point.y - area.minY()}, area.size);
}

void GameView::scrollWheel(const ScrollEvent& event) {
    // The idle games take the wheel; every other screen passes it on.
    const auto game = currentArcadeGame();
    GameSession* shown = currentSession();
    if (focused_ && shown && game && isIdleGame(*game)) {
        shown->scroll(event.deltaY);
        // The new selection shows now, also when the loop rests.
        wake();
        setNeedsDisplay();
        return;
    }
    View::scrollWheel(event);
}

}  // namespace lumetto
