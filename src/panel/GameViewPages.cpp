// The host view's settings and onboarding pages: their wiring, their place under the notch band, and the
// first-run onboarding flow with the player-name join.
#include <algorithm>

#include "leaderboard/LeaderboardModel.h"
#include "leaderboard/ui/LeaderboardPanelView.h"
#include "panel/GameView.h"

namespace lumetto {

namespace {

using Stage = OnboardingView::Stage;

// The service could not be asked (no token) or did not answer: the name is kept, not refused.
bool serviceUnreachable(const std::optional<std::string>& nameError) {
    // An empty error means the name was saved, so it counts as reachable. Every other error text
    // is the service's own refusal.
    return nameError && *nameError == LeaderboardModel::saveProfileFailed;
}

}  // namespace

// Has to run before layoutPages, setUpdateStatus or stopShortcutRecording, which use settingsView_
// without a check. The onboarding page is built only on demand, so its uses test for null.
void GameView::installSettingsPage() {
    settingsView_ = std::make_unique<SettingsView>(settings_, screenCount_);
    SettingsView& page = *settingsView_;
    // The Back button belongs to the chrome, not to the page, so the page can only report that its
    // selection has moved there.
    page.onBackSelectionChange = [this](bool selected) { chrome_.backButton.setSelected(selected); };
    page.onGoHome = [this] { setScreen(Screen::menu); };
    page.onQuit = [this] {
        // Looked up when the player quits, so the host may set onQuit after the page is installed.
        if (onQuit) onQuit();
    };
    page.onHeightChange = [this] {
        if (onContentHeightChange) onContentHeightChange();
    };
    addSubview(&page);
}

// Both pages hang from the notch band at y = visible and run downwards. With h = 300 and visible =
// 200 the frame starts at y = -100: the top 200 points show and the rest lies below the view's
// edge.
void GameView::layoutPages(double width, double visible) {
    auto place = [&](View& page, double h, Screen screen) {
        const double a = screenAlpha(screen);
        page.setFrame(Rect(0, visible - h, width, h));
        page.setHidden(a <= 0 || !focused_ || visible < 1);
        // A page fades in as the panel uncovers it: 200 of 300 points visible gives two thirds of
        // the screen's alpha. A page without height takes the plain alpha, which avoids a division
        // by zero.
        page.setAlpha(h <= 0 ? a : a * std::clamp(visible / h, 0.0, 1.0));
    };
    place(*settingsView_, settingsView_->preferredHeight(), Screen::settings);
    if (onboardingView_) place(*onboardingView_, onboardingView_->preferredHeight(), Screen::onboarding);
}

void GameView::setUpdateStatus(const SettingsUpdateStatus& status) {
    settingsView_->setUpdateState(status);
    chrome_.settingsButton.setShowsBadge(status.readyToInstall);
}

void GameView::stopShortcutRecording() { settingsView_->stopRecording(); }

void GameView::focusEmbeddedPage() {
    if (screen_ == Screen::onboarding && onboardingView_) onboardingView_->focusFirstControl();
    if (screen_ == Screen::leaderboard && leaderboardPanel_) leaderboardPanel_->focusSelectedControl();
}

// The page is built and wired on the first call only. A later call reuses it and returns to the
// stored stage, or to the welcome stage when the stored number names none.
void GameView::showOnboarding() {
    if (!onboardingView_) {
        onboardingView_ = std::make_unique<OnboardingView>(settings_, onboardingServices);
        OnboardingView& page = *onboardingView_;
        std::weak_ptr<GameView*> weak = self_;
        // Wraps a handler so that it does nothing once the view is gone. The arguments are passed
        // on as named values, so handlers take them by const reference.
        auto weakly = [weak](auto function) {
            return [weak, function](auto&&... arguments) {
                if (auto strong = weak.lock(); strong && *strong) function(**strong, arguments...);
            };
        };
        page.onAdvance = weakly([](GameView& view) { view.advanceOnboarding(); });
        // This copies the handler, so onAdvance has to be set first.
        page.onAccessibilityLater = page.onAdvance;
        page.onJoin = weakly([](GameView& view, const std::string& name, const std::string& seed) {
            view.joinFromOnboarding(name, seed);
        });
        page.onEscape = weakly([](GameView& view) { view.closePanel(); });
        page.onHeightChange = weakly([](GameView& view) {
            if (view.onContentHeightChange) view.onContentHeightChange();
        });
        addSubview(&page);
    }
    setOnboardingStage(OnboardingView::stageFromRaw(settings_.onboardingStage()).value_or(Stage::welcome));
    if (panel.open) panel.open();
}

// The stage is stored before it is shown, so a run that ends here resumes at the same stage.
void GameView::setOnboardingStage(Stage stage) {
    settings_.setOnboardingStage(OnboardingView::rawValue(stage));
    if (onboardingView_) onboardingView_->setStage(stage);
    setScreen(Screen::onboarding);
    if (MainQueue* queue = MainQueue::sharedIfAny()) {
        std::weak_ptr<GameView*> weak = self_;
        // Focus moves a turn later, and onboarding may have finished and dropped the page by then,
        // hence the second look at onboardingView_.
        queue->post([weak] {
            auto strong = weak.lock();
            if (strong && *strong && (*strong)->onboardingView_) (*strong)->onboardingView_->focusFirstControl();
        });
    }
    if (onContentHeightChange) onContentHeightChange();
}

// Progress is read from the settings, not from the page. Past the last stage of the flow there is
// nothing to show, and onboarding finishes.
void GameView::advanceOnboarding() {
    const Stage stored = OnboardingView::stageFromRaw(settings_.onboardingStage()).value_or(Stage::welcome);
    const auto next = std::find(onboardingFlow.begin(), onboardingFlow.end(), stored) + 1;
    if (next == onboardingFlow.end()) return finishOnboarding();
    setOnboardingStage(*next);
}

void GameView::joinFromOnboarding(const std::string& name, const std::string& avatarSeed) {
    std::weak_ptr<GameView*> weak = self_;
    // Each step ends the onboarding through the page's result, so the page is never left waiting.
    auto finish = [weak](const std::optional<std::string>& error) {
        auto strong = weak.lock();
        if (!strong || !*strong) return;
        GameView& view = **strong;
        if (view.onboardingView_) view.onboardingView_->showJoinResult(error);
        if (!error) view.finishOnboarding();
    };
    auto join = [weak, name, avatarSeed, finish] {
        auto strong = weak.lock();
        if (!strong || !*strong) return;
        GameView& view = **strong;
        LeaderboardModel* model = view.leaderboardModel;
        // Without a model the name is stored for saveKeptPlayerName to send later, and onboarding
        // ends as if the join had succeeded.
        if (!model) {
            view.settings_.setKeptPlayerName(HostSettings::KeptPlayerName{name, avatarSeed});
            return finish(std::nullopt);
        }
        model->saveName(name, [weak, model, name, avatarSeed, finish] {
            auto strong = weak.lock();
            // The model is compared before it is used: if the view has another one by now, the
            // captured pointer is not touched.
            if (!strong || !*strong || (*strong)->leaderboardModel != model) return;
            GameView& view = **strong;
            // This test must come before the general one below, because an unreachable service
            // also sets nameError and would otherwise hold the player on the page.
            if (serviceUnreachable(model->nameError())) {
                // A first run never depends on the network: the name waits until the service can take it.
                view.settings_.setKeptPlayerName(HostSettings::KeptPlayerName{name, avatarSeed});
                return finish(std::nullopt);
            }
            // A refusal goes back to the page, and onboarding stays open for another name.
            if (model->nameError()) return finish(model->nameError());
            view.settings_.setKeptPlayerName(std::nullopt);
            if (model->profile() && model->profile()->avatarSeed == avatarSeed) return finish(std::nullopt);
            // The name is already accepted, so onboarding ends whatever becomes of the avatar.
            model->setAvatar(avatarSeed, [finish] { finish(std::nullopt); });
        });
    };
    // On the next turn: the page that asked is still inside its key handling now.
    if (MainQueue* queue = MainQueue::sharedIfAny()) {
        queue->post(join);
    } else {
        join();
    }
}

void GameView::finishOnboarding() {
    settings_.setHasCompletedOnboarding(true);
    settings_.setOnboardingStage(0);
    if (onboardingView_) {
        // Dropped on the next turn: this may run inside one of the page's own handlers.
        onboardingView_->removeFromSuperview();
        if (MainQueue* queue = MainQueue::sharedIfAny()) {
            // The move empties onboardingView_ at once, so layout and focus code no longer see the
            // page, while the queued closure keeps it alive until the queue lets go of it. The
            // pointer is shared because a closure that may be copied cannot hold a unique one.
            queue->post([page = std::shared_ptr<OnboardingView>(std::move(onboardingView_))] {});
        } else {
            onboardingView_.reset();
        }
    }
    setScreen(Screen::menu);
    if (onOnboardingFinished) onOnboardingFinished();
}

// Sends a name kept during onboarding. Without a kept name, a model or a token it does nothing,
// and the name stays stored for a later call.
void GameView::saveKeptPlayerName() {
    auto kept = settings_.keptPlayerName();
    LeaderboardModel* model = leaderboardModel;
    if (!kept || !model || !tokenProvider || !tokenProvider()) return;
    std::weak_ptr<GameView*> weak = self_;
    model->saveName(kept->name, [weak, model, kept = *kept] {
        auto strong = weak.lock();
        if (!strong || !*strong || (*strong)->leaderboardModel != model) return;
        // The kept name is left in place here, so the next call tries again.
        if (serviceUnreachable(model->nameError())) return;
        // Saved, or refused by the service (then the player picks another name on the profile page).
        (*strong)->settings_.setKeptPlayerName(std::nullopt);
        // A missing profile counts as a different avatar, so the seed is sent then too. The kept
        // entry is already cleared, so a failed avatar is not retried from here.
        if (!model->nameError() && !(model->profile() && model->profile()->avatarSeed == kept.avatarSeed)) {
            model->setAvatar(kept.avatarSeed);
        }
    });
}

}  // namespace lumetto
