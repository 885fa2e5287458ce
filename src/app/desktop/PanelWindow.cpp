#include "app/desktop/PanelWindow.h"

#include <algorithm>

namespace lumetto {

namespace {

// Command, Option or Control held: the key is a command, not a step through the page.
constexpr keys::ModifierFlags commandModifiers = keys::commandFlag | keys::optionFlag | keys::controlFlag;

}  // namespace

bool NavigationKeyFilter::shouldDrop(const KeyEvent& event, bool onNavigationPage, bool editingText) {
    if (event.type == KeyEvent::Type::keyUp) {
        pressed_.erase(event.keyCode);
        return false;
    }
    if (event.type != KeyEvent::Type::keyDown || !onNavigationPage) return false;
    if (std::find(navigationKeys.begin(), navigationKeys.end(), event.keyCode) == navigationKeys.end()) return false;
    if (editingText || (event.modifiers & commandModifiers) != 0) return false;
    if (event.isRepeat) return true;
    return !pressed_.insert(event.keyCode).second;
}

PanelWindow::PanelWindow(PanelContent& content, const Rect& closedFrame) : content_(content), host_(closedFrame.size) {
    host_.setTitle("Lumetto");
    host_.setTypeHint(HostWindow::TypeHint::utility);
    host_.setKeepAbove(true);
    host_.setOnAllWorkspaces(true);
    host_.setSkipTaskbar(true);
    // Closed at first: the strip takes the keyboard only when it opens.
    host_.setAcceptsFocus(false);
    host_.setFrame(closedFrame);
    host_.setRootView(&content_.contentView());
    host_.keyFilter = [this](const KeyEvent& event) {
        if (onKeyEvent) onKeyEvent(event);
        return filter_.shouldDrop(event, content_.showsNavigationPage(), isEditingText());
    };
    host_.onKeyEquivalent = [this](const KeyEvent& event) { return onKeyEquivalent && onKeyEquivalent(event); };
    host_.onFocusIn = [this] {
        if (onBecomeKey) onBecomeKey();
    };
    host_.onKeyStatusChange = [this](bool isKey) {
        if (isKey) return;
        filter_.clear();
        if (onResignKey) onResignKey();
    };
}

PanelWindow::~PanelWindow() {
    host_.keyFilter = nullptr;
    host_.onKeyEquivalent = nullptr;
    host_.onKeyStatusChange = nullptr;
    host_.onFocusIn = nullptr;
    host_.setRootView(nullptr);
}

void PanelWindow::makeKeyAndOrderFront() {
    host_.present(workspace::serverTime(host_.xid()));
    // The opening is the user's own request (a shortcut seen on the whole desktop, the tray): asked as a pager
    // asks, a window manager's focus-stealing prevention does not turn it down for the window the user just used.
    if (host_.isVisible() && host_.xid() != 0) workspace::activateWindow(host_.xid());
    host_.makeFirstResponder(&content_.contentView());
}

bool PanelWindow::isEditingText() const {
    View* responder = host_.firstResponder();
    return responder && responder->acceptsTextInput();
}

}  // namespace lumetto
