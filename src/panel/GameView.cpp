/*
 * Builds the panel's view, connects the menu, header buttons, control bar and leaderboard page,
 * and switches between screens. Navigation callbacks lead to setScreen, which records the old and
 * new screen before screenDidChange pauses and saves the games, resets selections, sets the
 * cross-fade and refreshes the chrome. Queries about score, state and size find a session through
 * the roster, and layoutScreen picks the game to describe while a page is shown.
 */
#include "panel/GameView.h"

#include <chrono>
#include <cmath>
#include <utility>

#include "leaderboard/ui/LeaderboardPanelView.h"
#include "platform/assets/GameAssets.h"
#include "platform/base/Clock.h"
#include "platform/base/Random.h"
#include "platform/sound/SoundPlaying.h"
#include "ui/HighlightAnimator.h"

namespace lumetto {

namespace {

// The onboarding page's height while it has no view.
constexpr double pageHeightFallback = 156;

// Fills what the caller left empty with the program's own clock, random source, motion wish and pictures.
GameEnvironment completed(GameEnvironment environment) {
    if (!environment.now) environment.now = [] { return Clock::shared().now(); };
    if (!environment.randomWord) environment.randomWord = [] { return systemRandom64(); };
    if (!environment.reducesMotion) environment.reducesMotion = [] { return reduceMotion(); };
    if (!environment.pictures) environment.pictures = &GameAssets::shared();
    return environment;
}

}  // namespace

// Seeds strictly increase within a run: if the last seed is 1000 and the clock still reads 1000,
// the next is 1001. A clock set backwards also continues from the last seed. The static is
// unguarded, so calls belong on one thread.
std::uint64_t GameView::nextModelSeed() {
    static std::uint64_t lastSeed = 0;
    auto ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    lastSeed = ms > lastSeed ? ms : lastSeed + 1;
    return lastSeed;
}

// Members are initialized in declaration order, whatever the list says. `environment_` is declared
// before `roster_` and `runRecorder_`, so both receive the completed environment with its clock
// filled in.
GameView::GameView(Rect frame, HostSettings& settings, std::function<int()> screenCount, GameSaveStore* saveStore,
                   UsageRecording* usageStatistics, GameEnvironment environment)
    : View(frame),
      leaderboard(runRecorder_.leaderboard),
      settingsFile(runRecorder_.settingsFile),
      tokenProvider(runRecorder_.tokenProvider),
      settings_(settings),
      screenCount_(std::move(screenCount)),
      environment_(completed(std::move(environment))),
      roster_(environment_),
      saveSlots_(saveStore),
      runRecorder_(usageStatistics, environment_.now) {
    mediaTime = [] { return Clock::shared().monotonicNow(); };
    runRecorder_.onRank = [this](std::uint64_t run, std::int64_t rank) { celebrationOverlay().setRank(rank, run); };
    last_ = mediaTime();
    // Has to precede the steps below: applySettings dereferences the menu and the settings page.
    installPageViews();

    saveSlots_.load(saveSlotList(), [this](const files::Bytes& payload) { restoreNavigation(payload); });
    bindGameCallbacks();
    updateShownGames();
    refreshHarvestState();
    saveSlots_.ready = true;
    applySettings();
    layoutChrome(mediaTime());
}

// The shared self pointer is nulled first, so a queued task that still reaches it finds null
// instead of a dying view. The leaderboard page goes next, while the members its callbacks use
// still exist, and pending timers are cancelled last.
GameView::~GameView() {
    *self_ = nullptr;
    leaderboardPanel_.reset();
    if (ripeningTimer_) MainQueue::shared().cancel(*ripeningTimer_);
    if (restTimer_) MainQueue::shared().cancel(*restTimer_);
}

void GameView::installPageViews() {
    menuView_ = std::make_unique<GameMenuView>(settings_);
    GameMenuView& menu = *menuView_;
    // The hook is tested when the height changes, not here, so the owner may set it after
    // construction.
    menu.onHeightChange = [this] {
        if (onContentHeightChange) onContentHeightChange();
    };
    menu.onActivate = [this](ArcadeGame game) { showGame(game); };
    menu.onSettingsSelectionChange = [this](bool selected) { chrome_.settingsButton.setSelected(selected); };
    menu.onOpenSettings = [this] { setScreen(Screen::settings); };
    menu.onLeaderboardSelectionChange = [this](bool selected) { chrome_.leaderboardButton.setSelected(selected); };
    menu.onOpenLeaderboard = [this] { showLeaderboard(); };
    // The menu is added first; leaderboardPanel() later inserts its page at index 1 and counts on
    // the menu being at index 0.
    addSubview(&menu);
    installSettingsPage();

    chrome_.backButton.onClick = [this] { setScreen(Screen::menu); };
    // Moves the menu's selection to the settings entry as well, so that the menu and the header
    // button agree on what was chosen.
    chrome_.settingsButton.onClick = [this] {
        menuView_->focusSettings();
        setScreen(Screen::settings);
    };
    chrome_.leaderboardButton.onClick = [this] {
        menuView_->focusLeaderboard();
        showLeaderboard();
    };
    addSubview(&chrome_);
    controlBar_.onAction = [this](GameControlAction action) { perform(action); };
    addSubview(&controlBar_);
}

void GameView::showLeaderboard() {
    // The page is made before the switch, so the height asked for during the screen change is the
    // page's own and not the fallback of 340. Without a model the screen still changes, just with
    // no page.
    if (auto* page = leaderboardPanel()) page->showBoard();
    setScreen(Screen::leaderboard);
}

void GameView::leaveLeaderboard() {
    if (screen_ == Screen::leaderboard) goToMenu();
}

LeaderboardPanelView* GameView::leaderboardPanel() {
    // Without a model this returns null and remembers nothing, so a later call creates the page
    // once the model is set.
    if (leaderboardPanel_ || !leaderboardModel) return leaderboardPanel_.get();
    leaderboardPanel_ = std::make_unique<LeaderboardPanelView>(*leaderboardModel, [] { return reduceMotion(); });
    LeaderboardPanelView& page = *leaderboardPanel_;
    page.onGoHome = [this] { leaveLeaderboard(); };
    page.onHeightChange = [this] {
        if (onContentHeightChange) onContentHeightChange();
    };
    // Beside the menu, under the chrome; the header buttons sit in the band, in front of everything.
    insertSubview(&page, 1);
    addSubview(&page.headerGamesButton());
    addSubview(&page.headerProfileButton());
    layoutChrome(mediaTime());
    return &page;
}

const GameRow* GameView::row(Screen screen) const {
    auto game = gameOfScreen(screen);
    return game ? roster_.row(*game) : nullptr;
}

GameSession* GameView::session(Screen screen) const {
    auto game = gameOfScreen(screen);
    return game ? roster_.session(*game) : nullptr;
}

void GameView::showGame(ArcadeGame game) {
    if (auto screen = screenOfGame(game)) setScreen(*screen);
}

void GameView::setScreen(Screen screen) {
    if (screen == screen_) return;
    // Both fields must be set before screenDidChange, which compares them to decide what to reset.
    previousScreen_ = screen_;
    screen_ = screen;
    screenDidChange();
}

// Runs once per actual change, with `screen_` already the new screen. The session clocks are
// advanced before the shown flags change and before the pause and save pass.
void GameView::screenDidChange() {
    dismissCelebration();
    if (focused_ && window()) playSound(SoundCue::navigate);
    wake();
    releaseAllKeys();
    for (const auto& entry : roster_.entries()) entry.session->advanceClock();
    updateShownGames();
    pauseAllAndSave();
    // Only a return from settings or the leaderboard resets the menu's selection; coming back from
    // a game leaves it alone.
    if (screen_ == Screen::menu && previousScreen_ &&
        (*previousScreen_ == Screen::settings || *previousScreen_ == Screen::leaderboard)) {
        menuView_->resetSelection();
    }
    // An empty `previousScreen_` compares unequal here, so the first change needs no separate
    // check.
    if (previousScreen_ == Screen::settings) settingsView_->stopRecording();
    if (screen_ == Screen::settings) {
        settingsView_->resetSelection();
        settingsView_->refreshRows(false);
    }
    // 0 starts the cross-fade. Infinity skips it: the alpha curves then give 1 for the new screen
    // and 0 for the old one, as wanted while the panel is closed or motion is reduced.
    transition_ = focused_ && !reduceMotion() ? 0 : std::numeric_limits<double>::infinity();
    if (onContentHeightChange) onContentHeightChange();
    if (auto* host = window()) host->makeFirstResponder(this);
    // The page takes the keyboard on the next turn, once this change's layout has shown its controls.
    if ((screen_ == Screen::onboarding && onboardingView_) || screen_ == Screen::leaderboard) {
        if (MainQueue* queue = MainQueue::sharedIfAny()) {
            // The task holds a weak reference because the view may be destroyed before the queue
            // reaches it; an expired or nulled pointer makes it do nothing.
            std::weak_ptr<GameView*> weak = self_;
            queue->post([weak] {
                if (auto strong = weak.lock(); strong && *strong) (*strong)->focusEmbeddedPage();
            });
        }
    }
    if (refreshInstallState) refreshInstallState();
    // The new game's numbers show at once: the score column jumps to their width and neither badge counts.
    const std::int64_t score = currentScore(), best = currentBest();
    scoreWidthScore_ = score;
    scoreWidthBest_ = best;
    // Target and value are made equal and the velocity zero, so the spring is at rest and the next
    // layout has nothing to animate.
    scoreWidthSpring_.target = ScoreBadge::scoreBadgeWidth(score, best);
    scoreWidthSpring_.value = scoreWidthSpring_.target;
    scoreWidthSpring_.velocity = 0;
    chrome_.bestBadge.setValue(best);
    controlBar_.score.setValue(score);
    layoutChrome(mediaTime());
    // An arcade screen is named for its game; the puzzles and idle games speak their own summaries.
    const auto game = currentArcadeGame();
    if (isPageScreen(screen_)) {
        accessibilityLabel_ = "Lumetto games";
    } else if (auto* shown = currentSession(); shown && game && kindOf(*game) != GameKind::arcade) {
        accessibilityLabel_ = shown->accessibilitySummary();
    } else {
        accessibilityLabel_ = std::string(toString(screen_)) + " game";
    }
    setNeedsDisplay();
}

std::optional<AccessibilityElement> GameView::accessibilityElement() const {
    AccessibilityElement element;
    element.role = focused_ ? AccessibilityRole::group : AccessibilityRole::button;
    element.label = focused_ ? accessibilityLabel_ : "Open Lumetto";
    element.help = accessibilityHelp_;
    // While closed, the view stands as a single button and hides its children from assistive
    // tools.
    element.coversSubviews = !focused_;
    return element;
}

bool GameView::accessibilityPress() {
    if (focused_ || !panel.open) return false;
    panel.open();
    return true;
}

std::string GameView::accessibilityAnnouncement() const {
    const GameSession* shown = focused_ ? currentSession() : nullptr;
    return shown ? shown->accessibilityAnnouncement() : std::string();
}

// Keeps the chrome describing a game while a page is shown. Going from a game to the menu, it
// answers with that game until the 0.2 s fade ends and then with the runner; between two pages, or
// when the fade is skipped, it is the runner at once.
Screen GameView::layoutScreen() const {
    if (!isPageScreen(screen_)) return screen_;
    if (transition_ < screenTransitionDuration && previousScreen_ && !isPageScreen(*previousScreen_)) {
        return *previousScreen_;
    }
    return Screen::runner;
}

// A screen whose game has no row has no run to describe: it never answers with another game's state, so a
// hidden game neither counts as the game in play nor takes its actions.
GameState GameView::currentGameState() const {
    auto* shown = session(layoutScreen());
    return shown ? shown->state() : GameState::idle;
}

std::int64_t GameView::currentScore() const {
    auto* shown = session(layoutScreen());
    return shown ? shown->score() : 0;
}

std::int64_t GameView::currentBest() const {
    auto* shown = session(layoutScreen());
    return shown ? shown->best() : 0;
}

bool GameView::currentDidBeatBest() const {
    auto* shown = session(layoutScreen());
    return shown && shown->didBeatBest();
}

bool GameView::isGameActive() const {
    // Needed because currentGameState() would otherwise report the fading game or the runner while
    // a page is up.
    if (isPageScreen(screen_)) return false;
    auto state = currentGameState();
    return state == GameState::running || state == GameState::paused;
}

// Looks at every session, not just the shown one. Paused games do not count, nor do games that
// cannot be paused.
bool GameView::hasActiveGame() const {
    for (const auto& entry : roster_.entries()) {
        if (entry.session->supportsPause() && entry.session->state() == GameState::running) return true;
    }
    return false;
}

double GameView::contentWidth() const { return contentWidthOf(screen_); }
double GameView::contentHeight() const { return contentHeightOf(screen_); }

// With a 200-wide notch, settings get 380, the leaderboard 340 because 320 is below its minimum,
// and a game its preferred width but at least 320.
double GameView::contentWidthOf(Screen screen) const {
    const double nw = notchWidth_;
    switch (screen) {
        case Screen::settings:
            return nw + 180;
        case Screen::leaderboard:
            return std::max(nw + 120, 340.0);
        default:
            break;
    }
    if (auto* shown = session(screen)) return std::max(nw + 120, shown->preferredSize().width);
    return nw + 120;
}

double GameView::contentHeightOf(Screen screen) const {
    switch (screen) {
        case Screen::menu:
            return menuView_->preferredHeight();
        case Screen::onboarding:
            return onboardingView_ ? onboardingView_->preferredHeight() : pageHeightFallback;
        case Screen::settings:
            return settingsView_->preferredHeight();
        case Screen::leaderboard:
            return leaderboardPanel_ ? leaderboardPanel_->preferredHeight() : 340;
        default:
            break;
    }
    // row() cannot be null here: the session came from a roster entry for the same game, and that
    // entry holds the row.
    if (auto* shown = session(screen)) return shown->preferredSize().height + row(screen)->topMargin;
    return 105;
}

void GameView::setNotchSize(double width, double height) {
    notchWidth_ = width;
    notchHeight_ = height;
    for (const auto& entry : roster_.entries()) {
        // The same notch + 120 that contentWidthOf uses as the minimum width of a game screen.
        entry.session->setLayoutWidth(width + 120);
        entry.session->setNotchHeight(height);
    }
}

void GameView::setFocused(bool focused) {
    focused_ = focused;
    chrome_.header.open = focused;
    chrome_.setNeedsDisplay();
    if (!focused) dismissCelebration();
}

void GameView::applySettings() {
    // The colour is stored before the loop, since every session is handed this one appearance.
    runnerAppearance_.bodyColor = settings_.buddyBodyColorValue();
    for (const auto& entry : roster_.entries()) entry.session->setAppearance(runnerAppearance_);
    menuView_->reloadTiles(false);
    settingsView_->refreshRows(true);
    refreshHarvestBadge();
    if (onContentHeightChange) onContentHeightChange();
    setNeedsDisplay();
}

void GameView::updateShownGames() {
    for (const auto& entry : roster_.entries()) {
        auto screen = screenOfGame(entry.row->game);
        // A game that is fading out still counts as shown while its alpha is above 0. A game
        // without a screen is marked hidden.
        entry.session->setShown(screen && (*screen == screen_ || screenAlpha(*screen) > 0));
    }
}

}  // namespace lumetto
