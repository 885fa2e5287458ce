/*
 * Maintains a tree of views and the host that paints it and feeds it input. Views are linked by
 * raw pointers and only the top one knows the host, so the others find it by climbing. A change
 * raises revision counters up to the root and becomes a window rectangle for the host; painting
 * comes back down through displayRoot, layout first. Events start from the first responder, the
 * captured view or a hit test. viewWillLeave has to run while the superview links are still whole,
 * since it climbs them to find pointers to drop; the generation_ it raises tells running walks
 * that the tree changed.
 */
#include "platform/view/View.h"

#include "platform/gfx/Context.h"

#include <algorithm>

namespace lumetto {

namespace {

// Accepts any two opposite corners in either order, because a conversion between flipped and
// unflipped views turns the lower edge into the upper one. Width and height therefore never come
// out negative.
Rect rectFromCorners(Point a, Point b) {
    double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return Rect(x0, y0, std::max(a.x, b.x) - x0, std::max(a.y, b.y) - y0);
}

}  // namespace

// ---- View ------------------------------------------------------------------------------------------------

View::View(Rect frame) : frame_(frame) {}

View::~View() {
    // Comes before any link is cut: window() and the isDescendantOf tests inside viewWillLeave
    // both climb superview_.
    if (ViewHost* host = window()) host->viewWillLeave(this);
    if (superview_) {
        auto& siblings = superview_->subviews_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        // frame_ is already in the superview's coordinates, so the parent can report the vacated
        // area without a conversion.
        superview_->setNeedsDisplayInRect(frame_);
        superview_ = nullptr;
    }
    // Subviews are not owned and may live on, each as the top of its own detached tree. The host
    // has already dropped its pointers to them in viewWillLeave above.
    for (View* child : subviews_) child->superview_ = nullptr;
    subviews_.clear();
    if (host_) {
        host_->root_ = nullptr;
        host_ = nullptr;
    }
}

void View::setFrame(const Rect& frame) {
    if (frame == frame_) return;
    bool sizeChanged = frame.size != frame_.size;
    // Marks the old area, which must happen before frame_ changes because the conversion to the
    // window reads it; the call at the end marks the new one. Moving a 50 wide view from x 0 to x
    // 100 repaints 0 to 50 and 100 to 150.
    setNeedsDisplay();
    frame_ = frame;
    // A pure move skips this: subview frames are relative to this view and stay right.
    if (sizeChanged) setNeedsLayout();
    setNeedsDisplay();
}

void View::addSubview(View* view) { insertSubview(view, subviews_.size()); }

void View::insertSubview(View* view, std::size_t index) {
    // Refusing an ancestor of this view keeps the tree free of cycles, on which the climbing loops
    // such as window() would never end.
    if (!view || view == this || isDescendantOf(view)) return;
    // A view is either a host's root or somebody's subview, so a root gives up its window before
    // it gets a superview.
    if (view->host_) view->host_->setRootView(nullptr);
    if (view->superview_ == this) {
        // Reordering within the same superview keeps the window's pointers.
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        std::size_t old = static_cast<std::size_t>(it - subviews_.begin());
        subviews_.erase(it);
        // The index counts positions before the removal. Moving a to index 2 in [a, b, c] leaves
        // [b, c] after the erase, the index drops to 1, and the result is [b, a, c].
        if (index > old) --index;
    } else {
        // Lets the old host forget the subtree while the old links still stand; does nothing for a
        // view without a superview.
        view->removeFromSuperview();
        view->superview_ = this;
    }
    // An index past the end appends, which puts the view on top.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->setNeedsLayout();
    view->setNeedsDisplay();
}

void View::removeFromSuperview() {
    if (!superview_) return;
    if (ViewHost* host = window()) host->viewWillLeave(this);
    // Kept in a local because superview_ is cleared before the parent is asked to repaint.
    View* parent = superview_;
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    superview_ = nullptr;
    parent->setNeedsDisplayInRect(frame_);
}

bool View::isDescendantOf(const View* ancestor) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == ancestor) return true;
    return false;
}

ViewHost* View::window() const {
    const View* v = this;
    while (v->superview_) v = v->superview_;
    return v->host_;
}

