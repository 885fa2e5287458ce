// A borderless, see-through top-level window that shows a tree of the program's views: it paints the root view
// with cairo at the display's scale and turns the toolkit's key, pointer, scroll and focus events into ours.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/gfx/Path.h"
#include "platform/view/DisplayLink.h"
#include "platform/view/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace lumetto {

class HostWindow final : public ViewHost {
public:
    // How the window manager should treat the window.
    enum class TypeHint { normal, utility, dock, dialog, popupMenu, notification };

    // Needs a running toolkit (an `Application`). The window starts hidden.
    explicit HostWindow(Size size = Size{200, 32});
    ~HostWindow() override;

    // The root view is sized to the window's content whenever the window's size changes (on by default).
    void setRootFollowsWindowSize(bool follows);

    // ViewHost
    void setRootView(View* root) override;
    void setNeedsDisplay(const Rect& rectInWindow) override;
    void setNeedsDisplay(const std::vector<Rect>& rectsInWindow) override;
    double scaleFactor() const override;
    std::string clipboardText() override;
    void setClipboardText(const std::string& text) override;
    void textInputCaretChanged() override;

    // Geometry in desktop points. The toolkit's space has its origin at the desktop's top-left with y down;
    // the y-up space has its origin at the desktop's bottom-left.
    Rect frame() const;
    void setFrame(const Rect& frameTopLeft);
    Rect frameYUp() const;
    void setFrameYUp(const Rect& frameYUp);
    // The height of the whole desktop (every monitor's bounding box), in points.
    static double desktopHeight();
    static Rect yUpFromTopLeft(const Rect& rect, double desktopHeight);
    static Rect topLeftFromYUp(const Rect& rect, double desktopHeight);
    Size contentSize() const;

    // Visibility and stacking.
    void show();
    void hide();
    bool isVisible() const;
    // Shows the window and asks for the keyboard focus; `timestamp` is the user's event time (0: now).
    void present(std::uint32_t timestamp = 0);
    void setKeepAbove(bool above);
    void setOnAllWorkspaces(bool sticky);
    // Out of the task bar, the pager and window cycling.
    void setSkipTaskbar(bool skip);
    void setTypeHint(TypeHint hint);
    void setAcceptsFocus(bool accepts);
    void setTitle(const std::string& title);
    // The X window id; 0 before the window is first shown.
    std::uint64_t xid() const;

    // Transparency. With a compositor the window has an alpha channel; without one its input and bounding
    // shape follow the silhouette the owner gives for a content size (y up, window points), so that rounded
    // corners stay see-through. No provider means the full rectangle.
    bool hasCompositor() const;
    void setShapeProvider(std::function<gfx::Path(Size)> provider);
    // Asks the provider again (the silhouette changed without a size change).
    void updateShape();

    // Frame ticks at most 60 per second, from a 1/60 s timer; what a tick marks goes out with it.
    DisplayLink& displayLink();

    // Called after the window's size changed (content size in points).
    std::function<void(Size)> onResize;
    // Called at every keyboard focus the window receives, even one that ends a loss not yet reported.
    std::function<void()> onFocusIn;
    // Runs the task once the window is next mapped and whatever waits to be drawn then has been drawn.
    void afterShown(std::function<void()> task);

protected:
    void viewLeaving(const View* view) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    friend struct Impl;
};

}  // namespace lumetto
