// The one view inside the panel: it owns every game model, knows the screen shown, runs the frame loop, routes
// input by screen and draws the notch silhouette and the game screens.
#pragma once

#include "app/AppSettings.h"
#include "app/GameCatalogue.h"
#include "app/Motion.h"
#include "app/PanelContent.h"
#include "games/arcade/Game.h"
#include "games/puzzle/PuzzleSession.h"
#include "games/puzzle/Twenty48Game.h"
#include "platform/base/Geometry.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Path.h"
#include "platform/view/DisplayLink.h"
#include "platform/view/View.h"
#include "ui/GameMenuControls.h"
#include "ui/GameMenuView.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lumetto {

class AppUpdating;
class GameSaveStore;
class LeaderboardSubmitting;
class UsageRecording;

// The four control actions of the control bar and the keyboard.
enum class GameControlAction : std::uint8_t { start, pause, resume, restart };

// The buddy's colours and shading handed to the game drawings.
struct RunnerAppearance {
    gfx::Color bodyColor = gfx::Color::fromRgb255(224, 85, 39);
    gfx::Color eyeColor = gfx::Color::white();
    double highlight = 0.22;
    double shade = 0.23;
};

class GameView final : public View, public PanelContent {
public:
    enum class Screen : std::uint8_t {
        menu,
        onboarding,
        runner,
        pong,
        snake,
        breakout,
        shooter,
        blocks,
        twenty48,
        solitaire,
        wordScramble,
        miner,
        farm,
        settings,
        leaderboard,
    };
    static bool isPageScreen(Screen screen);
    // A seed for a seeded model: the time in milliseconds, made distinct when several are drawn at once.
    static std::uint64_t nextModelSeed();

    // What the panel around the view offers: opening and closing it and stepping its springs.
    struct Panel {
        std::function<void()> open;
        std::function<void()> close;
        std::function<bool()> isAnimating;
        std::function<void(double)> step;
    };

    GameView(Rect frame, AppSettings& settings, std::function<int()> screenCount, GameSaveStore* saveStore,
             UsageRecording* usageStatistics);
    ~GameView() override;

    // Navigation.
    Screen screen() const { return screen_; }
    // A different screen runs the screen-change work; the same one does nothing.
    void setScreen(Screen screen);
    std::optional<Screen> previousScreen() const { return previousScreen_; }
    std::optional<ArcadeGame> currentArcadeGame() const;
    void showGame(ArcadeGame game);
    void goToMenu() { setScreen(Screen::menu); }
    void showLeaderboard();

    // Answers about the game the header and control bar describe.
    Screen layoutScreen() const;
    Game::State currentGameState() const;
    std::int64_t currentScore() const;
    std::int64_t currentBest() const;
    bool currentDidBeatBest() const;
    bool isGameActive() const;
    bool hasActiveGame() const;

    // PanelContent
    View& contentView() override { return *this; }
    double notchWidth() const override { return notchWidth_; }
    double notchHeight() const override { return notchHeight_; }
    void setNotchSize(double width, double height) override;
    bool focused() const override { return focused_; }
    void setFocused(bool focused) override;
    double contentWidth() const override;
    double contentHeight() const override;
    bool showsNavigationPage() const override { return screen_ == Screen::menu || screen_ == Screen::leaderboard; }
    void layoutChrome(double now) override;
    void applySettings() override;
    // The ready-bed count reaches the menu and the closed header; the help text names the open shortcut.
    void refreshHarvestBadge();
    void wake() override;
    void releaseAllKeys() override;
    void pauseAllAndSave() override;
    void dismissCelebration() override {}
    void stopShortcutRecording() override {}
    void focusEmbeddedPage() override {}

    // Frame loop.
    void startLoop(DisplayLink& link);
    void tick(double now);
    double idleTime() const { return idleTime_; }
    double transition() const { return transition_; }

    // Game actions.
    void perform(GameControlAction action);
    std::optional<std::int64_t> score(ArcadeGame game) const;
    std::int64_t phase(ArcadeGame game) const;

    // Saving.
    void saveProgress();
    // Restores one slot payload into its game; throws the store's or the game's error and keeps the game.
    void restore(const std::string& key, const std::vector<std::uint8_t>& payload);
    void restoreNavigation(const std::vector<std::uint8_t>& payload);
    const std::optional<std::string>& lastSaveError() const { return lastSaveError_; }

    // Input, as the window delivers it.
    bool acceptsFirstResponder() const override { return true; }
    bool keyDown(const KeyEvent& event) override;
    bool keyUp(const KeyEvent& event) override;
    void mouseDown(const MouseEvent& event) override;
    void mouseUp(const MouseEvent& event) override;
    void mouseMoved(const MouseEvent& event) override;
    void scrollWheel(const ScrollEvent& event) override;
    void pressJumpInput(keys::KeyCode code);
    void releaseJumpInput(keys::KeyCode code);

    // Drawing.
    void draw(gfx::Context& context, const Rect& dirty) override;
    double screenAlpha(Screen screen) const;
    // The panel's outline for a size: square top corners against the screen edge, rounded bottom corners.
    static gfx::Path silhouette(double width, double height, double notchHeight);

