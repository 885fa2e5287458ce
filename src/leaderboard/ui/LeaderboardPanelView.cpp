// The panel's state, its page changes with their fade, its focus model and keys, and the building blocks the
// pages are made of.
#include "leaderboard/ui/LeaderboardPanelView.h"

#include <algorithm>
#include <cmath>

#include "motion/Motion.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/ImageSurface.h"
#include "platform/view/PhosphorIcon.h"

namespace lumetto {

namespace {

namespace k = keys;

// The picture of the page that fades out.
class OutgoingSnapshot final : public View {
public:
    OutgoingSnapshot(Rect frame, std::shared_ptr<gfx::Image> image) : View(frame), image_(std::move(image)) {}
    // Lets clicks through to the new page while the old one is still fading.
    View* hitTest(Point) override { return nullptr; }
    void draw(gfx::Context& context, const Rect&) override {
        if (image_) context.drawImage(*image_, bounds());
    }

private:
    std::shared_ptr<gfx::Image> image_;
};

bool isEnabledControl(const View* view) {
    // Other kinds of view, such as the read-only rows, count as enabled as long as the pointer is
    // not null.
    if (auto* button = dynamic_cast<const LeaderboardButton*>(view)) return button->isEnabled();
    if (auto* field = dynamic_cast<const TextField*>(view)) return field->isEnabled();
    return view != nullptr;
}

}  // namespace

LeaderboardPanelView::LeaderboardPanelView(LeaderboardModel& model, std::function<bool()> reduceMotion)
    : model_(model), reduceMotion_(std::move(reduceMotion)) {
    // Callbacks hold a weak reference to self_, a shared slot containing the panel's address.
    // Locking it keeps only the slot alive, not the panel, so the address inside must be checked
    // as well.
    std::weak_ptr<LeaderboardPanelView*> weak = self_;
    model_.onChange = [weak] {
        auto strong = weak.lock();
        if (!strong || !*strong) return;
        LeaderboardPanelView& panel = **strong;
        // Keeps a rename or a draft in progress. The height is announced after the rebuild because
        // new model state can change preferredHeight.
        panel.rebuild(true);
        if (panel.onHeightChange) panel.onHeightChange();
    };
}

// Emptying the slot comes first, so that callbacks and tasks still queued find no panel. The model
// must outlive the panel, as its onChange is cleared here, and it serves one panel at a time
// because it has a single onChange.
LeaderboardPanelView::~LeaderboardPanelView() {
    *self_ = nullptr;
    stopFadeTimer();
    model_.onChange = nullptr;
}

// Widths below 240 count as 240, so the rows are at least 224 points wide, even before the first
// layout.
double LeaderboardPanelView::rowWidth() const { return std::max(bounds().width(), 240.0) - 16; }

// --- Host calls

void LeaderboardPanelView::showBoard() {
    page_ = Page::board;
    setup_ = false;
    showPage(false);
    // The page is shown before the loads are requested; their results arrive through the model's
    // onChange, which rebuilds it.
    runModelTask([](LeaderboardModel& model) { model.reload(); });
    runModelTask([](LeaderboardModel& model) { model.loadProfile(); });
}

void LeaderboardPanelView::showProfile() {
    setup_ = false;
    // Opening the profile drops a rename left open on an earlier visit.
    editingProfileName_ = false;
    page_ = Page::profile;
    showPage(true);
    runModelTask([](LeaderboardModel& model) { model.loadProfile(); });
}

void LeaderboardPanelView::beginProfileSetup() {
    setup_ = true;
    page_ = Page::name;
    // Must be emptied before showPage, which builds the name page.
    draft_.clear();
    showPage(false);
}

void LeaderboardPanelView::goBack() {
    // Counted here too because leaving through onGoHome does not pass through showPage.
    ++presentation_;
    if (page_ == Page::profile) {
        page_ = Page::board;
        showPage(true);
    } else if (onGoHome) {
        onGoHome();
    }
}

double LeaderboardPanelView::preferredHeight() const {
    switch (page_) {
        case Page::board:
            // Adds a fixed 86 points around the content: 300 points of board ask for 386.
            return currentBoardContentHeight() + 78 + 8;
        case Page::profile: {
            // Until the profile has loaded the page keeps one fixed height, whatever messages the
            // model holds.
            if (model_.profileState().kind != LeaderboardModel::ProfileState::Kind::loaded) return 164;
            // The inline rename's own message line needs the taller page as much as the model's messages do.
            const bool message = model_.nameError() || model_.avatarError() || model_.renameUnlockDate() ||
                                 (editingProfileName_ && showsLocalNameError());
            return message ? 124 : 86;
        }
        case Page::name:
            return 340;
    }
    return 340;
}

// Focuses the text field if the page has one, otherwise the first control. It does not consult
// selectedControl_, and moveFocus may still step past a disabled control.
void LeaderboardPanelView::focusSelectedControl() {
    if (field_) {
        const auto at = std::find(controls_.begin(), controls_.end(), field_);
        moveFocus(at == controls_.end() ? 0 : static_cast<int>(at - controls_.begin()));
    } else {
        moveFocus(0);
    }
}

LeaderboardButton& LeaderboardPanelView::headerGamesButton() {
    // Made on the first call and returned again by later ones, so rebuilding a page does not
    // replace the button.
    if (!headerGamesButton_) {
        headerGamesButton_ = makeHeaderButton("Games", "arrow-left-bold", "Phosphor", [weak = std::weak_ptr(self_)] {
            if (auto strong = weak.lock(); strong && *strong) (*strong)->goBack();
        });
    }
    return *headerGamesButton_;
}

LeaderboardButton& LeaderboardPanelView::headerProfileButton() {
    if (!headerProfileButton_) {
        headerProfileButton_ = makeHeaderButton("Profile", "user-filled", "Tabler", [weak = std::weak_ptr(self_)] {
            if (auto strong = weak.lock(); strong && *strong) (*strong)->showProfile();
        });
    }
    return *headerProfileButton_;
}

void LeaderboardPanelView::layout() {
    // rebuild records the size it built for, so a layout at an unchanged size does nothing and the
    // two cannot chase each other.
    if (bounds().size != builtSize_) rebuild(true);
}

// --- Rebuild and page changes

void LeaderboardPanelView::rebuild(bool keepEditor) {
    ViewHost* host = window();
    std::optional<std::pair<std::size_t, std::size_t>> editorSelection;
    // The text and selection must be read now, before the page's views are cleared below.
    if (keepEditor && field_ && field_->isFirstResponder()) {
        editorSelection = {field_->anchor(), field_->caret()};
        draft_ = field_->text();
    }
    bool restoreFocus = false;
    if (host && host->firstResponder()) {
        const auto at = std::find(controls_.begin(), controls_.end(), host->firstResponder());
        if (at != controls_.end()) {
            // Remembers the position, not the view, since the view is about to go. If the focus is
            // outside the panel's controls, restoreFocus stays false and the rebuild does not
            // steal it.
            selectedControl_ = static_cast<int>(at - controls_.begin());
            restoreFocus = true;
        } else if (host->firstResponder() == this && awaitsControl_) {
            // The panel was holding the focus for a control still to come, so the earlier
            // selectedControl_ remains the target.
            restoreFocus = true;
        }
    }
    awaitsControl_ = false;

    // The list and the plain pointers below refer to views of the old page and have to be reset
    // together with it.
    pageViews_.clear();
    controls_.clear();
    field_ = nullptr;
    validationLabel_ = nullptr;
    gameSelector_ = nullptr;
    builtSize_ = bounds().size;

    switch (page_) {
        case Page::board:
            buildBoardPage();
            break;
        case Page::profile:
            buildProfilePage();
            break;
        case Page::name:
            buildNamePage();
            break;
    }
    // Index 0 puts the snapshot behind the new page's views.
    if (outgoingPage_) insertSubview(outgoingPage_.get(), 0);
    // Gives the freshly made views the current fade alpha, so a rebuild in mid-fade does not flash
    // them at full strength.
    applyFadeAlphas();

    if (editorSelection && field_) {
        focusSelectedControl();
        // Set after the field has the focus, so that the old selection is the one that remains.
        field_->setSelection(editorSelection->first, editorSelection->second);
    } else if (restoreFocus && page_ == Page::board &&
               model_.boardState().kind == LeaderboardModel::BoardState::Kind::loading &&
               selectedControl_ >= static_cast<int>(controls_.size())) {
        // The focused row or Retry comes back once the board has loaded. Until then the panel keeps the keys and
        // no control looks focused, so that a second Return cannot land on another control.
        awaitsControl_ = true;
        host->makeFirstResponder(this);
    } else if (restoreFocus) {
        // A shorter page moves the focus to its last control: position 5 with three controls left
        // becomes 2. With no controls the index is 0, which the size check below catches.
        const int index = std::min(std::max(static_cast<int>(controls_.size()) - 1, 0), selectedControl_);
        if (index < static_cast<int>(controls_.size()) && controls_[static_cast<std::size_t>(index)] == gameSelector_ &&
            gameSelector_) {
            // Done before the focus arrives, so the selector does not tween in again with each
            // change of game.
            gameSelector_->showSelectedImmediately();
        }
        moveFocus(index);
    }
    setNeedsDisplay();
}

void LeaderboardPanelView::showPage(bool fade) {
    stopFadeTimer();
    // Removed before the new snapshot is taken, so an unfinished fade does not end up inside the
    // picture.
    outgoingPage_.reset();
    if (fade && window() && !isHiddenOrHasHiddenAncestor() && !(reduceMotion_ && reduceMotion_())) {
        gfx::ImageSurface surface(bounds().size, window()->scaleFactor());
        {
            gfx::Context context = surface.context();
            // The panel draws itself at its place in the superview; for a frame at (12, 40) the
            // shift of (-12, -40) brings it to the surface's origin. The inner scope ends the
            // context before toImage reads the surface.
            context.translate(-frame().minX(), -frame().minY());
            displayInSuperviewCoordinates(context, frame());
        }
        outgoingPage_ = std::make_unique<OutgoingSnapshot>(bounds(), surface.toImage());
        pageTransition_ = 0;
    } else {
        // Infinity means no fade is running, so the views get their final look at once.
        pageTransition_ = std::numeric_limits<double>::infinity();
    }
    ++presentation_;
    selectedControl_ = 0;
    rebuild(false);
    // rebuild may have restored the focus to the position it had on the old page; a new page
    // starts at its field or first control instead.
    focusSelectedControl();
    if (onHeightChange) onHeightChange();
    applyFadeAlphas();
    if (!std::isinf(pageTransition_)) {
        // The clock starts after the page is built, so a slow build does not eat into the fade.
        pageTick_ = Clock::shared().monotonicNow();
        scheduleFadeTick();
    }
}

void LeaderboardPanelView::scheduleFadeTick() {
    MainQueue* queue = MainQueue::sharedIfAny();
    // Without a main queue no tick is posted, and the fade moves only when advanceFade is called.
    if (!queue) return;
    std::weak_ptr<LeaderboardPanelView*> weak = self_;
    pageTimer_ = queue->postAfter(1.0 / 60, [weak] {
        auto strong = weak.lock();
        if (!strong || !*strong) return;
        LeaderboardPanelView& panel = **strong;
        // This timer has fired, so its handle is dropped before advanceFade can reach
        // stopFadeTimer and cancel it.
        panel.pageTimer_.reset();
        const double now = Clock::shared().monotonicNow();
        // Uses the time really elapsed: a tick 50 ms late moves the fade further along instead of
        // stretching it.
        const double dt = now - panel.pageTick_;
        panel.pageTick_ = now;
        panel.advanceFade(dt);
        if (!std::isinf(panel.pageTransition_) && panel.pageTransition_ < fadeDuration) panel.scheduleFadeTick();
    });
}

void LeaderboardPanelView::stopFadeTimer() {
    if (pageTimer_) {
        if (MainQueue* queue = MainQueue::sharedIfAny()) queue->cancel(*pageTimer_);
    }
    pageTimer_.reset();
}

void LeaderboardPanelView::advanceFade(double dt) {
    // Asked on each step, so turning reduced motion on during a fade finishes it at once.
    if (reduceMotion_ && reduceMotion_()) {
        pageTransition_ = std::numeric_limits<double>::infinity();
    } else if (pageTransition_ < fadeDuration && dt > 0) {
        pageTransition_ += dt;
    }
    applyFadeAlphas();
}

void LeaderboardPanelView::applyFadeAlphas() {
    const double t = pageTransition_;
    const double in = transitionInAlpha(t);
    for (View* child : subviews()) {
        if (child == outgoingPage_.get()) continue;
        // A disabled button keeps its dimmed look under the fade.
        auto* button = dynamic_cast<LeaderboardButton*>(child);
        // With in at 0.5 a disabled button gets 0.2. The 0.4 must match the alpha in
        // LeaderboardButton::setEnabled, which this call overwrites.
        child->setAlpha(in * (button && !button->isEnabled() ? 0.4 : 1.0));
    }
    if (outgoingPage_) outgoingPage_->setAlpha(transitionOutAlpha(t));
    // Also true for infinity, so an unfaded page ends here as well. The snapshot is released only
    // after the loop, because removing a subview during it would disturb the list being walked.
    if (t >= fadeDuration) {
        stopFadeTimer();
        outgoingPage_.reset();
    }
    setNeedsDisplay();
}

// --- Focus and keys

void LeaderboardPanelView::moveFocus(int index) {
    ViewHost* host = window();
    const int count = static_cast<int>(controls_.size());
    // True for an empty list too, which protects the modulo from a zero count and the search below
    // from never ending. The panel takes the focus itself so that keys such as Escape still reach
    // it.
    if (std::none_of(controls_.begin(), controls_.end(), isEnabledControl)) {
        if (host) host->makeFirstResponder(this);
        return;
    }
    // Compared before wrapping, so that disabled controls are skipped in the direction of travel.
    // Shift-Tab from 0 asks for -1, which goes backwards and, with four controls, wraps to 3.
    const int direction = index < selectedControl_ ? -1 : 1;
    auto wrap = [count](int i) { return ((i % count) + count) % count; };
    int i = wrap(index);
    while (!isEnabledControl(controls_[static_cast<std::size_t>(i)])) i = wrap(i + direction);
    // Recorded even without a window, so the selection is right once there is one.
    selectedControl_ = i;
    if (host) host->makeFirstResponder(controls_[static_cast<std::size_t>(i)]);
}

bool LeaderboardPanelView::handleKey(const KeyEvent& event) {
    // Shortcuts with these modifiers are left to others; Shift is not among them, as Tab reads it.
    if (event.has(k::commandFlag | k::optionFlag | k::controlFlag)) return false;
    switch (event.keyCode) {
        case k::left:
        case k::right:
        case k::down:
        case k::up:
            return handleArrowKey(event.keyCode);
        case k::tab:
            moveFocus(selectedControl_ + (event.has(k::shiftFlag) ? -1 : 1));
            return true;
        case k::returnKey:
        case k::space: {
            // A held key presses once; the repeats are taken but do nothing.
            if (event.isRepeat) return true;
            // The position can lie past the end while the panel waits for the board to load.
            if (selectedControl_ < 0 || selectedControl_ >= static_cast<int>(controls_.size())) return true;
            auto* button = dynamic_cast<LeaderboardButton*>(controls_[static_cast<std::size_t>(selectedControl_)]);
            // The press may rebuild the page and destroy the button, so nothing of it is used
            // afterwards. On a control that is no button the key is taken without effect.
            if (button && button->isEnabled()) button->pressed();
            return true;
        }
        case k::escape:
            goBack();
            return true;
        default:
            return false;
    }
}

bool LeaderboardPanelView::handleArrowKey(keys::KeyCode key) {
    // Index of the first control below the header: the board registers two header buttons, other
    // pages one. It relies on buildHeader running before the body's controls are added.
    const int h = page_ == Page::board ? 2 : 1;
    const int count = static_cast<int>(controls_.size());
    const bool horizontal = key == k::left || key == k::right;
    if (page_ == Page::board && gameSelector_ && selectedControl_ < count &&
        controls_[static_cast<std::size_t>(selectedControl_)] == gameSelector_ && horizontal) {
        changeGame(key == k::left ? -1 : 1);
        return true;
    }
    if (selectedControl_ >= h) {
        // The bounds checks matter because selectedControl_ may point past a page that is still
        // loading.
        if (key == k::up && h < count && selectedControl_ < count) {
            const View* first = controls_[static_cast<std::size_t>(h)];
            const View* current = controls_[static_cast<std::size_t>(selectedControl_)];
            // The first body line steps up to the back button; the board's rows sit in another view and step
            // up one by one.
            if (first->superview() == current->superview() && current->frame().minY() <= first->frame().minY()) {
                moveFocus(0);
                return true;
            }
        }
        const int step = key == k::left || key == k::up ? -1 : 1;
        // Arrows in the body stop at its ends: with six controls on the board, Down from 5 stays
        // at 5 and Left from 2 stays at 2. The inner max keeps the upper bound from falling below
        // h, which std::clamp requires.
        moveFocus(std::clamp(selectedControl_ + step, h, std::max(count - 1, h)));
        return true;
    }
    // From the header, Down enters the body while Left and Right choose the first or last header
    // button. Up changes nothing but is still taken.
    if (key == k::down) moveFocus(h);
    else if (key == k::right) moveFocus(h - 1);
    else if (key == k::left) moveFocus(0);
    return true;
}

bool LeaderboardPanelView::forwardKey(const KeyEvent& event, View* control) {
    const auto at = std::find(controls_.begin(), controls_.end(), control);
    // A click can move the focus without moveFocus, so the selection is first matched to the
    // control that received the key.
    selectedControl_ = at == controls_.end() ? 0 : static_cast<int>(at - controls_.begin());
    return handleKey(event);
}

std::function<bool(const KeyEvent&)> LeaderboardPanelView::keyForwarder(View* control) {
    // The control's address is only compared with the list, never followed, so it does no harm if
    // the view has gone.
    return [weak = std::weak_ptr(self_), control](const KeyEvent& event) {
        auto strong = weak.lock();
        return strong && *strong && (*strong)->forwardKey(event, control);
    };
}

void LeaderboardPanelView::changeGame(int delta) {
    const auto& ids = model_.availableGameIds();
    const int count = static_cast<int>(ids.size());
    if (count < 2) return;
    // A selected game missing from the list counts as position 0.
    const auto at = std::find(ids.begin(), ids.end(), model_.selectedGameId());
    const int current = at == ids.end() ? 0 : static_cast<int>(at - ids.begin());
    // Wraps at both ends: with three games, -1 from position 0 gives 2. The id is copied because
    // the task may run after the list has changed.
    const std::string next = ids[static_cast<std::size_t>(((current + delta) % count + count) % count)];
    runModelTask([next](LeaderboardModel& model) { model.selectGame(next); });
}

void LeaderboardPanelView::runModelTask(ModelTask task) {
    MainQueue* queue = MainQueue::sharedIfAny();
    // With no main queue the task runs at once, inside the caller.
    if (!queue) return task(model_);
    // Posting lets the current key or click finish first, so a rebuild caused by the model does
    // not destroy the control still handling it.
    queue->post([weak = std::weak_ptr(self_), task = std::move(task)] {
        if (auto strong = weak.lock(); strong && *strong) task((*strong)->model_);
    });
}

// --- Building blocks

LeaderboardLabel& LeaderboardPanelView::makeLabel(const std::string& text, bool emphasized, View* container,
                                                  bool centered, Rect frame, double fontSize) {
    auto& label = own<LeaderboardLabel>(
        container, frame, text, gfx::Font::system(fontSize, emphasized ? gfx::FontWeight::medium : gfx::FontWeight::regular),
        gfx::Color::white(emphasized ? 0.92 : 0.59));
    label.verticallyCentered = centered;
    return label;
}

LeaderboardButton& LeaderboardPanelView::makeButton(const std::string& title, Rect frame, bool enabled,
                                                    View* container, std::function<void()> press) {
    auto& button = own<LeaderboardButton>(container, title);
    button.setFrame(frame);
    button.setEnabled(enabled);
    button.onPress = std::move(press);
    // Needs the button's final address, which forwardKey later looks up in controls_.
    button.onKey = keyForwarder(&button);
    // The order of creation is the order in which Tab and the arrows visit the controls.
    controls_.push_back(&button);
    return button;
}

std::unique_ptr<LeaderboardButton> LeaderboardPanelView::makeHeaderButton(const std::string& title,
                                                                          const std::string& icon,
                                                                          const std::string& folder,
                                                                          std::function<void()> press) {
    auto button = std::make_unique<LeaderboardButton>(title);
    button->highlight.reducesMotion = reduceMotion_;
    // Set before the icon is added, since addIconView tints it only in a header button.
    button->isHeaderControl = true;
    // If the icon cannot be loaded, the button stays without an icon view and its size is not set
    // here.
    if (auto image = loadTemplateIcon(folder, icon)) {
        auto view = std::make_unique<PhosphorIcon>(icon, gfx::Color::white(0.8));
        view->setIcon(image);
        view->setFrame(Rect(3, 3, 14, 14));
        button->addIconView(std::move(view));
        button->setFrameSize(Size{20, 20});
    }
    // Applies the header colours even when no icon was added.
    button->updateAppearance();
    button->accessibilityLabel = title == "Games" ? "Back to games" : "Public profile";
    button->onPress = std::move(press);
    button->onKey = keyForwarder(button.get());
    return button;
}

void LeaderboardPanelView::buildHeader(const std::string& title) {
    const double w = rowWidth();
    makeLabel(title, true, nullptr, false, Rect(8, 6, w - 80, 22), 14);
    LeaderboardButton& games = headerGamesButton();
    // Follows goBack, which returns from the profile to the board and from other pages to the
    // host.
    games.accessibilityLabel = page_ == Page::profile ? "Back to leaderboards" : "Back to games";
    controls_.push_back(&games);
    LeaderboardButton& profile = headerProfileButton();
    // Off the board the profile button is both hidden and left out of the key order, so the focus
    // cannot land on an unseen control.
    if (page_ == Page::board) controls_.push_back(&profile);
    profile.setHidden(page_ != Page::board);
}

}  // namespace lumetto