void View::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    if (hidden) {
        setNeedsDisplay();
        hidden_ = true;
    } else {
        hidden_ = false;
        setNeedsDisplay();
    }
}

bool View::isHiddenOrHasHiddenAncestor() const {
    for (const View* v = this; v; v = v->superview_)
        if (v->hidden_) return true;
    return false;
}

void View::setAlpha(double alpha) {
    // Clamping comes before the comparison, so setting 1.5 on an opaque view is no change and
    // causes no repaint.
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == alpha_) return;
    alpha_ = alpha;
    setNeedsDisplay();
}

void View::draw(gfx::Context&, const Rect&) {}

void View::setNeedsDisplay() { setNeedsDisplayInRect(bounds()); }

void View::setNeedsDisplayInRect(const Rect& rect) {
    // Counted out of a window too: a kept picture of the subtree must not outlive a change made there.
    ++ownContentRevision_;
    // For a label in a panel in a root, one call on the label adds 1 to contentRevision_ of all
    // three, but ownContentRevision_ moves on the label alone.
    for (View* v = this; v; v = v->superview_) ++v->contentRevision_;
    ViewHost* host = window();
    // An empty rectangle has still counted as a change above; it just asks for no repaint.
    if (!host || rect.isEmpty()) return;
    host->setNeedsDisplay(convertToWindow(rect));
}

void View::setNeedsDisplayInRects(const std::vector<Rect>& rects) {
    if (rects.empty()) return;
    // The whole batch counts as one change, however many rectangles it holds, and reaches the host
    // in a single call.
    ++ownContentRevision_;
    for (View* v = this; v; v = v->superview_) ++v->contentRevision_;
    ViewHost* host = window();
    if (!host) return;
    std::vector<Rect> inWindow;
    inWindow.reserve(rects.size());
    for (const Rect& rect : rects)
        if (!rect.isEmpty()) inWindow.push_back(convertToWindow(rect));
    if (!inWindow.empty()) host->setNeedsDisplay(inWindow);
}

void View::displayInSuperviewCoordinates(gfx::Context& context, const Rect& dirty) {
    if (hidden_ || alpha_ <= 0) return;
    // Only a clipping view can be skipped by its frame; without clipping, it or its subviews may
    // draw outside.
    if (clipsToBounds_ && !dirty.intersects(frame_)) return;
    gfx::SavedState saved(context);
    context.translate(frame_.origin.x, frame_.origin.y);
    // The translation and flip must agree with convertFromSuperview, which maps the dirty area
    // below, or the view would draw in one place and be told to refresh another.
    if (!hasSameOrientationAsSuperview()) context.flip(frame_.size.height);
    if (clipsToBounds_) context.clipToRect(bounds());
    Rect local = convertFromSuperview(dirty);
    // With a frame at (10, 20) sized 100 by 50 and the same orientation, a dirty area of 40 by 40
    // at (0, 0) becomes (-10, -20) locally, and the cut leaves 30 by 20 at (0, 0).
    if (clipsToBounds_) local = local.intersection(bounds());
    // One layer spans the view and its subviews, so alpha_ applies to them as a group; an opaque
    // view does without it.
    bool layer = alpha_ < 1;
    if (layer) context.beginTransparencyLayer(alpha_);
    displayContent(context, local);
    if (layer) context.endTransparencyLayer();
}

void View::displayContent(gfx::Context& context, const Rect& dirty) {
    draw(context, dirty);
    // `dirty` is in this view's coordinates, which are the superview's coordinates each subview
    // expects. Indexing rather than iterators tolerates a list that changes size while drawing.
    for (std::size_t i = 0; i < subviews_.size(); ++i) subviews_[i]->displayInSuperviewCoordinates(context, dirty);
}

void View::setNeedsLayout() {
    needsLayout_ = true;
    // A paint pass runs the layout.
    if (ViewHost* host = window()) host->setNeedsDisplay(convertToWindow(bounds()));
}

