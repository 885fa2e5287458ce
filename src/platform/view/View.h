// The program's own view system: a tree of views in points (y up unless a view is flipped) that a window host
// paints and feeds with events. No view is a toolkit widget.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/view/Accessibility.h"
#include "platform/view/Events.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumetto::gfx {
class Context;
}

namespace lumetto {

class ViewHost;

// The edit commands of the main menu, sent to the first responder and up its superview chain.
enum class EditAction { cut, copy, paste, selectAll };

// Views do not own their subviews: whoever creates a view keeps it alive (usually as a member of its
// superview's class). Destroying a view detaches it from its superview and detaches its subviews, and the
// host forgets it (first responder, mouse capture, hover), so no pointer is left dangling.
class View {
public:
    explicit View(Rect frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Geometry. The frame is in the superview's coordinates (the window's for the root view).
    const Rect& frame() const { return frame_; }
    // A change of size marks the view as needing layout; any change redraws the old and new area.
    void setFrame(const Rect& frame);
    void setFrameOrigin(Point origin) { setFrame(Rect(origin, frame_.size)); }
    void setFrameSize(Size size) { setFrame(Rect(frame_.origin, size)); }
    // The view's own coordinate space: origin (0, 0), the frame's size.
    Rect bounds() const { return Rect(Point{}, frame_.size); }
    // Flipped views put their origin at the top-left with y growing down.
    virtual bool isFlipped() const { return false; }

    // Hierarchy. Subviews draw in order (the last on top) and are hit-tested from the last.
    View* superview() const { return superview_; }
    const std::vector<View*>& subviews() const { return subviews_; }
    // Moves the view here from any other superview; adding it again brings it to the front.
    void addSubview(View* view);
    void insertSubview(View* view, std::size_t index);
    void removeFromSuperview();
    bool isDescendantOf(const View* ancestor) const;  // true for the view itself
    // The host of the tree this view lives in, or null when it is not in a window.
    ViewHost* window() const;

    // Visibility. Hidden views and their subviews neither draw nor receive the mouse.
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    // Hidden itself or through an ancestor.
    bool isHiddenOrHasHiddenAncestor() const;
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    // Clipping of drawing (self and subviews) to the bounds; on by default.
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips) { clipsToBounds_ = clips; }

    // Drawing. `dirty` is in the view's own coordinates.
    virtual void draw(gfx::Context& context, const Rect& dirty);
    void setNeedsDisplay();
    void setNeedsDisplayInRect(const Rect& rect);
    // Many areas at once (the window takes them as one region).
    void setNeedsDisplayInRects(const std::vector<Rect>& rects);
    // Draws this view and its subviews; the context's coordinates are the superview's, `dirty` is in them.
    void displayInSuperviewCoordinates(gfx::Context& context, const Rect& dirty);
    // Counts the changes of what this view and its descendants show: every setNeedsDisplay (which frame,
    // visibility and alpha changes make, and subviews arriving or leaving) in the subtree, window or none.
    std::uint64_t contentRevision() const { return contentRevision_; }
    // The same for the view's own drawing alone: the setNeedsDisplay calls made on this view itself.
    std::uint64_t ownContentRevision() const { return ownContentRevision_; }

    // Layout. `layout` places subviews; it runs before the next paint after `setNeedsLayout`.
    virtual void layout() {}
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Runs pending layout passes in this subtree, parents first.
    void layoutIfNeeded();

    // Hit testing: `point` is in the superview's coordinates; answers the deepest visible view containing it
    // (edges half-open), or null.
    virtual View* hitTest(Point point);

    // Coordinate conversion. `nullptr` as the other view means the window (y up, origin bottom-left).
    Point convertFromSuperview(Point point) const;
    Point convertToSuperview(Point point) const;
    Rect convertFromSuperview(const Rect& rect) const;
    Rect convertToSuperview(const Rect& rect) const;
    Point convertToWindow(Point point) const;
    Point convertFromWindow(Point point) const;
    Rect convertToWindow(const Rect& rect) const;
    Rect convertFromWindow(const Rect& rect) const;
    Point convert(Point point, const View* from) const;  // from `from`'s coordinates into this view's
    Point convertTo(Point point, const View* to) const;  // from this view's coordinates into `to`'s
    Rect convert(const Rect& rect, const View* from) const;
    Rect convertTo(const Rect& rect, const View* to) const;

