// The one view inside the panel: it wires the screen navigation, the roster of game sessions, the key tables,
// the run recorder, the save slots and the chrome together, runs the frame loop and draws the game screens.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "games/GameSession.h"
#include "motion/Motion.h"
#include "panel/GameRoster.h"
#include "panel/HostSettings.h"
#include "panel/PanelChrome.h"
#include "panel/PanelContent.h"
#include "panel/RunRecorder.h"
#include "panel/Screen.h"
#include "persistence/SaveSlots.h"
#include "platform/base/Defaults.h"
#include "platform/base/Geometry.h"
#include "platform/base/MainQueue.h"
#include "platform/gfx/Path.h"
#include "platform/view/DisplayLink.h"
#include "platform/view/View.h"
#include "platform/gfx/KeptPicture.h"
#include "ui/CelebrationOverlay.h"
#include "ui/GameControlBar.h"
#include "ui/GameMenuView.h"
#include "ui/OnboardingView.h"
#include "ui/SettingsView.h"

namespace lumetto {

class GameSaveStore;
struct CloudSaveSnapshot;
class LeaderboardModel;
class LeaderboardPanelView;
class LeaderboardSubmitting;
class UsageRecording;
enum class KeyCommand : std::uint8_t;

class GameView final : public View, public PanelContent {
public:
    using Screen = lumetto::Screen;
    static bool isPageScreen(Screen screen) { return lumetto::isPageScreen(screen); }
    // A seed for a seeded model: the time in milliseconds, made distinct when several are drawn at once.
    static std::uint64_t nextModelSeed();

    // What the panel around the view offers: opening and closing it and stepping its springs.
    struct Panel {
        std::function<void()> open;
        std::function<void()> close;
        std::function<bool()> isAnimating;
        std::function<void(double)> step;
    };

    // `environment` is what every game is handed; left empty, the system's clock, random source and asset pack.
    GameView(Rect frame, HostSettings& settings, std::function<int()> screenCount, GameSaveStore* saveStore,
             UsageRecording* usageStatistics, GameEnvironment environment = {});
    ~GameView() override;

    // Navigation.
    Screen screen() const { return screen_; }
    // A different screen runs the screen-change work; the same one does nothing.
    void setScreen(Screen screen);
    std::optional<Screen> previousScreen() const { return previousScreen_; }
    std::optional<ArcadeGame> currentArcadeGame() const { return gameOfScreen(screen_); }
    void showGame(ArcadeGame game);
    void goToMenu() { setScreen(Screen::menu); }
    void showLeaderboard();
    // The leaderboard page asks to go home: the menu, when the leaderboard is still shown.
    void leaveLeaderboard();
    // The leaderboard page, created on first use once start-up has set the model; none without a model.
    LeaderboardPanelView* leaderboardPanel();

    // Answers about the game the header and control bar describe.
    Screen layoutScreen() const;
    GameState currentGameState() const;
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
    // The content size a screen asks for; a game screen's height is also its layout height.
    double contentWidthOf(Screen screen) const;
    double contentHeightOf(Screen screen) const;
    bool showsNavigationPage() const override { return screen_ == Screen::menu || screen_ == Screen::leaderboard; }
    void layoutChrome(double now) override;
    void applySettings() override;
    // The ready-bed count reaches the menu and the closed header; the help text names the open shortcut.
    void refreshHarvestBadge();
    void wake() override;
    // The machine woke from sleep: timers measured in monotonic time missed the sleep, so they are set anew.
    void systemDidWake();
    void releaseAllKeys() override;
    void pauseAllAndSave() override;
    void dismissCelebration() override;
    void stopShortcutRecording() override;
    void focusEmbeddedPage() override;
    // The first-run onboarding: shown (or resumed at the stored stage), moved on, the name joined, finished.
    void showOnboarding();
    void setOnboardingStage(OnboardingView::Stage stage);
    void advanceOnboarding();
    void joinFromOnboarding(const std::string& name, const std::string& avatarSeed);
    void finishOnboarding();
    // A name kept because the service could not take it goes out once there is a token; kept again when the
    // service still cannot be reached.
    void saveKeptPlayerName();
    // The update controller's state reaches the settings page and the badge of the settings button.
    void setUpdateStatus(const SettingsUpdateStatus& status);

    // Frame loop.
    void startLoop(DisplayLink& link);
    void tick(double now);
    double idleTime() const { return idleTime_; }
    // The open panel's loop rests while nothing on screen moves; a game's own rest ends by its timer.
    bool isResting() const { return resting_; }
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
    // Restores a game from a verified snapshot that cloud sync downloaded, then rewires and redraws. Throws for
    // a key that is no game slot and passes on the store's and the game's errors.
    void applyCloudSnapshot(const CloudSaveSnapshot& snapshot);
    const std::optional<std::string>& lastSaveError() const { return saveSlots_.lastError(); }
    void setOnSaveErrorChange(std::function<void()> hook) { saveSlots_.onNoticeChange = std::move(hook); }