void View::layoutIfNeeded() {
    if (needsLayout_) {
        // Cleared before the call, so a layout() that asks for another pass keeps its request for
        // the next one.
        needsLayout_ = false;
        layout();
    }
    // Runs after this view's own layout, so subviews that were just resized there are laid out in
    // the same pass.
    for (std::size_t i = 0; i < subviews_.size(); ++i) subviews_[i]->layoutIfNeeded();
}

View* View::hitTest(Point point) {
    if (hidden_ || !frame_.contains(point)) return nullptr;
    Point local = convertFromSuperview(point);
    // Backwards through the drawing order, so the topmost of overlapping subviews wins. Subviews
    // are tried only when the point is inside this frame, even if the view does not clip.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
        if (View* hit = (*it)->hitTest(local)) return hit;
    return this;
}

bool View::hasSameOrientationAsSuperview() const {
    // The top view is compared with the window, whose y grows upwards, hence false without a
    // superview.
    bool superFlipped = superview_ ? superview_->isFlipped() : false;
    return isFlipped() == superFlipped;
}

Point View::convertFromSuperview(Point point) const {
    // With a frame at y 20 and height 50, superview y 30 becomes 10 when the orientations match
    // and 20 + 50 - 30 = 40 when they differ.
    double y = hasSameOrientationAsSuperview() ? point.y - frame_.origin.y
                                                : frame_.origin.y + frame_.size.height - point.y;
    return Point{point.x - frame_.origin.x, y};
}

Point View::convertToSuperview(Point point) const {
    // The differing case is its own inverse: 20 + 50 - 40 gives back 30.
    double y = hasSameOrientationAsSuperview() ? frame_.origin.y + point.y
                                                : frame_.origin.y + frame_.size.height - point.y;
    return Point{frame_.origin.x + point.x, y};
}

Rect View::convertFromSuperview(const Rect& rect) const {
    return rectFromCorners(convertFromSuperview(Point{rect.minX(), rect.minY()}),
                           convertFromSuperview(Point{rect.maxX(), rect.maxY()}));
}

Rect View::convertToSuperview(const Rect& rect) const {
    return rectFromCorners(convertToSuperview(Point{rect.minX(), rect.minY()}),
                           convertToSuperview(Point{rect.maxX(), rect.maxY()}));
}

Point View::convertToWindow(Point point) const {
    // Each step yields the superview's coordinates; the last one applies the root's frame, which
    // is in window coordinates. In a detached tree the result is relative to whatever space the
    // top view's frame uses.
    for (const View* v = this; v; v = v->superview_) point = v->convertToSuperview(point);
    return point;
}

Point View::convertFromWindow(Point point) const {
    // Links lead only upwards, but this conversion has to start at the root, so the path is
    // collected first and walked in reverse.
    std::vector<const View*> chain;
    for (const View* v = this; v; v = v->superview_) chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) point = (*it)->convertFromSuperview(point);
    return point;
}

Rect View::convertToWindow(const Rect& rect) const {
    return rectFromCorners(convertToWindow(Point{rect.minX(), rect.minY()}),
                           convertToWindow(Point{rect.maxX(), rect.maxY()}));
}

Rect View::convertFromWindow(const Rect& rect) const {
    return rectFromCorners(convertFromWindow(Point{rect.minX(), rect.minY()}),
                           convertFromWindow(Point{rect.maxX(), rect.maxY()}));
}

Point View::convert(Point point, const View* from) const {
    // Goes through window coordinates as the common space, so the two views need no direct
    // relation but must belong to the same tree.
    return convertFromWindow(from ? from->convertToWindow(point) : point);
}

Point View::convertTo(Point point, const View* to) const {
    Point inWindow = convertToWindow(point);
    return to ? to->convertFromWindow(inWindow) : inWindow;
}

Rect View::convert(const Rect& rect, const View* from) const {
    return convertFromWindow(from ? from->convertToWindow(rect) : rect);
}

Rect View::convertTo(const Rect& rect, const View* to) const {
    Rect inWindow = convertToWindow(rect);
    return to ? to->convertFromWindow(inWindow) : inWindow;
}

void View::mouseDown(const MouseEvent& event) {
    // The event is passed on unchanged; its location is in window coordinates and means the same
    // to every view. An override that does not call this version ends the climb.
    if (superview_) superview_->mouseDown(event);
}

