// The one window of the program: the strip at the top of the screen that opens into the panel.
#pragma once

#include <array>
#include <functional>
#include <set>

#include "app/FocusController.h"
#include "app/PanelWindowing.h"
#include "panel/PanelContent.h"
#include "platform/host/HostWindow.h"
#include "platform/view/Events.h"

namespace lumetto {

// On the menu and leaderboard pages one press of a navigation key is one action: key repeats, and a second
// press before the key's release, are dropped.
class NavigationKeyFilter {
public:
    static constexpr std::array<keys::KeyCode, 6> navigationKeys{keys::returnKey, keys::space, keys::left,
                                                                 keys::right,     keys::down,  keys::up};

    // True to drop the event. `onNavigationPage`: the menu or leaderboard page is shown; `editingText`: a text
    // field has the keyboard.
    bool shouldDrop(const KeyEvent& event, bool onNavigationPage, bool editingText);
    // The window lost the keyboard: no key is held any more as far as the filter knows.
    void clear() { pressed_.clear(); }
    const std::set<keys::KeyCode>& pressedNavigationKeys() const { return pressed_; }

private:
    std::set<keys::KeyCode> pressed_;
};

class PanelWindow final : public PanelWindowing {
public:
    // Hidden until the focus controller first places it. Needs a running toolkit.
    PanelWindow(PanelContent& content, const Rect& closedFrame);
    ~PanelWindow() override;
    PanelWindow(const PanelWindow&) = delete;
    PanelWindow& operator=(const PanelWindow&) = delete;

    HostWindow& hostWindow() { return host_; }
    const NavigationKeyFilter& keyFilter() const { return filter_; }

    // PanelWindowing
    void setShapeProvider(std::function<gfx::Path(Size)> provider) override {
        host_.setShapeProvider(std::move(provider));
    }
    DisplayLink& displayLink() override { return host_.displayLink(); }
    bool performEditAction(EditAction action) override { return host_.performEditAction(action); }
    void afterShown(std::function<void()> task) override { host_.afterShown(std::move(task)); }

    // FocusController::Window
    Rect frame() const override { return host_.frame(); }
    void setFrame(const Rect& frame) override { host_.setFrame(frame); }
    double backingScaleFactor() const override { return host_.scaleFactor(); }
    bool isVisible() const override { return host_.isVisible(); }
    void orderFront() override { host_.show(); }
    void orderOut() override { host_.hide(); }
    void makeKeyAndOrderFront() override;
    workspace::WindowId windowId() const override { return host_.xid(); }
    void setAcceptsKeyboard(bool accepts) override { host_.setAcceptsFocus(accepts); }

private:
    bool isEditingText() const;

    PanelContent& content_;
    HostWindow host_;
    NavigationKeyFilter filter_;
};

}  // namespace lumetto