    // Input, as the window delivers it.
    bool acceptsFirstResponder() const override { return true; }
    bool keyDown(const KeyEvent& event) override;
    bool keyUp(const KeyEvent& event) override;
    void mouseDown(const MouseEvent& event) override;
    void otherMouseDown(const MouseEvent& event) override;
    void mouseUp(const MouseEvent& event) override;
    void mouseMoved(const MouseEvent& event) override;
    void scrollWheel(const ScrollEvent& event) override;

    // Drawing.
    void draw(gfx::Context& context, const Rect& dirty) override;
    // While confetti falls, the panel under it is kept as one picture.
    void displayContent(gfx::Context& context, const Rect& dirty) override;
    double screenAlpha(Screen screen) const;
    // The panel's outline for a size: square top corners against the screen edge, rounded bottom corners.
    static gfx::Path silhouette(double width, double height, double notchHeight);

    // The games, for the drawing, the tests and the save passes.
    GameRoster& roster() { return roster_; }
    const GameRoster& roster() const { return roster_; }
    GameSession* session(Screen screen) const;
    GameSession* currentSession() const { return session(screen_); }
    // The player's input reached the shown game: its slot counts as played on this machine.
    void notePlayed();
    const RunnerAppearance& runnerAppearance() const { return runnerAppearance_; }
    GameMenuView& menuView() { return *menuView_; }
    SettingsView& settingsView() { return *settingsView_; }
    OnboardingView* onboardingView() { return onboardingView_.get(); }
    PanelChrome& chrome() { return chrome_; }
    GameControlBar& controlBar() { return controlBar_; }
    ScoreBadge& bestBadge() { return chrome_.bestBadge; }
    SettingsButton& settingsButton() { return chrome_.settingsButton; }
    SettingsButton& leaderboardButton() { return chrome_.leaderboardButton; }
    SettingsButton& backButton() { return chrome_.backButton; }
    // The new-best celebration; none until the first one.
    const CelebrationOverlay* celebration() const { return celebration_.get(); }

    // Services set by start-up.
    Panel panel;
    LeaderboardSubmitting*& leaderboard;
    // The settings file a run's end is written to in one write.
    Defaults*& settingsFile;
    // Reads the service access token (nothing when absent).
    std::function<std::optional<std::string>()>& tokenProvider;
    // The leaderboard state the pages read; set by start-up, none without a service.
    LeaderboardModel* leaderboardModel = nullptr;
    // Asks the update controller to re-read whether a game is in play.
    std::function<void()> refreshInstallState;
    // The monotonic media clock the loop and input use.
    std::function<double()> mediaTime;
    std::function<void()> onOnboardingFinished;
    // What the onboarding page asks of the desktop and the leaderboard; set by start-up.
    OnboardingServices onboardingServices;
    // Quit from the settings page.
    std::function<void()> onQuit;
    // A secondary click on the strip or the open panel: start-up opens the status menu there, for desktops
    // without a tray.
    std::function<void()> onSecondaryClick;
    // The accessibility label and help the view would announce.
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    const std::string& accessibilityHelp() const { return accessibilityHelp_; }
    // The closed strip is one button that opens the panel; the open panel is a group named for its screen.
    std::optional<AccessibilityElement> accessibilityElement() const override;
    bool accessibilityPress() override;
    std::string accessibilityAnnouncement() const override;
    double harvestBadgeProgress() const { return chrome_.harvestBadgeProgress(); }

private:
    void screenDidChange();
    void installPageViews();
    void installSettingsPage();
    void layoutPages(double width, double visible);
    void bindGameCallbacks();
    // Every game's slot, in table order.
    std::vector<SaveSlots::Slot> saveSlotList() const;
    void updateIdle(double dt);
    void recordUsage(double dt, bool countsTime);
    CelebrationOverlay& celebrationOverlay();
    // `rested`: the part of dt that a planned rest took.
    void celebrationStep(double dt, double rested = 0);
    void showNewBest(ArcadeGame game);
    void sessionDidChange();
    const GameRow* row(Screen screen) const;
    bool runCommand(KeyCommand command, const KeyEvent& event);
    bool handleGameKey(const KeyEvent& event);
    void closePanel();
    void layoutScoreColumn(double now);
    void layoutLeaderboard(double visible, const Rect& settingsFrame, double s);
    void drawDangerGlow(gfx::Context& context);
    // One dot per onboarding stage in the band, lit up to the current one.
    void drawOnboardingAccent(gfx::Context& context);
    static constexpr std::array onboardingFlow{OnboardingView::Stage::welcome, OnboardingView::Stage::keyboard,
                                               OnboardingView::Stage::accessibility,
                                               OnboardingView::Stage::playerName};
    // The idle games: which are shown, their clocks, the harvest count and the timer at the next ripening.
    void updateShownGames();
    void refreshHarvestState();
    void scheduleRipeningTimer();
    void drawLayer(gfx::Context& context, Screen screen, double contentHeight, double revealHeight,
                   const std::function<void(gfx::Context&)>& body);
    // The area a game draws into and takes clicks in, in the view's coordinates.
    Rect gameArea(const GameSession& session, const GameRow& row) const;

