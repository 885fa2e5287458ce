#include "app/GameView.h"

#include "app/AppUpdating.h"
#include "platform/base/Clock.h"
#include "platform/base/Random.h"

#include <array>
#include <chrono>
#include <cmath>
#include <utility>

namespace lumetto {

namespace {

using Screen = GameView::Screen;

constexpr std::array<std::pair<Screen, std::string_view>, 15> screenNames{{
    {Screen::menu, "menu"},
    {Screen::onboarding, "onboarding"},
    {Screen::runner, "runner"},
    {Screen::pong, "pong"},
    {Screen::snake, "snake"},
    {Screen::breakout, "breakout"},
    {Screen::shooter, "shooter"},
    {Screen::blocks, "blocks"},
    {Screen::twenty48, "twenty48"},
    {Screen::solitaire, "solitaire"},
    {Screen::wordScramble, "wordScramble"},
    {Screen::miner, "miner"},
    {Screen::farm, "farm"},
    {Screen::settings, "settings"},
    {Screen::leaderboard, "leaderboard"},
}};

constexpr std::array<std::pair<Screen, ArcadeGame>, 11> screenGames{{
    {Screen::runner, ArcadeGame::runner},
    {Screen::pong, ArcadeGame::pong},
    {Screen::snake, ArcadeGame::snake},
    {Screen::breakout, ArcadeGame::breakout},
    {Screen::shooter, ArcadeGame::shooter},
    {Screen::blocks, ArcadeGame::fallingBlocks},
    {Screen::twenty48, ArcadeGame::twenty48},
    {Screen::solitaire, ArcadeGame::solitaire},
    {Screen::wordScramble, ArcadeGame::wordScramble},
    {Screen::miner, ArcadeGame::miner},
    {Screen::farm, ArcadeGame::farm},
}};

std::optional<ArcadeGame> gameOfScreen(Screen screen) {
    for (auto [s, g] : screenGames) {
        if (s == screen) return g;
    }
    return std::nullopt;
}

// 1 + a draw below 2^64 − 1, so never 0.
std::uint64_t puzzleSeed() {
    constexpr std::uint64_t bound = ~std::uint64_t{0};
    // Rejection keeps the draw uniform below the bound; only the all-ones word is refused.
    for (;;) {
        std::uint64_t word = systemRandom64();
        if (word < bound) return word + 1;
    }
}

// The settings page reports its own height when it lands; until then it rests at the height the onboarding
// page uses without its view.
constexpr double pageHeightFallback = 156;

}  // namespace

std::string_view toString(GameView::Screen screen) {
    for (auto [s, name] : screenNames) {
        if (s == screen) return name;
    }
    return "menu";
}

std::optional<GameView::Screen> gameScreenFromString(std::string_view raw) {
    for (auto [s, name] : screenNames) {
        if (name == raw) return s;
    }
    return std::nullopt;
}

std::uint64_t GameView::nextModelSeed() {
    static std::uint64_t lastSeed = 0;
    auto ms = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count());
    lastSeed = ms > lastSeed ? ms : lastSeed + 1;
    return lastSeed;
}

bool GameView::isPageScreen(Screen screen) {
    return screen == Screen::menu || screen == Screen::onboarding || screen == Screen::settings ||
           screen == Screen::leaderboard;
}

GameView::GameView(Rect frame, AppSettings& settings, std::function<int()> screenCount, GameSaveStore* saveStore,
                   UsageRecording* usageStatistics)
    : View(frame),
      settings_(settings),
      screenCount_(std::move(screenCount)),
      saveStore_(saveStore),
      usageStatistics_(usageStatistics) {
    // Seeded arcade models each take nextModelSeed() when they land; the runner draws from the system source.
    game_ = std::make_unique<Game>(Difficulty::medium);
    twenty48_ = std::make_unique<Twenty48Game>(puzzleSeed());
    puzzleSessions_ = {{{Screen::twenty48, twenty48_.get()}, {Screen::solitaire, nullptr},
                        {Screen::wordScramble, nullptr}}};
    mediaTime = [] { return Clock::shared().monotonicNow(); };
    last_ = mediaTime();
    installPageViews();

    loadSavedGames();
    bindGameCallbacks();
    saveReady_ = true;
    applySettings();
}

GameView::~GameView() = default;