void View::otherMouseDown(const MouseEvent& event) {
    if (superview_) superview_->otherMouseDown(event);
}

void View::mouseUp(const MouseEvent& event) {
    if (superview_) superview_->mouseUp(event);
}

void View::mouseDragged(const MouseEvent& event) {
    if (superview_) superview_->mouseDragged(event);
}

void View::mouseMoved(const MouseEvent& event) {
    if (superview_) superview_->mouseMoved(event);
}

void View::scrollWheel(const ScrollEvent& event) {
    if (superview_) superview_->scrollWheel(event);
}

bool View::isFirstResponder() const {
    ViewHost* host = window();
    return host && host->firstResponder() == this;
}

// ---- ViewHost --------------------------------------------------------------------------------------------

ViewHost::ViewHost() = default;

ViewHost::~ViewHost() {
    if (root_) {
        // Called from a destructor, this reaches ViewHost's own viewLeaving and
        // textInputCaretChanged, not overrides in a derived host, whose part is already gone.
        viewWillLeave(root_);
        root_->host_ = nullptr;
        root_ = nullptr;
    }
}

void ViewHost::setRootView(View* root) {
    if (root == root_) return;
    if (root_) {
        viewWillLeave(root_);
        root_->host_ = nullptr;
        root_ = nullptr;
    }
    if (!root) return;
    // The new root leaves its former place first, whether that was another host or a superview, so
    // that it never has two parents.
    if (root->host_) root->host_->setRootView(nullptr);
    root->removeFromSuperview();
    root->host_ = this;
    root_ = root;
    // Needs host_ set above, or the request would find no window.
    root->setNeedsLayout();
    setNeedsDisplay(root->frame());
}

bool ViewHost::contains(const View* view) const {
    if (!root_ || !view) return false;
    // Searches down from the root with an explicit stack and never reads through the argument,
    // unlike isDescendantOf, which would climb from it.
    std::vector<const View*> pending{root_};
    while (!pending.empty()) {
        const View* v = pending.back();
        pending.pop_back();
        if (v == view) return true;
        pending.insert(pending.end(), v->subviews_.begin(), v->subviews_.end());
    }
    return false;
}

bool ViewHost::makeFirstResponder(View* view) {
    if (view == firstResponder_) return true;
    // Checked before the current responder is asked to resign, so an unsuitable target does not
    // disturb the focus.
    if (view && (view->window() != this || !view->acceptsFirstResponder())) return false;
    if (View* old = firstResponder_) {
        unsigned generation = generation_;
        if (!old->resignFirstResponder()) return false;
        // The resigning view may have changed the tree; the new one must still be in it.
        if (generation != generation_ && view && !contains(view)) return false;
        // False when the resigning view left the tree or focus was moved meanwhile; `old` is then
        // not touched, as it may no longer exist.
        if (firstResponder_ == old) {
            firstResponder_ = nullptr;
            old->setNeedsDisplay();
        }
    }
    if (!view) {
        textInputCaretChanged();
        return true;
    }
    // A fresh snapshot, since resigning may already have raised the count.
    unsigned generation = generation_;
    if (!view->becomeFirstResponder()) return false;
    if (generation != generation_ && !contains(view)) return false;
    // Set only after the view has agreed, so isFirstResponder() still answers false inside
    // becomeFirstResponder.
    firstResponder_ = view;
    view->setNeedsDisplay();
    textInputCaretChanged();
    return true;
}

int ViewHost::addKeyMonitor(KeyMonitor monitor) {
    // Tokens count up from 1 and are not handed out again, so removing an old one cannot hit a
    // later monitor.
    int token = nextMonitorToken_++;
    monitors_.emplace_back(token, std::move(monitor));
    return token;
}

void ViewHost::removeKeyMonitor(int token) {
    std::erase_if(monitors_, [token](const auto& entry) { return entry.first == token; });
}

bool ViewHost::dispatchKey(const KeyEvent& event) {
    if (dispatchKeyBeforeResponders(event)) return true;
    return dispatchKeyToResponders(event);
}

