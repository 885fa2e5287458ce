// The host view's keyboard and mouse routing: every screen's key table, the held inputs, clicks and scrolls.
#include "app/GameView.h"

#include <cctype>

namespace lumetto {

namespace {

using Screen = GameView::Screen;
namespace k = keys;

constexpr k::ModifierFlags commandControlOption = k::commandFlag | k::controlFlag | k::optionFlag;
// On Linux the program's Command shortcuts answer to Ctrl as well as to Super.
constexpr k::ModifierFlags commandLike = k::commandFlag | k::controlFlag;

std::string lowered(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

void GameView::closePanel() {
    if (panel.close) panel.close();
}

bool GameView::keyDown(const KeyEvent& event) {
    const Screen atEntry = screen_;
    wake();
    tick(mediaTime());

    switch (screen_) {
        case Screen::menu:
            handleMenuKey(event);
            break;
        case Screen::settings:
            // The settings page's own keys go to its view when it lands.
            if (event.keyCode == k::escape) {
                closePanel();
            } else if ((event.keyCode == k::backtick || event.keyCode == k::deleteKey) &&
                       !event.has(commandControlOption) && !event.isRepeat) {
                goToMenu();
            }
            break;
        case Screen::onboarding:
            // Only the page's keys and Escape: the runner's keys must not start a game that is not shown.
            if (event.keyCode == k::escape) closePanel();
            break;
        case Screen::leaderboard:
            break;
        case Screen::miner:
        case Screen::farm:
            if (event.keyCode == k::backtick) {
                goToMenu();
            } else if (event.keyCode == k::escape) {
                closePanel();
            }
            break;
        default:
            if (auto* session = currentPuzzleSession()) {
                if (!handlePuzzleKey(event, *session)) {
                    // A key handed on to the next responder still ends with the save, as every key does.
                    saveProgress();
                    return false;
                }
            } else if (isModellessGameScreen(screen_)) {
                handleModellessGameKey(event);
            } else {
                handleArcadeKey(event);
            }
            break;
    }

    if (atEntry != Screen::miner && atEntry != Screen::farm) saveProgress();
    return true;
}

void GameView::handleMenuKey(const KeyEvent& event) {
    GameMenuView& menu = *menuView_;
    const bool plainPress = !event.has(commandControlOption) && !event.isRepeat;
    switch (event.keyCode) {
        // Arrows move whatever the modifiers and also on repeats (the window drops repeats on this screen).
        case k::left:
            menu.moveSelection(-1, 0);
            break;
        case k::right:
            menu.moveSelection(1, 0);
            break;
        case k::down:
            menu.moveSelection(0, 1);
            break;
        case k::up:
            menu.moveSelection(0, -1);
            break;
        case k::escape:
            closePanel();
            break;
        case k::returnKey:
        case k::space:
            if (!event.isRepeat) menu.activateSelection();
            break;
        case k::tab:
            if (plainPress) menu.cycleCategory(event.has(k::shiftFlag));
            break;
        case k::f:
            if (plainPress) menu.toggleFavorite();
            break;
        default:
            break;
    }
}

bool GameView::handlePuzzleKey(const KeyEvent& event, PuzzleSession& session) {
    if (event.keyCode == k::escape) {
        closePanel();
        return true;
    }
    if (event.keyCode == k::backtick) {
        goToMenu();
        return true;
    }
    if (event.has(commandLike)) {
        const std::string key = lowered(event.charactersIgnoringModifiers);
        if (!event.isRepeat && session.supportsPause() && key == "p") {
            perform(session.state() == Game::State::running ? GameControlAction::pause : GameControlAction::resume);
            return true;
        }
        if (!event.isRepeat && key == "r") {
            perform(GameControlAction::restart);
            return true;
        }
        return false;  // other Command keys travel on to the next responder
    }
    if (event.keyCode == k::r && (screen_ == Screen::twenty48 || screen_ == Screen::solitaire)) {
        if (!event.isRepeat && !event.has(k::optionFlag)) perform(GameControlAction::restart);
        return true;
    }
    if (session.handleKey(event)) puzzleSessionDidChange();
    return true;
}

bool GameView::handleArcadeKey(const KeyEvent& event) {
    const bool plain = !event.has(commandControlOption);
    switch (event.keyCode) {
        case k::backtick:
        case k::deleteKey:
            if (plain && !event.isRepeat) goToMenu();
            return true;
        case k::escape:
            closePanel();
            return true;
        case k::r:
            if (plain && !event.isRepeat) perform(GameControlAction::restart);
            return true;
        case k::p:
            if (plain && !event.isRepeat) {
                perform(currentGameState() == Game::State::paused ? GameControlAction::resume
                                                                   : GameControlAction::pause);
            }
            return true;
        default:
            break;
    }
    if ((event.keyCode == k::space || event.keyCode == k::up) && !event.isRepeat) pressJumpInput(event.keyCode);
    return true;
}

void GameView::handleModellessGameKey(const KeyEvent& event) {
    // The runner is not shown here, so its keys must not start or pause it.
    const bool puzzleScreen =
        screen_ == Screen::twenty48 || screen_ == Screen::solitaire || screen_ == Screen::wordScramble;
    if (event.keyCode == k::escape) {
        closePanel();
    } else if (puzzleScreen ? event.keyCode == k::backtick
                            : (event.keyCode == k::backtick || event.keyCode == k::deleteKey) &&
                                  !event.has(commandControlOption) && !event.isRepeat) {
        goToMenu();
    }
}

bool GameView::keyUp(const KeyEvent& event) {
    tick(mediaTime());
    if (event.keyCode == k::space || event.keyCode == k::up) releaseJumpInput(event.keyCode);
    // The held-key sets of pong, breakout, the shooter and blocks drop the key here when those games land.
    return true;
}

void GameView::pressJumpInput(k::KeyCode code) {
    const bool heldBefore = !jumpInputs_.empty();
    jumpInputs_.insert(code);
    if (heldBefore) return;
    if (game_->state == Game::State::paused) {
        game_->state = Game::State::running;
    } else {
        game_->pressJump();
    }
    layoutChrome(mediaTime());
}

void GameView::releaseJumpInput(k::KeyCode code) {
    if (jumpInputs_.erase(code) > 0 && jumpInputs_.empty()) {
        game_->jumpHeld = false;
        game_->canExtendJump = false;
    }
}

void GameView::releaseAllKeys() {
    jumpInputs_.clear();
    game_->jumpHeld = false;
    game_->canExtendJump = false;
}

void GameView::mouseDown(const MouseEvent& event) {
    if (event.button == 1 && !focused_ && onSecondaryClickWhileClosed) {
        onSecondaryClickWhileClosed();
        return;
    }
    const Screen atEntry = screen_;
    wake();
    tick(mediaTime());
    const bool wasOpen = focused_;
    if (panel.open) panel.open();
    if (wasOpen) {
        const Point point = convertFromWindow(event.locationInWindow);
        const double W = bounds().width(), H = bounds().height(), nh = notchHeight_;
        const bool inLeftBand = point.x >= 0 && point.x <= (W - notchWidth_) / 2 && point.y >= H - nh && point.y <= H;
        if (inLeftBand && screen_ != Screen::onboarding) {
            goToMenu();
        } else if (auto* session = currentPuzzleSession()) {
            const double y = point.y - (H - nh - contentHeight());
            const Size preferred = session->preferredSize();
            if (y >= 0 && y <= preferred.height) {
                session->handleClick(Point{point.x, y}, Size{W, preferred.height});
                puzzleSessionDidChange();
            }
        } else if (!isPageScreen(screen_) && screen_ != Screen::miner && screen_ != Screen::farm) {
            // Arcade screens: the band and the strip under it take no clicks, except on a runner that is not paused.
            const bool inHeader = point.y >= H - nh - 26;
            const bool runnerScreen = screen_ == Screen::runner;
            if (!(inHeader && (!runnerScreen || game_->state == Game::State::paused))) {
                if (runnerScreen) pressJumpInput(k::mouseButton);
                layoutChrome(mediaTime());
            }
        }
    }
    if (atEntry != Screen::miner && atEntry != Screen::farm) saveProgress();
}

void GameView::mouseUp(const MouseEvent&) {
    tick(mediaTime());
    releaseJumpInput(k::mouseButton);
}

void GameView::mouseMoved(const MouseEvent&) {
    // Pong, breakout and the shooter follow the pointer here when they land.
}

void GameView::scrollWheel(const ScrollEvent& event) {
    // The miner and the farm take the wheel when they land; every other screen passes it on.
    View::scrollWheel(event);
}

}  // namespace lumetto
