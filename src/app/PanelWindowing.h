// What the shell asks of the panel's window beyond placing it: its shape, its frame clock, the key equivalents
// and edit commands of the main menu, and the loss of the keyboard. The desktop's window implements it.
#pragma once

#include <functional>

#include "app/FocusController.h"
#include "platform/gfx/Path.h"
#include "platform/view/DisplayLink.h"
#include "platform/view/Events.h"
#include "platform/view/View.h"

namespace lumetto {

class PanelWindowing : public FocusController::Window {
public:
    // Where no compositor runs, the window's shape follows the outline this gives for a size.
    virtual void setShapeProvider(std::function<gfx::Path(Size)> provider) = 0;
    virtual DisplayLink& displayLink() = 0;
    // Runs an edit command on the text field that has the keyboard; false when none takes it.
    virtual bool performEditAction(EditAction action) = 0;
    // Runs the task once the window is on screen and drawn; at once where nothing maps a window.
    virtual void afterShown(std::function<void()> task) { task(); }

    // Called after the window lost the keyboard focus (start-up closes the panel quietly).
    std::function<void()> onResignKey;
    // Called at every keyboard focus the window receives.
    std::function<void()> onBecomeKey;
    // Every key event of the window before the views see it (the double tap reads them where the desktop
    // cannot show the program every key).
    std::function<void(const KeyEvent&)> onKeyEvent;
    // A key with Ctrl or Super held, before the views see it; true when it was a menu command.
    std::function<bool(const KeyEvent&)> onKeyEquivalent;
};

}  // namespace lumetto