bool ViewHost::dispatchKeyBeforeResponders(const KeyEvent& event) {
    // A monitor may remove itself or others while it runs: walk by token.
    std::vector<int> tokens;
    for (const auto& entry : monitors_) tokens.push_back(entry.first);
    for (int token : tokens) {
        auto it = std::find_if(monitors_.begin(), monitors_.end(), [token](const auto& e) { return e.first == token; });
        // If monitor 1 removes monitor 2, the walk goes on with 3. A monitor added during the walk
        // first sees the next event.
        if (it == monitors_.end()) continue;
        // A copy, because a monitor that removes itself destroys the stored function while it is
        // still running.
        KeyMonitor monitor = it->second;
        if (monitor && monitor(event)) return true;
    }
    if (keyFilter && keyFilter(event)) return true;
    if (event.type == KeyEvent::Type::keyDown && onKeyEquivalent && onKeyEquivalent(event)) return true;
    return false;
}

bool ViewHost::dispatchKeyToResponders(const KeyEvent& event) {
    // Without a first responder the root gets the keys, so window-wide handling still works.
    View* view = firstResponder_ ? firstResponder_ : root_;
    while (view) {
        unsigned generation = generation_;
        bool handled = false;
        switch (event.type) {
            case KeyEvent::Type::keyDown: handled = view->keyDown(event); break;
            case KeyEvent::Type::keyUp: handled = view->keyUp(event); break;
            case KeyEvent::Type::flagsChanged: handled = view->flagsChanged(event); break;
        }
        // Tested before the generation, so a handler that removes its own view and answers true
        // still counts as having handled the key.
        if (handled) return true;
        // A handler that removed views ends the walk: the chain may no longer exist.
        if (generation != generation_) return false;
        view = view->superview();
    }
    return false;
}

View* ViewHost::hitView(Point locationInWindow) const {
    return root_ ? root_->hitTest(locationInWindow) : nullptr;
}

std::optional<ViewHost::ToolTip> ViewHost::toolTipAt(Point locationInWindow) const {
    for (const View* view = hitView(locationInWindow); view; view = view->superview()) {
        // The area belongs to the view that owns the tip, not the one that was hit: over an icon
        // inside a button with a tip, it is the button's bounds.
        if (!view->toolTip().empty()) return ToolTip{view->toolTip(), view->convertToWindow(view->bounds())};
    }
    return std::nullopt;
}

void ViewHost::dispatchMouse(const MouseEvent& event) {
    switch (event.type) {
        case MouseEvent::Type::down: {
            // Hover goes first, so a view is entered before it is pressed.
            updateHover(event, true);
            if (event.button != 0) {
                // Neither captures the pointer nor ends the primary button's capture.
                if (View* hit = hitView(event.locationInWindow)) hit->otherMouseDown(event);
                break;
            }
            // A capture still in force is kept. The captured view is the one that was hit, even
            // when a superview handles the press, so drags start there and climb the same way.
            if (!mouseView_) mouseView_ = hitView(event.locationInWindow);
            if (View* view = mouseView_) view->mouseDown(event);
            break;
        }
        case MouseEvent::Type::dragged: {
            updateHover(event, true);
            // Without a capture, for example after the captured view left the tree, a drag is
            // treated as a plain move.
            if (View* view = mouseView_) view->mouseDragged(event);
            else if (View* hit = hitView(event.locationInWindow)) hit->mouseMoved(event);
            break;
        }
        case MouseEvent::Type::up: {
            if (event.button != 0) break;
            View* view = mouseView_;
            // Released before any handler runs, so handlers already see no capture.
            mouseView_ = nullptr;
            updateHover(event, true);
            // The hover update may have removed the captured view.
            if (view && contains(view)) view->mouseUp(event);
            break;
        }
        case MouseEvent::Type::moved: {
            updateHover(event, true);
            if (View* hit = hitView(event.locationInWindow)) hit->mouseMoved(event);
            break;
        }
        case MouseEvent::Type::entered: updateHover(event, true); break;
        case MouseEvent::Type::exited: updateHover(event, false); break;
    }
}