    // Mouse. A press of the primary button goes to the view under the pointer, and its drags and release follow
    // it. Unhandled presses, drags, releases, moves and scrolls go on to the superview (the defaults do that).
    virtual void mouseDown(const MouseEvent& event);
    // A press of any other button: it clicks no control, and goes up from the view under the pointer to the one
    // that offers something for it (a menu). Its release is not delivered.
    virtual void otherMouseDown(const MouseEvent& event);
    virtual void mouseUp(const MouseEvent& event);
    virtual void mouseDragged(const MouseEvent& event);
    virtual void mouseMoved(const MouseEvent& event);
    // The pointer entered or left the visible area of the view (including its subviews); not passed on.
    virtual void mouseEntered(const MouseEvent&) {}
    virtual void mouseExited(const MouseEvent&) {}
    virtual void scrollWheel(const ScrollEvent& event);
    bool isHovered() const { return hovered_; }
    // Shown by the window while the pointer rests over the view (or a subview without a tip of its own).
    const std::string& toolTip() const { return toolTip_; }
    void setToolTip(std::string text) { toolTip_ = std::move(text); }

    // Keyboard. Keys go to the first responder; answering false passes them to the superview.
    virtual bool keyDown(const KeyEvent&) { return false; }
    virtual bool keyUp(const KeyEvent&) { return false; }
    virtual bool flagsChanged(const KeyEvent&) { return false; }
    virtual bool acceptsFirstResponder() const { return false; }
    // Asked by the host when focus arrives or leaves; answering false refuses the change.
    virtual bool becomeFirstResponder() { return true; }
    virtual bool resignFirstResponder() { return true; }
    bool isFirstResponder() const;
    // Answers whether the edit command was carried out; false passes it to the superview.
    virtual bool performEditAction(EditAction) { return false; }

    // Text input through the platform's input method: a view that edits text answers true and takes the
    // committed text; the caret rectangle (own coordinates) places the input method's window.
    virtual bool acceptsTextInput() const { return false; }
    virtual void insertText(const std::string&) {}
    virtual std::optional<Rect> textInputCaretRect() const { return std::nullopt; }

    // Accessibility. A view that is one element for screen readers describes itself; the others answer none,
    // and only their subviews count.
    virtual std::optional<AccessibilityElement> accessibilityElement() const { return std::nullopt; }
    // A screen reader's actions; each answers whether the view carried it out.
    virtual bool accessibilityPress() { return false; }
    virtual bool accessibilityIncrement() { return false; }
    virtual bool accessibilityDecrement() { return false; }
    // A message the view gives that a sighted user learns from motion or a passing line (an error wobble): the
    // window announces each new text to the screen reader.
    virtual std::string accessibilityAnnouncement() const { return {}; }

protected:
    // Draws the view and then its subviews in its own coordinates, its clip and alpha layer already set; a view
    // that keeps all of it as one picture overrides it.
    virtual void displayContent(gfx::Context& context, const Rect& dirty);

private:
    friend class ViewHost;
    void detachFromWindowTree();
    bool hasSameOrientationAsSuperview() const;

    Rect frame_;
    View* superview_ = nullptr;
    std::vector<View*> subviews_;
    ViewHost* host_ = nullptr;  // set on the root view only
    double alpha_ = 1;
    bool hidden_ = false;
    bool clipsToBounds_ = true;
    bool needsLayout_ = true;
    bool hovered_ = false;
    std::uint64_t contentRevision_ = 0;
    std::uint64_t ownContentRevision_ = 0;
    std::string toolTip_;
};

// The window side of a view tree. The GTK window implements it; tests implement it without a display.
// It routes events to views and keeps the first responder, the mouse capture and the hover chain.
class ViewHost {
public:
    ViewHost();
    virtual ~ViewHost();
    ViewHost(const ViewHost&) = delete;
    ViewHost& operator=(const ViewHost&) = delete;

    // The root view, not owned; its frame is in window coordinates (normally the whole window).
    View* rootView() const { return root_; }
    virtual void setRootView(View* root);

