// Places the panel at the top of the chosen screen, animates it between the closed strip and the open panel
// with three springs, and takes and hands back the keyboard focus.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "motion/Motion.h"
#include "app/NotchGeometry.h"
#include "panel/PanelContent.h"
#include "platform/base/Geometry.h"
#include "platform/workspace/ActiveWindow.h"

namespace lumetto {

class AppSettings;

// The closed panel is the notch band widened by this much on each side.
inline constexpr double panelSideMargin = 44;

// The panel window's frame in desktop coordinates (y down) for its top-centre anchor, the backing scale, the
// reveal r (0 closed … 1 open) and the open content size. The growth on each side is a whole number of device
// pixels, so the panel stays centred on the anchor.
Rect panelFrame(Point anchor, double scale, double reveal, double notchWidth, double notchHeight, double openWidth,
                double contentHeight);

// What the focus controller asks of the desktop; the program's main installs the desktop's own.
struct PanelDesktop {
    std::function<std::vector<ScreenInfo>()> screens;
    std::function<std::optional<workspace::WindowId>()> activeWindow;
    std::function<bool(workspace::WindowId)> activateWindow;
    std::function<void(workspace::WindowId)> relinquishFocus;
};

class FocusController {
public:
    // What the controller asks of the panel window.
    class Window {
    public:
        virtual ~Window() = default;
        // In desktop coordinates (points, y down).
        virtual Rect frame() const = 0;
        virtual void setFrame(const Rect& frame) = 0;
        virtual double backingScaleFactor() const = 0;
        virtual bool isVisible() const = 0;
        virtual void orderFront() = 0;
        virtual void orderOut() = 0;
        // Takes the keyboard focus, shows the window and makes the content view first responder.
        virtual void makeKeyAndOrderFront() = 0;
        virtual workspace::WindowId windowId() const = 0;
        // Whether the window may hold the keyboard. The closed panel refuses it, so that a window manager
        // falling back after a close never hands the keyboard to the strip.
        virtual void setAcceptsKeyboard(bool) {}
    };

    FocusController();
    // Settings: none means `AppSettings::shared()` at each use.
    FocusController(PanelDesktop desktop, AppSettings* settings);
    ~FocusController();
    FocusController(const FocusController&) = delete;
    FocusController& operator=(const FocusController&) = delete;

    static FocusController& shared();
    void setDesktop(PanelDesktop desktop) { desktop_ = std::move(desktop); }

    // Plays the panel's open (true) or close (false) sound; start-up points it at the sound service.
    std::function<void(bool opening)> onPanelSound;

    // Start-up sets the window, captures the anchor, then sets the view and attaches; none is replaced later.
    void setWindow(Window* window) { window_ = window; }
    void setView(PanelContent* view) { view_ = view; }
    Window* window() const { return window_; }
    PanelContent* view() const { return view_; }

    // The anchor becomes the top-centre of the window's current frame.
    void captureAnchor();
    // Size springs start at the view's content size; the view's size changes retarget them.
    void attach();
    // The content size changed: animate towards it while open or moving, jump while closed and at rest.
    void retarget();
    // Re-applies the settings to the view and places the panel on the chosen screen.
    void reposition();
    void setPlacement(Point anchor, double notchHeight, double notchWidth);
    void applyFrame();
    void setFocused(bool focused, bool animated, bool playSound);
    // Opens the panel and takes the keyboard, remembering which window had it.
    void open();
    // Closes the panel and gives the keyboard back to that window.
    void close();
    // The window lost the keyboard to another program: close quietly, give nothing back.
    void windowResignedKey();
    // The closed strip never keeps the keyboard: a window manager that was slow with an opening's request can
    // focus it after the panel has closed again.
    void windowBecameKey();

    bool isAnimating() const;
    // One frame of the springs; nothing without a view or when everything rests.
    void step(double dt);

    std::optional<Point> panelAnchor() const { return panelAnchor_; }
    std::optional<workspace::WindowId> previousWindow() const { return previousWindow_; }
    const DualRateSpring& spring() const { return spring_; }
    const Spring& heightSpring() const { return heightSpring_; }
    const Spring& widthSpring() const { return widthSpring_; }

private:
    void handBackKeyboard();
    AppSettings& settings() const;
    bool quietMode() const;
    void jumpSizeSprings();

    PanelDesktop desktop_;
    AppSettings* settings_;
    Window* window_ = nullptr;
    std::optional<Point> panelAnchor_;
    PanelContent* view_ = nullptr;
    std::optional<workspace::WindowId> previousWindow_;
    DualRateSpring spring_;
    Spring heightSpring_;
    Spring widthSpring_;
    // Lets callbacks that outlive the controller notice it is gone.
    std::shared_ptr<FocusController*> self_;
};

}  // namespace lumetto
