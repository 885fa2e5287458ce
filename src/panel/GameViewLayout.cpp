// The host view's layout pass: the pages hang from the notch band and fade with their screens; the header
// buttons sit in the band; the score column's width follows a spring; the best badge and the control bar show
// the game on screen.
#include "panel/GameView.h"
#include "leaderboard/ui/LeaderboardPanelView.h"
#include "ui/HighlightAnimator.h"

#include <algorithm>

namespace lumetto {

namespace {

// A wider column appears at once so no digit is ever clipped; a narrower or slightly wider one animates.
constexpr double instantGrowth = 7;

}  // namespace

void GameView::layoutChrome(double now) {
    const double W = bounds().width(), H = bounds().height(), nh = notchHeight_;
    const double visible = std::max(H - nh, 0.0);
    const double s = std::min(nh - 12, 20.0);

    chrome_.setFrame(bounds());
    chrome_.header = {notchWidth_, notchHeight_, contentWidth(), focused_, settings_.openShortcutCapText()};

    // The menu hangs from the bottom of the notch band; while the panel is short its lower part is cut off.
    GameMenuView& menu = *menuView_;
    const double h = menu.preferredHeight();
    const double a = screenAlpha(Screen::menu);
    menu.setFrame(Rect(0, visible - h, W, h));
    menu.setHidden(a <= 0 || !focused_ || visible < 1);
    const double reveal = h <= 0 ? 1 : std::clamp(visible / h, 0.0, 1.0);
    menuRevealAlpha_ = focused_ && a > 0 ? std::max(menuRevealAlpha_, reveal) : 0;
    menu.setAlpha(a * menuRevealAlpha_);
    layoutPages(W, visible);

    const Rect settingsFrame(W - 10 - s, H - nh / 2 - s / 2, s, s);
    layoutLeaderboard(visible, settingsFrame, s);
    SettingsButton& settingsButton = chrome_.settingsButton;
    settingsButton.cornerRadius = s / 2;
    settingsButton.setFrame(settingsFrame);
    settingsButton.setHidden(menu.isHidden());
    settingsButton.setAlpha(menu.alpha());
    SettingsButton& leaderboardButton = chrome_.leaderboardButton;
    leaderboardButton.cornerRadius = s / 2;
    leaderboardButton.setFrame(settingsFrame.offsetBy(-(s + 6), 0));
    leaderboardButton.setHidden(menu.isHidden());
    leaderboardButton.setAlpha(menu.alpha());

    // The back button shows on the settings page and the idle games. It follows the settings page's alpha,
    // which fades in with the opening panel like the onboarding page (and so also fades out while it closes).
    const double settingsHeight = contentHeightOf(Screen::settings);
    const double settingsAlpha =
        screenAlpha(Screen::settings) * (settingsHeight > 0 ? std::clamp(visible / settingsHeight, 0.0, 1.0) : 1.0);
    double idleAlpha = 0;
    double gameAlpha = 0;
    for (ArcadeGame game : allArcadeGames) {
        auto screen = screenOfGame(game);
        if (!screen) continue;
        if (isIdleGame(game)) {
            if (focused_) idleAlpha = std::max(idleAlpha, screenAlpha(*screen));
        } else {
            gameAlpha = std::max(gameAlpha, screenAlpha(*screen));
        }
    }
    const double backAlpha = std::max(settingsAlpha, idleAlpha);
    SettingsButton& backButton = chrome_.backButton;
    backButton.cornerRadius = s / 2;
    backButton.setFrame(settingsFrame);
    backButton.setAlpha(backAlpha);
    backButton.setHidden(backAlpha <= 0);

    layoutScoreColumn(now);
    const double w = scoreWidthSpring_.value;
    const double cw = contentWidth();
    const Screen shown = layoutScreen();
    const double lh = contentHeightOf(shown);

    ScoreBadge& best = chrome_.bestBadge;
    best.setFrame(Rect(W + (cw - W) / 2 - 10 - w, H - nh / 2 - 11, w, 22));
    best.setHidden(gameAlpha <= 0 || !focused_);
    best.setAlpha(gameAlpha * (lh > 0 ? std::clamp((visible / lh - 0.4) / 0.6, 0.0, 1.0) : 1.0));
    best.updateValue(currentBest(), now);

    if (controlBar_.scoreColumnWidth != w || controlBar_.scoreTrailingOffset != (cw - W) / 2) {
        controlBar_.scoreColumnWidth = w;
        controlBar_.scoreTrailingOffset = (cw - W) / 2;
        controlBar_.setNeedsLayout();
    }
    const double x0 = (nh - s) / 2 + 2;
    controlBar_.setFrame(Rect(x0, visible - 18, std::max(W - x0 - 10, 0.0), 22));
    controlBar_.setHidden(gameAlpha <= 0 || visible < 26);
    controlBar_.setAlpha(gameAlpha * (lh > 0 ? std::clamp(visible / lh, 0.0, 1.0) : 1.0));
    GameSession* game = session(shown);
    GameControlBar::Presentation presentation;
    presentation.state = currentGameState();
    presentation.isNewBest = currentDidBeatBest();
    presentation.message = game ? game->idleHint() : "";
    presentation.spacePausesFlag = game && game->spacePauses();
    presentation.pauseKeyFlag = !game || kindOf(*gameOfScreen(shown)) != GameKind::puzzle || game->supportsPause();
    controlBar_.update(presentation, currentScore(), now);
    controlBar_.setMessageOverride(celebration_ ? celebration_->currentMessage() : std::nullopt);

    scoresCounting_ = controlBar_.advance(now) | best.advance(now);
}

// The leaderboard page hangs from the band like the menu; its header buttons take the settings button's place,
// the Games button moving left of the Profile button on the board page.
void GameView::layoutLeaderboard(double visible, const Rect& settingsFrame, double s) {
    if (!leaderboardPanel_) return;
    LeaderboardPanelView& page = *leaderboardPanel_;
    const double h = page.preferredHeight();
    const double a = screenAlpha(Screen::leaderboard);
    page.setFrame(Rect(0, visible - h, bounds().width(), h));
    page.setAlpha(a);
    // Shown from the start of its fade-in, so that the page can take the keyboard at once.
    page.setHidden(!focused_ || (a <= 0 && screen_ != Screen::leaderboard));
    const bool onBoard = page.page() == LeaderboardPanelView::Page::board;
    LeaderboardButton& games = page.headerGamesButton();
    LeaderboardButton& profile = page.headerProfileButton();
    games.setFrame(onBoard ? settingsFrame.offsetBy(-(s + 6), 0) : settingsFrame);
    profile.setFrame(settingsFrame);
    for (LeaderboardButton* button : {&games, &profile}) {
        button->cornerRadius = s / 2;
        button->setAlpha(a);
    }
    games.setHidden(page.isHidden());
    profile.setHidden(page.isHidden() || !onBoard);
}

void GameView::layoutScoreColumn(double now) {
    if (scoreWidthTime_) scoreWidthSpring_.step(now - *scoreWidthTime_);
    const std::int64_t score = currentScore(), best = currentBest();
    if (score != scoreWidthScore_ || best != scoreWidthBest_ || !scoreWidthTime_) {
        scoreWidthScore_ = score;
        scoreWidthBest_ = best;
        scoreWidthSpring_.target = ScoreBadge::scoreBadgeWidth(score, best);
    }
    if (!scoreWidthTime_ || !focused_ || reduceMotion() ||
        scoreWidthSpring_.target > scoreWidthSpring_.value + instantGrowth) {
        scoreWidthSpring_.value = scoreWidthSpring_.target;
        scoreWidthSpring_.velocity = 0;
    }
    scoreWidthTime_ = now;
}

}  // namespace lumetto
