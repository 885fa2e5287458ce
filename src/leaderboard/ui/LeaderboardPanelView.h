// The leaderboard screen's content: the public board, the player's profile, or the first-profile name entry.
// It owns no leaderboard data: each page is rebuilt from the model on every change, and every control is
// reached from the keyboard alone. The host shows the two header buttons in its own header row.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "leaderboard/LeaderboardModel.h"
#include "leaderboard/ui/LeaderboardControls.h"
#include "motion/Motion.h"
#include "platform/base/MainQueue.h"
#include "platform/view/TextField.h"
#include "platform/view/View.h"

namespace lumetto {

class LeaderboardPanelView : public View {
public:
    enum class Page { board, profile, name };
    static constexpr double fadeDuration = screenTransitionDuration;
    static constexpr int shownEntryLimit = 8;

    LeaderboardPanelView(LeaderboardModel& model, std::function<bool()> reduceMotion);
    ~LeaderboardPanelView() override;

    // Asks the host to leave the leaderboard screen for the game menu.
    std::function<void()> onGoHome;
    std::function<void()> onHeightChange;

    // The host opens the leaderboard screen: the board, no fade, and a reload of the board and the profile.
    void showBoard();
    void showProfile();
    void beginProfileSetup();
    // Escape and the back button: the profile page goes back to the board, the other pages home.
    void goBack();
    double preferredHeight() const;
    // The name field when the page has one, else the selected control.
    void focusSelectedControl();
    // The page's keys; answers whether it took the key (keys it ignores travel on to the host).
    bool handleKey(const KeyEvent& event);

    Page page() const { return page_; }
    const std::vector<View*>& controls() const { return controls_; }
    int selectedControl() const { return selectedControl_; }
    TextField* field() const { return field_; }
    const std::string& draft() const { return draft_; }
    bool isEditingProfileName() const { return editingProfileName_; }
    bool isSetup() const { return setup_; }
    std::uint64_t presentation() const { return presentation_; }
    LeaderboardLabel* validationLabel() const { return validationLabel_; }
    LeaderboardButton* gameSelector() const { return gameSelector_; }
    double pageTransition() const { return pageTransition_; }
    bool isFading() const { return pageTimer_.has_value(); }
    LeaderboardButton& headerGamesButton();
    LeaderboardButton& headerProfileButton();
    // The host places the header buttons; it asks whether they exist first so that it never creates them.
    bool hasHeaderButtons() const { return headerGamesButton_ != nullptr; }

    // The board's rules, as functions of what the board shows.
    static double boardContentHeight(const LeaderboardModel::BoardState& state, std::size_t shownEntries, int gaps);
    // Neighbouring shown entries a, b with a.rank + 1 < b.rank.
    static int rankGapCount(const std::vector<LeaderboardEntry>& shown);
    static double rankColumnWidth(const std::vector<LeaderboardEntry>& shown);
    static std::vector<LeaderboardEntry> shownEntries(const std::vector<LeaderboardEntry>& entries);
    static std::string rowAccessibilityLabel(const LeaderboardEntry& entry, bool isCurrentPlayer, bool overall);
    // "Joined on Mar 5", or nothing when the date does not read.
    static std::string joinedText(const std::string& createdAt);

    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() const override { return true; }
    bool keyDown(const KeyEvent& event) override { return handleKey(event); }
    void layout() override;

private:
    double rowWidth() const;
    double currentBoardContentHeight() const;
    void rebuild(bool keepEditor);
    void showPage(bool fade);
    void advanceFade(double dt);
    void applyFadeAlphas();
    void stopFadeTimer();
    void scheduleFadeTick();
    void moveFocus(int index);
    bool handleArrowKey(keys::KeyCode key);
    bool forwardKey(const KeyEvent& event, View* control);
    void changeGame(int delta);
    using ModelTask = std::function<void(LeaderboardModel&)>;
    void runModelTask(ModelTask task);
    std::function<bool(const KeyEvent&)> keyForwarder(View* control);

    // Building blocks of the pages.
    LeaderboardLabel& makeLabel(const std::string& text, bool emphasized, View* container, bool centered, Rect frame,
                                double fontSize);
    LeaderboardButton& makeButton(const std::string& title, Rect frame, bool enabled, View* container,
                                  std::function<void()> press);
    std::unique_ptr<LeaderboardButton> makeHeaderButton(const std::string& title, const std::string& icon,
                                                        const std::string& folder, std::function<void()> press);
    void buildHeader(const std::string& title);
    // A press callback that holds the panel weakly.
    template <class F>
    std::function<void()> whileAlive(F f) {
        return [weak = std::weak_ptr(self_), f] {
            if (auto strong = weak.lock(); strong && *strong) f(**strong);
        };
    }
    // A view of the page, added to the container (the panel when none) and kept until the next rebuild.
    template <class V, class... Args>
    V& own(View* container, Args&&... args) {
        auto view = std::make_unique<V>(std::forward<Args>(args)...);
        V& ref = *view;
        // The panel's reduce-motion wish reaches every control that highlights.
        if constexpr (requires { ref.highlight.reducesMotion; }) ref.highlight.reducesMotion = reduceMotion_;
        (container ? container : this)->addSubview(&ref);
        pageViews_.push_back(std::move(view));
        return ref;
    }

    // The pages.
    void buildBoardPage();
    void addBoardRow(const LeaderboardEntry& entry, double y, View& document, double rankWidth);
    void buildProfilePage();
    void buildNamePage();
    void addNameField(const std::string& placeholder, double y);
    void toggleRenaming();
    void submitName();
    void nameFieldDidChange();
    bool nameFieldCommand(TextField::Command command);
    bool showsLocalNameError() const;

    LeaderboardModel& model_;
    std::function<bool()> reduceMotion_;
    Page page_ = Page::board;
    std::vector<View*> controls_;
    TextField* field_ = nullptr;
    std::string draft_;
    std::uint64_t presentation_ = 1;
    bool setup_ = false;
    bool editingProfileName_ = false;
    LeaderboardLabel* validationLabel_ = nullptr;
    int selectedControl_ = 0;
    // The panel holds the focus for a control the loading board has taken away (`selectedControl_`).
    bool awaitsControl_ = false;
    LeaderboardButton* gameSelector_ = nullptr;
    double pageTransition_ = std::numeric_limits<double>::infinity();
    std::optional<MainQueue::TaskId> pageTimer_;
    std::unique_ptr<View> outgoingPage_;
    double pageTick_ = 0;
    Size builtSize_;
    std::unique_ptr<LeaderboardButton> headerGamesButton_;
    std::unique_ptr<LeaderboardButton> headerProfileButton_;
    // The views of the page shown; they go when the page is rebuilt.
    std::vector<std::unique_ptr<View>> pageViews_;
    std::shared_ptr<LeaderboardPanelView*> self_ = std::make_shared<LeaderboardPanelView*>(this);
};

}  // namespace lumetto