    // The models, for the drawing, the tests and the save passes.
    Game& runner() { return *game_; }
    const Game& runner() const { return *game_; }
    Twenty48Game& twenty48() { return *twenty48_; }
    const PuzzleSessionList<Screen>& puzzleSessionList() const { return puzzleSessions_; }
    PuzzleSession* puzzleSession(Screen screen) const;
    PuzzleSession* currentPuzzleSession() const { return puzzleSession(screen_); }
    const std::set<keys::KeyCode>& jumpInputs() const { return jumpInputs_; }
    const RunnerAppearance& runnerAppearance() const { return runnerAppearance_; }
    GameMenuView& menuView() { return *menuView_; }
    SettingsButton& settingsButton() { return settingsButton_; }
    SettingsButton& leaderboardButton() { return leaderboardButton_; }
    SettingsButton& backButton() { return backButton_; }

    // Services set by start-up.
    Panel panel;
    AppUpdating* updater = nullptr;
    LeaderboardSubmitting* leaderboard = nullptr;
    // Reads the service access token (nothing when absent).
    std::function<std::optional<std::string>()> tokenProvider;
    // The monotonic media clock the loop and input use.
    std::function<double()> mediaTime;
    std::function<void()> onOnboardingFinished;
    // A secondary click on the closed strip: start-up opens the status menu there, for desktops without a tray.
    std::function<void()> onSecondaryClickWhileClosed;
    // The accessibility label and help the view would announce.
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    const std::string& accessibilityHelp() const { return accessibilityHelp_; }
    double harvestBadgeProgress() const { return harvestBadgeProgress_; }

private:
    void screenDidChange();
    void installPageViews();
    void updateIdle(double dt);
    void usageStep(double dt, bool countsTime);
    void beginUsageTracking(ArcadeGame game);
    void flushActiveTime();
    void endRun(bool finished);
    void submitRun(ArcadeGame game, std::int64_t score);
    void loadSavedGames();
    void bindGameCallbacks();
    void puzzleSessionDidChange();
    bool handleArcadeKey(const KeyEvent& event);
    void handleModellessGameKey(const KeyEvent& event);
    // A game screen whose game has no model in this version: only the ways out of it work there.
    bool isModellessGameScreen(Screen screen) const;
    bool describesRunner(Screen screen) const;
    void handleMenuKey(const KeyEvent& event);
    bool handlePuzzleKey(const KeyEvent& event, PuzzleSession& session);
    void closePanel();
    std::string slotKey(Screen screen) const;

    void drawHeader(gfx::Context& context);
    void drawLayer(gfx::Context& context, Screen screen, double contentHeight, std::optional<double> referenceHeight,
                   const std::function<void(gfx::Context&)>& body);
    std::shared_ptr<gfx::Image> cabinetIconImage(double width, double height);

    AppSettings& settings_;
    std::function<int()> screenCount_;
    GameSaveStore* saveStore_;
    UsageRecording* usageStatistics_;

    std::unique_ptr<GameMenuView> menuView_;
    SettingsButton backButton_{"arrow-left-bold", "Back to games", 11};
    SettingsButton settingsButton_;
    SettingsButton leaderboardButton_{"trophy-fill", "Leaderboards", 14};
    double menuRevealAlpha_ = 0;

    std::unique_ptr<Game> game_;
    std::unique_ptr<Twenty48Game> twenty48_;
    PuzzleSessionList<Screen> puzzleSessions_;

    bool saveReady_ = false;
    bool suppressSave_ = false;
    std::optional<std::string> lastSaveError_;
    double autosaveElapsed_ = 0;
    std::optional<Size> lastPuzzleSize_;

    std::set<keys::KeyCode> jumpInputs_;

    std::optional<ArcadeGame> trackedUsageGame_;
    double pendingUsageSeconds_ = 0;
    double trackedRunSeconds_ = 0;
    bool celebrationShown_ = false;

    Screen screen_ = Screen::menu;
    std::optional<Screen> previousScreen_;
    double transition_ = std::numeric_limits<double>::infinity();

    RunnerAppearance runnerAppearance_;
    std::optional<std::shared_ptr<gfx::Image>> cabinetImage_;
    struct CabinetIcon {
        std::shared_ptr<gfx::Image> image;
        double width = 0, height = 0, scale = 0;
    } cabinetIcon_;
    double harvestBadgeProgress_ = 0;
    int readyFieldCount_ = 0;
    int harvestBadgeCount_ = 0;

    DisplayLink* displayLink_ = nullptr;
    double last_ = 0;
    double idleTime_ = 0;
    bool focused_ = false;
    double notchHeight_ = 32;
    double notchWidth_ = 200;

    std::string accessibilityLabel_ = "Lumetto games";
    std::string accessibilityHelp_;
};

std::string_view toString(GameView::Screen screen);
std::optional<GameView::Screen> gameScreenFromString(std::string_view raw);

}  // namespace lumetto