void GameView::installPageViews() {
    menuView_ = std::make_unique<GameMenuView>(settings_);
    GameMenuView& menu = *menuView_;
    menu.onHeightChange = [this] {
        if (onContentHeightChange) onContentHeightChange();
    };
    menu.onActivate = [this](ArcadeGame game) { showGame(game); };
    menu.onSettingsSelectionChange = [this](bool selected) { settingsButton_.setSelected(selected); };
    menu.onOpenSettings = [this] { setScreen(Screen::settings); };
    menu.onLeaderboardSelectionChange = [this](bool selected) { leaderboardButton_.setSelected(selected); };
    menu.onOpenLeaderboard = [this] { showLeaderboard(); };
    addSubview(&menu);

    backButton_.onClick = [this] { setScreen(Screen::menu); };
    settingsButton_.onClick = [this] {
        menuView_->focusSettings();
        setScreen(Screen::settings);
    };
    leaderboardButton_.playsPressSound = false;
    leaderboardButton_.onClick = [this] {
        menuView_->focusLeaderboard();
        showLeaderboard();
    };
    for (SettingsButton* button : {&backButton_, &settingsButton_, &leaderboardButton_}) addSubview(button);
}

void GameView::showLeaderboard() {
    // The leaderboard page reloads its board here when it lands.
    setScreen(Screen::leaderboard);
}

PuzzleSession* GameView::puzzleSession(Screen screen) const { return lumetto::puzzleSession(puzzleSessions_, screen); }

std::optional<ArcadeGame> GameView::currentArcadeGame() const { return gameOfScreen(screen_); }

void GameView::showGame(ArcadeGame game) {
    for (auto [s, g] : screenGames) {
        if (g == game) {
            setScreen(s);
            return;
        }
    }
}

void GameView::setScreen(Screen screen) {
    if (screen == screen_) return;
    previousScreen_ = screen_;
    screen_ = screen;
    screenDidChange();
}

void GameView::screenDidChange() {
    // The celebration overlay and interface sounds join here when they land.
    wake();
    releaseAllKeys();
    pauseAllAndSave();
    if (screen_ == Screen::menu && previousScreen_ &&
        (*previousScreen_ == Screen::settings || *previousScreen_ == Screen::leaderboard)) {
        menuView_->resetSelection();
    }
    // The settings page stops its shortcut recording and resets its selection here when it lands.
    transition_ = focused_ && !reduceMotion() ? 0 : std::numeric_limits<double>::infinity();
    if (onContentHeightChange) onContentHeightChange();
    if (auto* host = window()) host->makeFirstResponder(this);
    // The onboarding and leaderboard pages take the keyboard here on the next turn when they land.
    if (updater) updater->refreshInstallState();
    // The score column and the best badge jump to the new game's numbers here when they land.
    layoutChrome(mediaTime());
    if (isPageScreen(screen_)) {
        accessibilityLabel_ = "Lumetto games";
    } else if (auto* session = currentPuzzleSession()) {
        accessibilityLabel_ = session->accessibilitySummary();
    } else {
        accessibilityLabel_ = std::string(toString(screen_)) + " game";
    }
    setNeedsDisplay();
}

Screen GameView::layoutScreen() const {
    if (!isPageScreen(screen_)) return screen_;
    if (transition_ < screenTransitionDuration && previousScreen_ && !isPageScreen(*previousScreen_)) {
        return *previousScreen_;
    }
    return Screen::runner;
}

// The idle games and the screens whose game has no model have no run to describe: they never answer with
// the runner's state, so a hidden runner neither counts as the game in play nor takes their actions.
bool GameView::describesRunner(Screen screen) const {
    return screen != Screen::miner && screen != Screen::farm && !isModellessGameScreen(screen);
}

Game::State GameView::currentGameState() const {
    const Screen shown = layoutScreen();
    if (auto* session = puzzleSession(shown)) return session->state();
    return describesRunner(shown) ? game_->state : Game::State::idle;
}

std::int64_t GameView::currentScore() const {
    const Screen shown = layoutScreen();
    if (auto* session = puzzleSession(shown)) return session->score();
    return describesRunner(shown) ? game_->score : 0;
}

std::int64_t GameView::currentBest() const {
    const Screen shown = layoutScreen();
    if (auto* session = puzzleSession(shown)) return session->best();
    return describesRunner(shown) ? game_->best : 0;
}

bool GameView::currentDidBeatBest() const {
    const Screen shown = layoutScreen();
    if (auto* session = puzzleSession(shown)) return session->didBeatBest();
    return describesRunner(shown) && game_->didBeatBest;
}

bool GameView::isGameActive() const {
    if (isPageScreen(screen_)) return false;
    auto state = currentGameState();
    return state == Game::State::running || state == Game::State::paused;
}

bool GameView::hasActiveGame() const {
    for (const auto& entry : puzzleSessions_) {
        if (entry.session && entry.session->supportsPause() && entry.session->state() == Game::State::running) {
            return true;
        }
    }
    return game_->state == Game::State::running;
}

double GameView::contentWidth() const {
    const double nw = notchWidth_;
    switch (screen_) {
        case Screen::miner:
            return std::max(nw + 120, 500.0);
        case Screen::settings:
            return nw + 180;
        case Screen::leaderboard:
            return std::max(nw + 120, 340.0);
        default:
            break;
    }
    if (auto* session = currentPuzzleSession()) return std::max(nw + 120, session->preferredSize().width);
    return nw + 120;
}