    HostSettings& settings_;
    std::function<int()> screenCount_;
    GameEnvironment environment_;
    GameRoster roster_;
    SaveSlots saveSlots_;
    RunRecorder runRecorder_;
    // The settings file's writes of one event (a frame, a key, a click, an action) are held and made as one, before
    // that event's slots are handed over: a run's end with the best it set is one write, on disk before the slot
    // that shows the game over.
    struct SettingsWrites {
        explicit SettingsWrites(GameView& view);
        ~SettingsWrites();
        SettingsWrites(const SettingsWrites&) = delete;
        SettingsWrites& operator=(const SettingsWrites&) = delete;
        GameView& view;
        bool opened;
    };
    std::optional<Defaults::Batch> settingsWrites_;

    std::unique_ptr<GameMenuView> menuView_;
    std::unique_ptr<SettingsView> settingsView_;
    std::unique_ptr<OnboardingView> onboardingView_;
    std::unique_ptr<LeaderboardPanelView> leaderboardPanel_;
    PanelChrome chrome_;
    GameControlBar controlBar_;
    std::unique_ptr<CelebrationOverlay> celebration_;
    // The panel under the confetti for the view's own drawing and the views below the overlay (each with what
    // it shows): the confetti repaints most of the panel every frame while the rest holds still.
    using UnderConfettiKey = std::pair<std::uint64_t, std::vector<std::pair<const View*, std::uint64_t>>>;
    gfx::KeptPictures<UnderConfettiKey> underConfetti_{1, gfx::KeptLanding::contextPixels,
                                                       gfx::KeptFirstFrame::painted, 2};
    // A celebration has been shown for the current streak of the shown game's new best.
    bool celebrationShown_ = false;
    double menuRevealAlpha_ = 0;
    // The width of the score column and the best badge, on a spring.
    Spring scoreWidthSpring_;
    std::optional<double> scoreWidthTime_;
    std::int64_t scoreWidthScore_ = 0, scoreWidthBest_ = 0;
    // A badge still counts up: the frame loop keeps running for it.
    bool scoresCounting_ = false;

    double autosaveElapsed_ = 0;
    // A key's or a click's save passes hand at most one changed slot to the store per frame, the shown game's
    // first; what they leave waits for the frame's own pass.
    int inputDepth_ = 0;
    bool inputHandedOver_ = false;
    bool savePending_ = false;
    // Marks a key's or a click's handling, during which save passes are the input's.
    struct InputPass {
        explicit InputPass(GameView& view) : view_(view) { ++view_.inputDepth_; }
        ~InputPass() { --view_.inputDepth_; }
        InputPass(const InputPass&) = delete;
        InputPass& operator=(const InputPass&) = delete;
        GameView& view_;
    };
    std::optional<Size> lastSessionSize_;

    Screen screen_ = Screen::menu;
    std::optional<Screen> previousScreen_;
    double transition_ = std::numeric_limits<double>::infinity();

    RunnerAppearance runnerAppearance_;
    int readyFieldCount_ = 0;
    std::optional<MainQueue::TaskId> ripeningTimer_;
    // Wakes the ripening timer's task once this view is gone.
    std::shared_ptr<GameView*> self_ = std::make_shared<GameView*>(this);

    DisplayLink* displayLink_ = nullptr;
    double last_ = 0;
    double idleTime_ = 0;
    // A frame of the link: the tick, then a rest where nothing on the open screen moves.
    void frame(double now);
    double restingTime() const;
    // The shown game is being played: its time counts in the usage statistics.
    bool countsPlayTime() const;
    void beginRest(double duration, double now);
    void endRest(bool planned);
    bool resting_ = false;
    // The tick after a planned rest steps the games by the whole rest.
    std::optional<double> carriedRest_;
    double restStart_ = 0;
    double plannedRest_ = 0;
    std::optional<MainQueue::TaskId> restTimer_;
    bool badgeMoving_ = false;
    bool focused_ = false;
    double notchHeight_ = 32;
    double notchWidth_ = 200;

    std::string accessibilityLabel_ = "Lumetto games";
    std::string accessibilityHelp_;
};

}  // namespace lumetto