    // Platform services.
    virtual void setNeedsDisplay(const Rect& rectInWindow) = 0;
    virtual void setNeedsDisplay(const std::vector<Rect>& rectsInWindow) {
        for (const Rect& rect : rectsInWindow) setNeedsDisplay(rect);
    }
    virtual double scaleFactor() const { return 1; }
    virtual std::string clipboardText() = 0;
    virtual void setClipboardText(const std::string& text) = 0;
    // The first responder's caret moved (the input method's window follows); the default does nothing.
    virtual void textInputCaretChanged() {}

    // Key status: the window has the keyboard focus.
    bool isKeyWindow() const { return keyWindow_; }
    std::function<void(bool isKey)> onKeyStatusChange;

    // First responder: null or a view in this tree that accepts it. The current one is asked to resign,
    // then the new one to become; either may refuse (answer false, nothing changes). Null clears.
    View* firstResponder() const { return firstResponder_; }
    bool makeFirstResponder(View* view);

    // Hooks consulted for every key event, in this order, before the first responder sees it. Each answers
    // true to consume the event.
    // Monitors see key-down, key-up and flag changes first (a recorder that takes over the keyboard).
    using KeyMonitor = std::function<bool(const KeyEvent&)>;
    int addKeyMonitor(KeyMonitor monitor);
    void removeKeyMonitor(int token);
    // The window's own filter (dropping key repeats on some screens).
    std::function<bool(const KeyEvent&)> keyFilter;
    // Key equivalents of the main menu (Ctrl/Super + Q, X, C, V, A); key-down only.
    std::function<bool(const KeyEvent&)> onKeyEquivalent;

    // Event routing. Each answers whether some view handled the event.
    // The whole key path: monitors, filter, key equivalent, then the responder chain.
    bool dispatchKey(const KeyEvent& event);
    // The parts of that path, for a host that lets an input method look at keys in between.
    bool dispatchKeyBeforeResponders(const KeyEvent& event);
    bool dispatchKeyToResponders(const KeyEvent& event);
    void dispatchMouse(const MouseEvent& event);
    void dispatchScroll(const ScrollEvent& event);
    bool performEditAction(EditAction action);
    // Text committed by the input method, for the first responder when it takes text.
    void insertText(const std::string& text);
    bool firstResponderAcceptsTextInput() const;
    // The first responder's caret in window coordinates, when it has one.
    std::optional<Rect> textInputCaretRectInWindow() const;

    // The view that a pressed button captured, and the deepest view under the pointer.
    View* mouseView() const { return mouseView_; }
    View* hoverView() const { return hoverChain_.empty() ? nullptr : hoverChain_.back(); }
    struct ToolTip {
        std::string text;
        // The view's bounds in window coordinates: the tip stays while the pointer is inside.
        Rect area;
    };
    // The tip of the deepest view under the point that has one, searching up its superviews.
    std::optional<ToolTip> toolTipAt(Point locationInWindow) const;

    // Runs pending layout, then draws the tree; the context's coordinates are the window's (y up).
    void displayRoot(gfx::Context& context, const Rect& dirtyInWindow);

protected:
    // The platform reports key status changes here.
    void setKeyStatus(bool isKey);
    // A view and its subtree are leaving this window (still whole when this is called).
    virtual void viewLeaving(const View*) {}

private:
    friend class View;
    // A view (and its subtree) leaves this window: forget every pointer into the subtree.
    void viewWillLeave(View* view);
    void updateHover(const MouseEvent& event, bool inside);
    View* hitView(Point locationInWindow) const;
    // Compares pointers only, so it is safe for a view that may have been destroyed.
    bool contains(const View* view) const;

    View* root_ = nullptr;
    View* firstResponder_ = nullptr;
    View* mouseView_ = nullptr;
    std::vector<View*> hoverChain_;  // the root first, the deepest view last
    bool keyWindow_ = false;
    // Counts views leaving the tree, so a walk can tell that a handler changed it.
    unsigned generation_ = 0;
    int nextMonitorToken_ = 1;
    std::vector<std::pair<int, KeyMonitor>> monitors_;
};

}  // namespace lumetto