double GameView::contentHeight() const {
    switch (screen_) {
        case Screen::menu:
            return menuView_->preferredHeight();
        case Screen::onboarding:
            return 156;
        case Screen::settings:
            return pageHeightFallback;
        case Screen::leaderboard:
            return 340;
        case Screen::runner:
            return 105;
        case Screen::pong:
            return 142;
        case Screen::snake:
            return 132;
        case Screen::breakout:
            return 166;
        case Screen::shooter:
            return 152;
        case Screen::blocks:
            return 212;
        case Screen::miner:
            return 314;
        case Screen::farm:
            return 372;
        default:
            break;
    }
    if (auto* session = currentPuzzleSession()) return session->preferredSize().height + 15;
    return 105;
}

void GameView::setNotchSize(double width, double height) {
    notchWidth_ = width;
    notchHeight_ = height;
    twenty48_->layoutWidth = width + 120;
}

void GameView::setFocused(bool focused) {
    focused_ = focused;
    if (!focused) dismissCelebration();
}

void GameView::applySettings() {
    auto color = settings_.buddyColor();
    runnerAppearance_.bodyColor = buddyBodyColor(color);
    menuView_->reloadTiles(false);
    refreshHarvestBadge();
    if (onContentHeightChange) onContentHeightChange();
    setNeedsDisplay();
}

void GameView::refreshHarvestBadge() {
    const bool ready = settings_.farmNotifications() && readyFieldCount_ > 0;
    menuView_->setReadyCropCount(ready ? readyFieldCount_ : 0);
    // The closed header keeps drawing the last count while its badge fades out.
    if (ready) harvestBadgeCount_ = readyFieldCount_;
    if (reduceMotion()) harvestBadgeProgress_ = ready ? 1 : 0;
    const std::string hint = settings_.openShortcut().playHint();
    accessibilityHelp_ = ready ? std::to_string(readyFieldCount_) + " garden beds are ready to harvest. " + hint : hint;
    wake();
    setNeedsDisplay();
}

bool GameView::isModellessGameScreen(Screen screen) const {
    switch (screen) {
        case Screen::pong:
        case Screen::snake:
        case Screen::breakout:
        case Screen::shooter:
        case Screen::blocks:
            return true;
        case Screen::twenty48:
        case Screen::solitaire:
        case Screen::wordScramble:
            return puzzleSession(screen) == nullptr;
        default:
            return false;
    }
}

}  // namespace lumetto

namespace lumetto {

void GameView::layoutChrome(double) {
    const double W = bounds().width(), H = bounds().height(), nh = notchHeight_;
    const double visible = std::max(H - nh, 0.0);
    const double s = std::min(nh - 12, 20.0);

    // The menu hangs from the bottom of the notch band; while the panel is short its lower part is cut off.
    GameMenuView& menu = *menuView_;
    const double h = menu.preferredHeight();
    const double a = screenAlpha(Screen::menu);
    menu.setFrame(Rect(0, visible - h, W, h));
    menu.setHidden(a <= 0 || !focused_ || visible < 1);
    const double reveal = h <= 0 ? 1 : std::clamp(visible / h, 0.0, 1.0);
    menuRevealAlpha_ = focused_ && a > 0 ? std::max(menuRevealAlpha_, reveal) : 0;
    menu.setAlpha(a * menuRevealAlpha_);

    const Rect settingsFrame(W - 10 - s, H - nh / 2 - s / 2, s, s);
    settingsButton_.cornerRadius = s / 2;
    settingsButton_.setFrame(settingsFrame);
    settingsButton_.setHidden(menu.isHidden());
    settingsButton_.setAlpha(menu.alpha());
    leaderboardButton_.cornerRadius = s / 2;
    leaderboardButton_.setFrame(settingsFrame.offsetBy(-(s + 6), 0));
    leaderboardButton_.setHidden(menu.isHidden());
    leaderboardButton_.setAlpha(menu.alpha());

    // The back button shows on the settings page and the two idle games. It follows the settings page's alpha,
    // which fades in with the opening panel like the onboarding page (and so also fades out while it closes).
    const double settingsHeight = pageHeightFallback;
    const double settingsAlpha = screenAlpha(Screen::settings) * std::clamp(visible / settingsHeight, 0.0, 1.0);
    const double backAlpha =
        std::max(settingsAlpha, focused_ ? std::max(screenAlpha(Screen::miner), screenAlpha(Screen::farm)) : 0.0);
    backButton_.cornerRadius = s / 2;
    backButton_.setFrame(settingsFrame);
    backButton_.setAlpha(backAlpha);
    backButton_.setHidden(backAlpha <= 0);
    // The best badge and the control bar are placed here when they land.
}

}  // namespace lumetto
