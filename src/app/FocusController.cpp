#include "ui/HighlightAnimator.h"
#include "app/FocusController.h"

#include <cmath>

#include "app/AppSettings.h"
#include "platform/base/Clock.h"
#include "platform/base/MainQueue.h"
#include "platform/view/View.h"

namespace lumetto {

namespace {
constexpr double firstFrameTime = 1.0 / 60;
}  // namespace

Rect panelFrame(Point anchor, double scale, double reveal, double notchWidth, double notchHeight, double openWidth,
                double contentHeight) {
    // A reveal below zero (or not a number) is the closed panel.
    double r = reveal > 0 ? reveal : 0;
    double closedWidth = notchWidth + 2 * panelSideMargin;
    // std::round rounds halves away from zero, as the growth on both sides must match.
    double width = closedWidth + 2 * std::round(scale * r * (openWidth - closedWidth) * 0.5) / scale;
    double height = std::round(scale * (notchHeight + r * contentHeight)) / scale;
    return Rect(anchor.x - width / 2, anchor.y, width, height);
}

FocusController::FocusController() : FocusController(PanelDesktop{}, nullptr) {}

FocusController::FocusController(PanelDesktop desktop, AppSettings* settings)
    : desktop_(std::move(desktop)), settings_(settings), self_(std::make_shared<FocusController*>(this)) {}

FocusController::~FocusController() = default;

FocusController& FocusController::shared() {
    static FocusController* controller = new FocusController();  // lives for the whole run
    return *controller;
}

AppSettings& FocusController::settings() const { return settings_ ? *settings_ : AppSettings::shared(); }

bool FocusController::quietMode() const { return settings().quietMode(); }

void FocusController::captureAnchor() {
    if (!window_) {
        panelAnchor_.reset();
        return;
    }
    Rect frame = window_->frame();
    panelAnchor_ = Point{frame.midX(), frame.minY()};
}

void FocusController::attach() {
    if (!view_) return;
    heightSpring_ = {view_->contentHeight(), 0, view_->contentHeight()};
    widthSpring_ = {view_->contentWidth(), 0, view_->contentWidth()};
    std::weak_ptr<FocusController*> weak = self_;
    view_->onContentHeightChange = [weak] {
        if (auto self = weak.lock()) (*self)->retarget();
    };
}

void FocusController::jumpSizeSprings() {
    heightSpring_ = {heightSpring_.target, 0, heightSpring_.target};
    widthSpring_ = {widthSpring_.target, 0, widthSpring_.target};
}

void FocusController::retarget() {
    if (!view_) return;
    const double height = view_->contentHeight(), width = view_->contentWidth();
    const bool changed = height != heightSpring_.target || width != widthSpring_.target;
    heightSpring_.target = height;
    widthSpring_.target = width;
    bool moving = view_->focused() || !spring_.isAtRest();
    if (!moving || reduceMotion()) jumpSizeSprings();
    // The springs move on the view's frame loop, which rests while nothing on the panel moves (rows that arrive
    // from the network, a page that grows by itself).
    if (changed) view_->wake();
    applyFrame();
}

void FocusController::reposition() {
    if (view_) view_->applySettings();
    std::vector<ScreenInfo> screens;
    if (desktop_.screens) screens = desktop_.screens();
    if (auto screen = screenForChoice(settings().display(), screens)) {
        NotchSize notch = notchSize(*screen);
        setPlacement(Point{screen->frame.midX(), screen->frame.minY()}, notch.height, notch.width);
    }
    applyFrame();
}

void FocusController::setPlacement(Point anchor, double notchHeight, double notchWidth) {
    if (!view_) {
        panelAnchor_ = anchor;
        return;
    }
    if (panelAnchor_ == anchor && view_->notchHeight() == notchHeight && view_->notchWidth() == notchWidth) return;
    panelAnchor_ = anchor;
    view_->setNotchSize(notchWidth, notchHeight);
    heightSpring_.target = view_->contentHeight();
    widthSpring_.target = view_->contentWidth();
    jumpSizeSprings();
    view_->contentView().setNeedsLayout();
    applyFrame();
}

void FocusController::applyFrame() {
    if (!panelAnchor_ || !window_ || !view_) return;
    Rect frame = panelFrame(*panelAnchor_, window_->backingScaleFactor(), spring_.value, view_->notchWidth(),
                            view_->notchHeight(), widthSpring_.value, heightSpring_.value);
    window_->setFrame(frame);
    View& content = view_->contentView();
    content.setFrame(Rect(0, 0, frame.width(), frame.height()));
    view_->layoutChrome(Clock::shared().monotonicNow());
    content.setNeedsDisplay();
    // In quiet mode the closed panel leaves the screen altogether once it has finished closing.
    if (quietMode() && !view_->focused() && spring_.isAtRest()) {
        if (window_->isVisible()) window_->orderOut();
    } else if (!window_->isVisible()) {
        window_->orderFront();
    }
}

void FocusController::setFocused(bool focused, bool animated, bool playSound) {
    if (!view_) return;
    if (focused != view_->focused() && playSound && onPanelSound) onPanelSound(focused);
    bool reduce = reduceMotion();
    view_->wake();
    bool jump = false;
    if (focused) {
        view_->setFocused(true);
        spring_.target = 1;
        jump = reduce || !animated;
    } else {
        if (window_) window_->setAcceptsKeyboard(false);
        view_->stopShortcutRecording();
        view_->releaseAllKeys();
        view_->pauseAllAndSave();
        view_->setFocused(false);
        view_->dismissCelebration();
        spring_.target = 0;
        jump = reduce || !animated || quietMode();
    }
    if (jump) {
        spring_.value = spring_.target;
        spring_.velocity = 0;
    }
    heightSpring_.target = view_->contentHeight();
    widthSpring_.target = view_->contentWidth();
    if (jump) {
        jumpSizeSprings();
    } else if (focused) {
        // The opening's first frame goes out with the key that asked for it, not a frame later: the loop's
        // first tick after a rest steps by almost nothing.
        spring_.step(firstFrameTime);
        heightSpring_.step(firstFrameTime);
        widthSpring_.step(firstFrameTime);
    }
    applyFrame();
}

void FocusController::open() {
    if (!view_) return;
    const bool wasFocused = view_->focused();
    // The first size change goes out before anything that waits on the display server: asking which window is
    // active and taking the keyboard are round trips, and the panel opens on the key or the press itself.
    if (window_) window_->setAcceptsKeyboard(true);
    setFocused(true, true, true);
    if (!wasFocused) previousWindow_ = desktop_.activeWindow ? desktop_.activeWindow() : std::nullopt;
    if (window_) window_->makeKeyAndOrderFront();
    std::weak_ptr<FocusController*> weak = self_;
    MainQueue::shared().post([weak] {
        auto self = weak.lock();
        if (self && (*self)->view_) (*self)->view_->focusEmbeddedPage();
    });
}

void FocusController::close() {
    if (!view_) return;
    setFocused(false, true, true);
    if (window_ && !quietMode()) window_->orderFront();
    handBackKeyboard();
}

void FocusController::windowBecameKey() {
    if (view_ && !view_->focused()) handBackKeyboard();
}

void FocusController::handBackKeyboard() {
    workspace::WindowId own = window_ ? window_->windowId() : 0;
    if (previousWindow_ && *previousWindow_ != own && desktop_.activateWindow &&
        desktop_.activateWindow(*previousWindow_))
        return;
    if (desktop_.relinquishFocus) desktop_.relinquishFocus(own);
}

void FocusController::windowResignedKey() { setFocused(false, true, false); }

bool FocusController::isAnimating() const {
    return !spring_.isAtRest() || !heightSpring_.isAtRest() || !widthSpring_.isAtRest();
}

void FocusController::step(double dt) {
    if (!view_ || !isAnimating()) return;
    if (reduceMotion()) {
        spring_ = {spring_.target, 0, spring_.target};
        jumpSizeSprings();
    } else {
        spring_.step(dt);
        heightSpring_.step(dt);
        widthSpring_.step(dt);
    }
    applyFrame();
}

}  // namespace lumetto