void ViewHost::updateHover(const MouseEvent& event, bool inside) {
    std::vector<View*> chain;
    if (inside)
        for (View* v = hitView(event.locationInWindow); v; v = v->superview()) chain.insert(chain.begin(), v);
    // Views on both paths get no event. Going from [root, panel, a] to [root, panel, b] gives 2 in
    // common, so only a is exited and b entered. Outside the window the new path is empty and
    // everything is exited, deepest first.
    std::size_t common = 0;
    while (common < chain.size() && common < hoverChain_.size() && chain[common] == hoverChain_[common]) ++common;

    unsigned generation = generation_;
    MouseEvent exited = event;
    exited.type = MouseEvent::Type::exited;
    // Popping from the live chain first keeps every pointer valid even when a handler removes views.
    while (hoverChain_.size() > common) {
        View* view = hoverChain_.back();
        hoverChain_.pop_back();
        view->hovered_ = false;
        view->mouseExited(exited);
    }
    // `chain` was gathered before the handlers ran and its pointers may be stale once a view has
    // left.
    if (generation != generation_) return;  // the next pointer event enters the views now under it

    MouseEvent entered = event;
    entered.type = MouseEvent::Type::entered;
    for (std::size_t i = common; i < chain.size(); ++i) {
        View* view = chain[i];
        // Recorded before the handler runs, so that viewWillLeave can trim the view if the handler
        // removes it.
        hoverChain_.push_back(view);
        view->hovered_ = true;
        view->mouseEntered(entered);
        if (generation != generation_) return;
    }
}

void ViewHost::dispatchScroll(const ScrollEvent& event) {
    if (View* hit = hitView(event.locationInWindow)) hit->scrollWheel(event);
}

bool ViewHost::performEditAction(EditAction action) {
    // Unlike keys, edit commands do not fall back to the root when nothing has the focus.
    for (View* view = firstResponder_; view; view = view->superview()) {
        unsigned generation = generation_;
        if (view->performEditAction(action)) return true;
        if (generation != generation_) return false;
    }
    return false;
}

void ViewHost::insertText(const std::string& text) {
    if (firstResponder_ && firstResponder_->acceptsTextInput()) firstResponder_->insertText(text);
}

bool ViewHost::firstResponderAcceptsTextInput() const {
    return firstResponder_ && firstResponder_->acceptsTextInput();
}

std::optional<Rect> ViewHost::textInputCaretRectInWindow() const {
    if (!firstResponder_) return std::nullopt;
    auto caret = firstResponder_->textInputCaretRect();
    if (!caret) return std::nullopt;
    return firstResponder_->convertToWindow(*caret);
}

void ViewHost::displayRoot(gfx::Context& context, const Rect& dirtyInWindow) {
    if (!root_) return;
    root_->layoutIfNeeded();
    // Checked again because layout code may have taken the root away.
    if (root_) root_->displayInSuperviewCoordinates(context, dirtyInWindow);
}

void ViewHost::setKeyStatus(bool isKey) {
    if (isKey == keyWindow_) return;
    // Updated before the repaint request and the callback, so both see the new status.
    keyWindow_ = isKey;
    if (firstResponder_) firstResponder_->setNeedsDisplay();
    if (onKeyStatusChange) onKeyStatusChange(isKey);
}

void ViewHost::viewWillLeave(View* view) {
    ++generation_;
    // The hook runs before the pointers are cleared, so an override can still see which view had
    // the focus or the capture.
    viewLeaving(view);
    if (firstResponder_ && firstResponder_->isDescendantOf(view)) {
        // The view is not asked to resign, since leaving the tree cannot be refused.
        firstResponder_ = nullptr;
        textInputCaretChanged();
    }
    if (mouseView_ && mouseView_->isDescendantOf(view)) mouseView_ = nullptr;
    // The chain is one path down the tree, so whatever follows `view` lies in its subtree: when
    // panel leaves [root, panel, button], only root remains. The dropped views lose hovered_
    // without a mouseExited call.
    auto it = std::find(hoverChain_.begin(), hoverChain_.end(), view);
    if (it != hoverChain_.end()) {
        for (auto rest = it; rest != hoverChain_.end(); ++rest) (*rest)->hovered_ = false;
        hoverChain_.erase(it, hoverChain_.end());
    }
}

}  // namespace lumetto
