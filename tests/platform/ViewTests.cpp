// The view tree without a display: hit testing, flipped coordinates, drawing order, responder and mouse routing.
#include "platform/gfx/Context.h"
#include "platform/gfx/ImageSurface.h"
#include "platform/view/View.h"
#include "support/TestViewHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace lumetto;
using lumetto::testing::keyDown;
using lumetto::testing::keyEvent;
using lumetto::testing::mouseEvent;
using lumetto::testing::TestViewHost;

namespace {

// Records what reaches it under a name, into a log shared by a test's views.
class Probe : public View {
public:
    // The log is held by reference, so it must outlive the probe. The frame is in the superview's
    // coordinates, and flipped puts this view's own origin at its top.
    Probe(std::string name, Rect frame, std::vector<std::string>& log, bool flipped = false)
        : View(frame), name_(std::move(name)), log_(log), flipped_(flipped) {}

    bool isFlipped() const override { return flipped_; }
    bool acceptsFirstResponder() const override { return accepts; }
    bool becomeFirstResponder() override {
        log_.push_back(name_ + ".become");
        return agreesToBecome;
    }
    bool resignFirstResponder() override {
        log_.push_back(name_ + ".resign");
        return agreesToResign;
    }
    // The entry is written before the answer is given, so the log shows the views that were asked
    // as well as the one that took the key. A false answer sends the key on to the superview.
    bool keyDown(const KeyEvent& e) override {
        log_.push_back(name_ + ".keyDown " + std::to_string(e.keyCode));
        return handlesKeys;
    }
    bool keyUp(const KeyEvent& e) override {
        log_.push_back(name_ + ".keyUp " + std::to_string(e.keyCode));
        return handlesKeys;
    }
    bool flagsChanged(const KeyEvent&) override {
        log_.push_back(name_ + ".flags");
        return handlesKeys;
    }
    void mouseDown(const MouseEvent& e) override { record("down", e); }
    void mouseUp(const MouseEvent& e) override { record("up", e); }
    void otherMouseDown(const MouseEvent& e) override {
        // Unless the test asks for these buttons, the base class handles the press and passes it
        // up the tree, leaving no entry under this name.
        if (takesOtherButtons) record(e.button == 1 ? "secondary" : "middle", e);
        else View::otherMouseDown(e);
    }
    void mouseDragged(const MouseEvent& e) override { record("dragged", e); }
    void mouseMoved(const MouseEvent& e) override {
        if (logsMoves) record("moved", e);
        else View::mouseMoved(e);
    }
    void mouseEntered(const MouseEvent&) override {
        log_.push_back(name_ + ".entered");
        // The hook runs after the entry is written, so the log keeps the event even when the hook
        // takes this view out of the tree.
        if (onEntered) onEntered();
    }
    void mouseExited(const MouseEvent&) override {
        log_.push_back(name_ + ".exited");
        if (onExited) onExited();
    }
    void scrollWheel(const ScrollEvent& e) override { log_.push_back(name_ + ".scroll " + std::to_string(e.deltaY)); }
    bool performEditAction(EditAction action) override {
        log_.push_back(name_ + ".edit " + std::to_string(static_cast<int>(action)));
        return handlesKeys;
    }
    void layout() override { log_.push_back(name_ + ".layout"); }

    // By default a probe takes the focus and gives it up when asked but declines keys and edit
    // actions, so those travel up to the root unless a test sets handlesKeys.
    bool accepts = true;
    bool agreesToBecome = true;
    bool agreesToResign = true;
    bool handlesKeys = false;
    bool logsMoves = true;
    bool takesOtherButtons = false;
    std::function<void()> onEntered, onExited, onDown;

private:
    void record(const char* what, const MouseEvent& e) {
        // The log holds positions in the view's own coordinates, cut to whole numbers toward zero.
        // Window point (60, 30) is logged by a1 as 45,15, because a1's origin lies at (15, 15) in
        // the window.
        Point local = convertFromWindow(e.locationInWindow);
        log_.push_back(name_ + "." + what + " " + std::to_string(static_cast<int>(local.x)) + "," +
                       std::to_string(static_cast<int>(local.y)));
        if (std::string(what) == "down" && onDown) onDown();
    }

    std::string name_;
    std::vector<std::string>& log_;
    bool flipped_;
};

// A plain view that fills its bounds, and marks its own origin corner with a second colour.
class Swatch : public View {
public:
    Swatch(Rect frame, gfx::Color fill, gfx::Color corner, bool flipped = false)
        : View(frame), fill_(fill), corner_(corner), flipped_(flipped) {}
    bool isFlipped() const override { return flipped_; }
    void draw(gfx::Context& context, const Rect&) override {
        context.fillRect(bounds(), fill_);
        // The mark sits at local (0, 0), which is the bottom-left of an ordinary view and the
        // top-left of a flipped one, so its position in the picture shows which way y runs.
        context.fillRect(Rect(0, 0, 4, 4), corner_);
    }

private:
    gfx::Color fill_, corner_;
    bool flipped_;
};

// In window coordinates a covers x 10 to 60, b covers 40 to 90, and a1 is the square from (15, 15)
// to (25, 25). The flipped view is 40 high and f1 lies at its top, so f1 covers (100, 30) to (110,
// 40). The expected numbers of the tests below follow from these.
struct Tree {
    // Declared before the probes that refer to it, so it exists when they are built and outlives
    // them.
    std::vector<std::string> log;
    Probe root{"root", Rect(0, 0, 200, 100), log};
    Probe a{"a", Rect(10, 10, 50, 50), log};
    Probe a1{"a1", Rect(5, 5, 10, 10), log};
    Probe b{"b", Rect(40, 10, 50, 50), log};  // overlaps a and lies above it
    Probe hidden{"hidden", Rect(150, 50, 20, 20), log};
    Probe flipped{"flipped", Rect(100, 0, 50, 40), log, true};
    Probe f1{"f1", Rect(0, 0, 10, 10), log};  // at the top-left of the flipped view
    // Declared after the views, so the host is destroyed before the views it points to.
    TestViewHost host;

    Tree() {
        // The order of these calls is the stacking order: b is added after a, so it draws over a
        // and wins the mouse where they overlap.
        root.addSubview(&a);
        a.addSubview(&a1);
        root.addSubview(&b);
        root.addSubview(&hidden);
        hidden.setHidden(true);
        root.addSubview(&flipped);
        flipped.addSubview(&f1);
        host.setRootView(&root);
    }
};

TEST(ViewHitTest, FindsTheDeepestVisibleViewWithHalfOpenEdges) {
    Tree t;
    struct Case {
        Point p;
        View* expected;
        const char* why;
    };
    // A view owns its minimum edges and not its maximum ones: x = 25 is past a1, and x = 200 is
    // past the root. For the flipped view, window y 35 is local y 40 - 35 = 5, inside f1, while
    // window y 5 is local 35, below it.
    const Case cases[] = {
        {{15, 15}, &t.a1, "nested subview at its min corner"},
        {{24.99, 24.99}, &t.a1, "just inside the nested max corner"},
        {{25, 20}, &t.a, "max-x edge belongs to the neighbour"},
        {{45, 20}, &t.b, "later sibling wins where they overlap"},
        {{39.9, 20}, &t.a, "left of the overlap"},
        {{155, 55}, &t.root, "hidden views are transparent to the mouse"},
        {{105, 35}, &t.f1, "flipped parent puts the child at its top"},
        {{105, 5}, &t.flipped, "bottom of the flipped parent"},
        {{0, 0}, &t.root, "root min corner"},
        {{200, 50}, nullptr, "root max-x edge is outside"},
        {{-0.01, 50}, nullptr, "left of the root"},
    };
    for (const auto& c : cases) EXPECT_EQ(t.root.hitTest(c.p), c.expected) << c.why;
}

TEST(ViewHitTest, HiddenAncestorHidesSubtreeAndOverridesApply) {
    Tree t;
    // The point lies in both a and a1, yet the hit falls through to the root: a hidden view takes
    // its whole subtree out of hit testing. The child's own flag stays clear, and just the
    // ancestor query reports it.
    t.a.setHidden(true);
    EXPECT_EQ(t.root.hitTest({15, 15}), &t.root);
    EXPECT_TRUE(t.a1.isHiddenOrHasHiddenAncestor());
    EXPECT_FALSE(t.a1.isHidden());
}

TEST(ViewCoordinates, ConvertsThroughFlippedAndUnflippedViews) {
    std::vector<std::string> log;
    Probe root("root", Rect(0, 0, 300, 200), log);
    Probe flipped("flipped", Rect(20, 30, 100, 80), log, true);
    Probe inner("inner", Rect(10, 5, 40, 20), log);  // y-up view inside the flipped one
    Probe innerFlipped("innerFlipped", Rect(2, 3, 10, 10), log, true);
    root.addSubview(&flipped);
    flipped.addSubview(&inner);
    inner.addSubview(&innerFlipped);

    // The flipped view's top-left (0, 0) is the window point (20, 110).
    EXPECT_EQ(flipped.convertToWindow(Point{0, 0}), (Point{20, 110}));
    EXPECT_EQ(flipped.convertToWindow(Point{0, 80}), (Point{20, 30}));
    // inner occupies flipped y 5…25 from the top: window y 105 down to 85; its own origin is its bottom.
    EXPECT_EQ(inner.convertToWindow(Point{0, 0}), (Point{30, 85}));
    EXPECT_EQ(inner.convertToWindow(Point{0, 20}), (Point{30, 105}));
    // innerFlipped sits 3 points above inner's bottom with its origin at its own top.
    EXPECT_EQ(innerFlipped.convertToWindow(Point{0, 0}), (Point{32, 98}));

    for (const View* v : {static_cast<const View*>(&flipped), static_cast<const View*>(&inner),
                          static_cast<const View*>(&innerFlipped)}) {
        // Both coordinates are exact in binary, and the offsets here are whole numbers, so the
        // round trip can be compared for equality without a tolerance.
        Point p{3.5, 7.25};
        EXPECT_EQ(v->convertFromWindow(v->convertToWindow(p)), p);
    }
    // With a point, convert reads it in the other view's system and returns it in this one, and
    // convertTo goes the other way. The flipped origin is window (20, 110), which seen from
    // inner's origin at (30, 85) is (-10, 25).
    EXPECT_EQ(inner.convert(Point{0, 0}, &flipped), (Point{-10, 25}));
    EXPECT_EQ(inner.convertTo(Point{0, 0}, &innerFlipped), (Point{-2, 13}));
    // A rectangle needs more than its origin converted when y turns over: the top strip from local
    // y 0 to 10 spans window y 110 down to 100, so the result starts at its lower edge, 100.
    EXPECT_EQ(flipped.convertToWindow(Rect(0, 0, 10, 10)), Rect(20, 100, 10, 10));
    // The flipped view's whole bounds cover window (20, 30) to (120, 110). Taking away inner's
    // origin (30, 85) leaves (-10, -55) with the size unchanged.
    EXPECT_EQ(inner.convert(Rect(0, 0, 100, 80), &flipped), Rect(-10, -55, 100, 80));
}

// Superviews keep plain pointers and do not own their subviews. The test owns them, so the links
// must be undone from both ends when a view moves or dies.
TEST(ViewHierarchy, AddingMovesRemovingAndDestroyingUnlink) {
    std::vector<std::string> log;
    Probe one("one", Rect(0, 0, 10, 10), log), two("two", Rect(0, 0, 10, 10), log);
    auto child = std::make_unique<Probe>("child", Rect(0, 0, 5, 5), log);
    auto grandchild = std::make_unique<Probe>("grandchild", Rect(0, 0, 2, 2), log);
    one.addSubview(child.get());
    child->addSubview(grandchild.get());
    // Adding to a second parent takes the view out of the first, so a view has one superview at a
    // time. Its own subviews move along with it.
    two.addSubview(child.get());
    EXPECT_TRUE(one.subviews().empty());
    ASSERT_EQ(two.subviews().size(), 1u);
    EXPECT_EQ(child->superview(), &two);

    // A view cannot become a subview of its own descendant.
    grandchild->addSubview(&two);
    EXPECT_EQ(two.superview(), nullptr);

    Probe three("three", Rect(), log);
    two.addSubview(&three);
    // Adding a view that is already there changes its place without listing it twice. The end of
    // the list is the front of the stack, and index 0 is the back.
    two.addSubview(child.get());  // again: to the front
    EXPECT_EQ(two.subviews().back(), child.get());
    two.insertSubview(child.get(), 0);
    EXPECT_EQ(two.subviews().front(), child.get());

    child.reset();  // its subview survives, detached
    EXPECT_EQ(grandchild->superview(), nullptr);
    EXPECT_EQ(two.subviews(), std::vector<View*>{&three});
}

TEST(ViewHost, FirstResponderFollowsAcceptAndResignRules) {
    Tree t;
    // A view that does not accept the focus is turned down before anything is asked of it, which
    // is why the log below starts with a and not with a1.
    t.a1.accepts = false;
    EXPECT_FALSE(t.host.makeFirstResponder(&t.a1));
    Probe outside("outside", Rect(), t.log);
    EXPECT_FALSE(t.host.makeFirstResponder(&outside)) << "a view in no window";

    EXPECT_TRUE(t.host.makeFirstResponder(&t.a));
    EXPECT_TRUE(t.a.isFirstResponder());
    // A veto from the current responder ends the change at once: b is not asked, and a keeps the
    // focus.
    t.a.agreesToResign = false;
    EXPECT_FALSE(t.host.makeFirstResponder(&t.b));
    EXPECT_EQ(t.host.firstResponder(), &t.a);
    t.a.agreesToResign = true;
    t.b.agreesToBecome = false;
    // Resigning comes before becoming, and it is not undone. Once a has let go and b has refused,
    // nobody holds the focus.
    EXPECT_FALSE(t.host.makeFirstResponder(&t.b));
    EXPECT_EQ(t.host.firstResponder(), nullptr) << "the old one resigned, the new one refused";
    EXPECT_TRUE(t.host.makeFirstResponder(&t.a));
    EXPECT_TRUE(t.host.makeFirstResponder(nullptr));
    EXPECT_EQ(t.host.firstResponder(), nullptr);
    // In order: a takes the focus; a vetoes; a lets go and b refuses; a takes it again; a lets go
    // for a null request. The two early refusals, of a1 and of the outside view, leave no entry.
    EXPECT_EQ(t.log, (std::vector<std::string>{"a.become", "a.resign", "a.resign", "b.become", "a.become",
                                               "a.resign"}));
}

TEST(ViewHost, KeysGoToTheFirstResponderAndBubbleUp) {
    Tree t;
    ASSERT_TRUE(t.host.makeFirstResponder(&t.a1));
    // The result is false because none of the three views in the chain handled the key, though
    // each of them was offered it.
    EXPECT_FALSE(t.host.dispatchKey(keyDown(keys::space, " ")));
    EXPECT_EQ(t.log, (std::vector<std::string>{"a1.become", "a1.keyDown 49", "a.keyDown 49", "root.keyDown 49"}));

    t.log.clear();
    t.a.handlesKeys = true;
    // With a handling keys, the walk stops there and the root hears nothing. Key-ups and modifier
    // changes follow the same path as key-downs.
    EXPECT_TRUE(t.host.dispatchKey(keyEvent(KeyEvent::Type::keyUp, keys::space)));
    EXPECT_TRUE(t.host.dispatchKey(keyEvent(KeyEvent::Type::flagsChanged, keys::shift)));
    EXPECT_EQ(t.log, (std::vector<std::string>{"a1.keyUp 49", "a.keyUp 49", "a1.flags", "a.flags"}));

    t.log.clear();
    EXPECT_TRUE(t.host.makeFirstResponder(nullptr));
    t.host.dispatchKey(keyDown(keys::a, "a"));
    EXPECT_EQ(t.log, (std::vector<std::string>{"a1.resign", "root.keyDown 0"})) << "no responder: the root";
}

TEST(ViewHost, HooksSeeKeysBeforeTheResponderInOrder) {
    Tree t;
    ASSERT_TRUE(t.host.makeFirstResponder(&t.a));
    t.log.clear();
    std::vector<std::string> order;
    // Monitors, then the filter, then key equivalents see a key, and a true answer from one of
    // them ends the dispatch before the later ones and the responder. The returned token is what
    // removes the monitor again.
    int token = t.host.addKeyMonitor([&](const KeyEvent& e) {
        order.push_back("monitor");
        return e.keyCode == keys::k;
    });
    t.host.keyFilter = [&](const KeyEvent& e) {
        order.push_back("filter");
        return e.isRepeat;
    };
    t.host.onKeyEquivalent = [&](const KeyEvent& e) {
        order.push_back("equivalent");
        return e.has(keys::controlFlag);
    };

    EXPECT_TRUE(t.host.dispatchKey(keyDown(keys::k, "k")));
    EXPECT_TRUE(t.host.dispatchKey(keyDown(keys::up, "", 0, true)));
    EXPECT_TRUE(t.host.dispatchKey(keyDown(keys::q, "q", keys::controlFlag)));
    // Key equivalents are for key-downs only.
    t.host.dispatchKey(keyEvent(KeyEvent::Type::keyUp, keys::q, "q", keys::controlFlag));
    // The k is taken by the monitor, the repeated up key by the filter and control-q by the
    // equivalent, so the three key-downs leave one, two and three entries. The key-up skips the
    // equivalent and is the one event that reaches the views.
    EXPECT_EQ(order, (std::vector<std::string>{"monitor", "monitor", "filter", "monitor", "filter", "equivalent",
                                               "monitor", "filter"}));
    EXPECT_EQ(t.log, (std::vector<std::string>{"a.keyUp 12", "root.keyUp 12"}));

    // A monitor that removes itself (and another) while running leaves the walk intact.
    order.clear();
    int second = 0;
    // The tokens are captured by reference because self and second receive their values only after
    // the closures are made.
    int self = t.host.addKeyMonitor([&](const KeyEvent&) {
        order.push_back("self");
        t.host.removeKeyMonitor(token);
        t.host.removeKeyMonitor(second);
        t.host.removeKeyMonitor(self);
        return false;
    });
    second = t.host.addKeyMonitor([&](const KeyEvent&) {
        order.push_back("second");
        return false;
    });
    t.host.dispatchKey(keyDown(keys::j, "j"));
    // The second monitor was registered when the dispatch began, but it was removed before its
    // turn and must not run. The monitor that removed itself finishes its call, and the key still
    // goes on to the filter and the equivalent.
    EXPECT_EQ(order, (std::vector<std::string>{"monitor", "self", "filter", "equivalent"}));
    order.clear();
    t.host.dispatchKey(keyDown(keys::j, "j"));
    EXPECT_EQ(order, (std::vector<std::string>{"filter", "equivalent"}));
}

TEST(ViewHost, RemovingOrDestroyingViewsClearsResponderCaptureAndHover) {
    Tree t;
    ASSERT_TRUE(t.host.makeFirstResponder(&t.a1));
    t.host.dispatchMouse(mouseEvent(MouseEvent::Type::down, {15, 15}));
    ASSERT_EQ(t.host.mouseView(), &t.a1);
    ASSERT_EQ(t.host.hoverView(), &t.a1);

    // Taking out a affects a1 below it as well. The focus and the capture become empty, while the
    // hover falls back to the root, the nearest view under the pointer that is still in the
    // window.
    t.a.removeFromSuperview();
    EXPECT_EQ(t.host.firstResponder(), nullptr);
    EXPECT_EQ(t.host.mouseView(), nullptr);
    EXPECT_EQ(t.host.hoverView(), &t.root);
    EXPECT_FALSE(t.a1.isHovered());
    t.log.clear();
    t.host.dispatchMouse(mouseEvent(MouseEvent::Type::dragged, {50, 20}));
    t.host.dispatchMouse(mouseEvent(MouseEvent::Type::up, {50, 20}));
    // Without a capture the drag goes to the view under the pointer as a plain move, at 50 - 40 =
    // 10 and 20 - 10 = 10 in b, and the release goes to nobody. The root has no new entry, because
    // it stayed hovered throughout.
    EXPECT_EQ(t.log, (std::vector<std::string>{"b.entered", "b.moved 10,10"})) << "no capture is left over";

    auto doomed = std::make_unique<Probe>("doomed", Rect(0, 60, 20, 20), t.log);
    t.root.addSubview(doomed.get());
    ASSERT_TRUE(t.host.makeFirstResponder(doomed.get()));
    t.host.dispatchMouse(mouseEvent(MouseEvent::Type::down, {5, 65}));
    ASSERT_EQ(t.host.mouseView(), doomed.get());
    // Here the view is destroyed rather than removed, while it holds focus, capture and hover at
    // once. The host keeps plain pointers, so the view's end has to clear all three before the key
    // and the release below are dispatched.
    doomed.reset();
    EXPECT_EQ(t.host.firstResponder(), nullptr);
    EXPECT_EQ(t.host.mouseView(), nullptr);
    EXPECT_EQ(t.host.hoverView(), &t.root);
    t.host.dispatchKey(keyDown(keys::a, "a"));
    t.host.dispatchMouse(mouseEvent(MouseEvent::Type::up, {5, 65}));

    // The root itself going away empties the host.
    {
        std::vector<std::string> log;
        auto root = std::make_unique<Probe>("r", Rect(0, 0, 10, 10), log);
        TestViewHost host(root.get());
        host.makeFirstResponder(root.get());
        // With the root gone the host has no view to fall back on, so the key and the move that
        // follow must be accepted and do nothing.
        root.reset();
        EXPECT_EQ(host.rootView(), nullptr);
        EXPECT_EQ(host.firstResponder(), nullptr);
        host.dispatchKey(keyDown(keys::a, "a"));
        host.dispatchMouse(mouseEvent(MouseEvent::Type::moved, {1, 1}));
    }
}

TEST(ViewHost, ADestroyedHostLeavesItsViewsUsable) {
    std::vector<std::string> log;
    Probe root("root", Rect(0, 0, 10, 10), log);
    Probe child("child", Rect(0, 0, 5, 5), log);
    root.addSubview(&child);
    {
        TestViewHost host(&root);
        // The host ends with the focus still on child, so its end must clear both the window link
        // and the focus state. A redraw request afterwards has no host to report to.
        host.makeFirstResponder(&child);
    }
    EXPECT_EQ(child.window(), nullptr);
    EXPECT_FALSE(child.isFirstResponder());
    child.setNeedsDisplay();
}

TEST(ViewHost, MousePressCapturesDragsAndRelease) {
    Tree t;
    t.host.dispatchMouse(mouseEvent(MouseEvent::Type::moved, {15, 15}));
    t.host.dispatchMouse(mouseEvent(MouseEvent::Type::down, {15, 15}));
    t.host.dispatchMouse(mouseEvent(MouseEvent::Type::dragged, {60, 30}));  // over b now
    t.host.dispatchMouse(mouseEvent(MouseEvent::Type::dragged, {300, -20}));  // outside the window
    t.host.dispatchMouse(mouseEvent(MouseEvent::Type::up, {61, 31}));
    t.host.dispatchMouse(mouseEvent(MouseEvent::Type::moved, {62, 32}));
    // The hover follows the real pointer while the drags stay with the pressed view, and crossings
    // are reported before the event that caused them. At (300, -20) the root is left too, yet a1
    // still gets the drag, at 285,-35. After the release, b receives its first ordinary move, at
    // 62 - 40 and 32 - 10.
    EXPECT_EQ(t.log, (std::vector<std::string>{
                         "root.entered", "a.entered", "a1.entered", "a1.moved 0,0", "a1.down 0,0",
                         "a1.exited", "a.exited", "b.entered", "a1.dragged 45,15", "b.exited", "root.exited",
                         "a1.dragged 285,-35", "root.entered", "b.entered", "a1.up 46,16", "b.moved 22,22"}));
}

TEST(ViewHost, UnhandledMouseAndScrollEventsGoToTheSuperview) {
    Tree t;
    t.a1.logsMoves = false;
    // A view that keeps the default handlers passes everything on.
    View plain(Rect(0, 0, 5, 5));
    t.a.addSubview(&plain);
    t.host.dispatchMouse(mouseEvent(MouseEvent::Type::down, {12, 12}));
    t.host.dispatchMouse(mouseEvent(MouseEvent::Type::up, {12, 12}));
    t.host.dispatchMouse(mouseEvent(MouseEvent::Type::moved, {16, 16}));  // a1 passes the move on
    ScrollEvent scroll;
    scroll.locationInWindow = {12, 12};
    scroll.deltaY = 3;
    t.host.dispatchScroll(scroll);
    std::vector<std::string> clicks;
    for (const auto& line : t.log)
        if (line.find("entered") == std::string::npos && line.find("exited") == std::string::npos)
            clicks.push_back(line);
    // The positions are those of the view that finally takes the event: window (12, 12) is 2,2 in
    // a, and (16, 16) is 6,6. The scroll amount has six decimals because std::to_string prints a
    // double that way.
    EXPECT_EQ(clicks, (std::vector<std::string>{"a.down 2,2", "a.up 2,2", "a.moved 6,6", "a.scroll 3.000000"}));
}

// Only the primary button presses a view; another button's press goes up from the view under the pointer to the
// one that offers something for it, and never takes or ends the primary button's capture.
TEST(ViewHost, OnlyThePrimaryButtonPressesAViewOthersGoUpToTheViewThatTakesThem) {
    Tree t;
    // Probe a1 and its parent a decline these buttons and hand them up, so the root is the first
    // view in the chain to log them.
    t.root.takesOtherButtons = true;
    auto press = [&](MouseEvent::Type type, Point at, int button) {
        MouseEvent event = mouseEvent(type, at);
        event.button = button;
        t.host.dispatchMouse(event);
    };
    auto clicks = [&] {
        std::vector<std::string> found;
        for (const auto& line : t.log)
            if (line.find("entered") == std::string::npos && line.find("exited") == std::string::npos)
                found.push_back(line);
        // Emptying the log here means that each call returns just what happened since the one
        // before.
        t.log.clear();
        return found;
    };
    for (int button : {1, 2}) {
        press(MouseEvent::Type::down, {15, 15}, button);
        EXPECT_EQ(t.host.mouseView(), nullptr) << "button " << button << " captures nothing";
        // The release of a secondary or middle button leaves no entry, since no press of that
        // button captured a view that could receive it.
        press(MouseEvent::Type::up, {15, 15}, button);
    }
    EXPECT_EQ(clicks(), (std::vector<std::string>{"root.secondary 15,15", "root.middle 15,15"}));

    press(MouseEvent::Type::down, {15, 15}, 0);
    // This press lands on b, since x = 60 is already past a's edge, and goes up to the root while
    // a1 stays captured. Letting go of the secondary button must not end the primary press, so the
    // next drag still reaches a1, at 61 - 15 = 46 and 31 - 15 = 16.
    press(MouseEvent::Type::down, {60, 30}, 1);
    press(MouseEvent::Type::up, {60, 30}, 1);
    EXPECT_EQ(t.host.mouseView(), &t.a1) << "the primary press keeps its capture";
    press(MouseEvent::Type::dragged, {61, 31}, 0);
    press(MouseEvent::Type::up, {61, 31}, 0);
    EXPECT_EQ(clicks(), (std::vector<std::string>{"a1.down 0,0", "root.secondary 60,30", "a1.dragged 46,16",
                                                  "a1.up 46,16"}));
}

TEST(ViewHost, HoverEntersOutermostFirstAndExitsDeepestFirst) {
    Tree t;
    t.host.dispatchMouse(mouseEvent(MouseEvent::Type::entered, {15, 15}));
    EXPECT_EQ(t.host.hoverView(), &t.a1);
    EXPECT_TRUE(t.a.isHovered());
    t.host.dispatchMouse(mouseEvent(MouseEvent::Type::moved, {20, 20}));  // same views: nothing new
    t.host.dispatchMouse(mouseEvent(MouseEvent::Type::moved, {105, 35}));
    t.host.dispatchMouse(mouseEvent(MouseEvent::Type::exited, {105, 35}));
    std::vector<std::string> hover;
    for (const auto& line : t.log)
        if (line.find("moved") == std::string::npos) hover.push_back(line);
    // Views common to the old and new position get no crossing: on the way from a1 to f1 the root
    // is neither left nor entered. Exits run from the inside out and entries from the outside in.
    // The final exited event empties the whole chain, the root included.
    EXPECT_EQ(hover, (std::vector<std::string>{"root.entered", "a.entered", "a1.entered", "a1.exited", "a.exited",
                                               "flipped.entered", "f1.entered", "f1.exited", "flipped.exited",
                                               "root.exited"}));
    EXPECT_EQ(t.host.hoverView(), nullptr);
    EXPECT_FALSE(t.root.isHovered());
}

TEST(ViewHost, HoverHandlersMayRemoveViews) {
    Tree t;
    t.host.dispatchMouse(mouseEvent(MouseEvent::Type::moved, {15, 15}));
    // Leaving a1 removes its parent: a must not be sent an exit after it left the window.
    t.a1.onExited = [&] { t.a.removeFromSuperview(); };
    t.host.dispatchMouse(mouseEvent(MouseEvent::Type::moved, {60, 30}));
    // A further move over the same view must not enter b again, which the count of one below
    // confirms.
    t.host.dispatchMouse(mouseEvent(MouseEvent::Type::moved, {61, 30}));
    EXPECT_EQ(t.host.hoverView(), &t.b);
    EXPECT_EQ(std::count(t.log.begin(), t.log.end(), "a.exited"), 0);
    EXPECT_EQ(std::count(t.log.begin(), t.log.end(), "b.entered"), 1);

    // Entering b removes b itself: the walk stops, nothing dangles.
    t.host.dispatchMouse(mouseEvent(MouseEvent::Type::moved, {150, 90}));
    t.b.onEntered = [&] { t.b.removeFromSuperview(); };
    t.host.dispatchMouse(mouseEvent(MouseEvent::Type::moved, {60, 30}));
    // The view being entered has left the window during its own handler, so the hover settles on
    // its former parent instead of a view that is no longer there.
    EXPECT_EQ(t.host.hoverView(), &t.root);
}

// A view whose handlers run a test's code; used to destroy views in the middle of a dispatch.
class Hooked : public View {
public:
    using View::View;
    bool acceptsFirstResponder() const override { return true; }
    bool keyDown(const KeyEvent&) override { return run(onKey); }
    // The result of run is false, so the alternative makes this view agree to resign whatever the
    // hook did.
    bool resignFirstResponder() override { return run(onResign) || true; }
    void mouseDown(const MouseEvent&) override { run(onDown); }
    void mouseExited(const MouseEvent&) override { run(onExited); }
    bool run(std::function<void()> hook) {  // a copy: the hook may destroy this view and its own closure
        // Counted before the hook, because the view may no longer exist after it. From there on
        // the function touches no member and returns a constant.
        ++calls;
        if (hook) hook();
        return false;
    }
    std::function<void()> onKey, onResign, onDown, onExited;
    int calls = 0;
};

TEST(ViewHost, HandlersMayDestroyTheViewsOfTheDispatch) {
    View root(Rect(0, 0, 100, 100));
    TestViewHost host(&root);
    auto parent = std::make_unique<Hooked>(Rect(0, 0, 50, 50));
    auto child = std::make_unique<Hooked>(Rect(0, 0, 20, 20));
    root.addSubview(parent.get());
    parent->addSubview(child.get());

    // A key handler that destroys its superview and declines the key: the walk stops at once.
    ASSERT_TRUE(host.makeFirstResponder(child.get()));
    // Destroying the parent does not destroy the child, which is merely detached. The dispatch
    // must notice that the chain changed and not go on to the superview pointer it had before.
    child->onKey = [&] { parent.reset(); };
    EXPECT_FALSE(host.dispatchKey(keyDown(keys::a, "a")));
    EXPECT_EQ(host.firstResponder(), nullptr);
    EXPECT_EQ(child->superview(), nullptr);

    // A press whose handler destroys the pressed view: its drags and release find no capture.
    root.addSubview(child.get());
    // The view dies inside its own press handler, so the host must not be left with a capture or
    // hover that points to it. The hover passes to the root, and the drag and release below have
    // nothing to reach.
    child->onDown = [&] { child.reset(); };
    host.dispatchMouse(mouseEvent(MouseEvent::Type::down, {5, 5}));
    EXPECT_EQ(host.mouseView(), nullptr);
    EXPECT_EQ(host.hoverView(), &root);
    host.dispatchMouse(mouseEvent(MouseEvent::Type::dragged, {6, 6}));
    host.dispatchMouse(mouseEvent(MouseEvent::Type::up, {6, 6}));

    // Leaving the hovered view destroys it and its parent from inside the exit handler.
    parent = std::make_unique<Hooked>(Rect(0, 0, 50, 50));
    child = std::make_unique<Hooked>(Rect(0, 0, 20, 20));
    root.addSubview(parent.get());
    parent->addSubview(child.get());
    host.dispatchMouse(mouseEvent(MouseEvent::Type::moved, {5, 5}));
    ASSERT_EQ(host.hoverView(), child.get());
    // The pointer leaves both views, so the exit walk would go to parent after child. Both are
    // gone by then, and the walk has to stop without calling the second one.
    child->onExited = [&] {
        child.reset();
        parent.reset();
    };
    host.dispatchMouse(mouseEvent(MouseEvent::Type::moved, {90, 90}));
    EXPECT_EQ(host.hoverView(), &root);

    // The resigning responder destroys the view that was to take its place: the change is refused.
    auto first = std::make_unique<Hooked>(Rect(60, 60, 10, 10));
    auto next = std::make_unique<Hooked>(Rect(80, 80, 10, 10));
    root.addSubview(first.get());
    root.addSubview(next.get());
    ASSERT_TRUE(host.makeFirstResponder(first.get()));
    first->onResign = [&] { next.reset(); };
    // Kept because next.get() is null once the hook has run. The address is handed over while the
    // view still lives, and afterwards it is merely compared, not followed.
    Hooked* doomed = next.get();
    EXPECT_FALSE(host.makeFirstResponder(doomed));
    EXPECT_NE(host.firstResponder(), doomed);
}

TEST(ViewHost, ToolTipsComeFromTheDeepestViewThatHasOne) {
    View root(Rect(0, 0, 200, 100));
    View panel(Rect(100, 0, 100, 100));
    View box(Rect(10, 10, 80, 40));
    View label(Rect(0, 0, 40, 20));
    View untipped(Rect(40, 20, 40, 20));
    root.addSubview(&panel);
    panel.addSubview(&box);
    box.addSubview(&label);
    box.addSubview(&untipped);
    TestViewHost host(&root);
    panel.setToolTip("the panel");
    label.setToolTip("the label");

    struct Case {
        const char* what;
        // Points and areas are both in window coordinates: label starts at 100 + 10 in x and 10 in
        // y. The point (145, 35) is above label and hits box, which has no tip, so the search goes
        // up to panel and reports the panel's area along with its text.
        Point at;
        std::optional<std::string> text;
        Rect area;
    } cases[] = {
        {"over the label", {115, 15}, "the label", Rect(110, 10, 40, 20)},
        {"a view without a tip shows its superview's", {145, 35}, "the panel", Rect(100, 0, 100, 100)},
        {"outside every tip", {50, 50}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const auto tip = host.toolTipAt(c.at);
        ASSERT_EQ(tip.has_value(), c.text.has_value()) << c.what;
        // Nothing more can be compared when neither side has a tip. A mismatch has already stopped
        // the test one line earlier.
        if (!tip) continue;
        EXPECT_EQ(tip->text, *c.text) << c.what;
        EXPECT_EQ(tip->area, c.area) << c.what;
    }
    // With label hidden the same point hits box instead, and the search climbs from there to
    // panel.
    label.setHidden(true);
    EXPECT_EQ(host.toolTipAt({115, 15})->text, "the panel") << "a hidden view shows no tip";
    panel.setToolTip("");
    EXPECT_FALSE(host.toolTipAt({115, 15}));
}

TEST(ViewHost, EditActionsTravelTheResponderChain) {
    Tree t;
    // Edit actions differ from keys here: without a responder the root is not tried, which is why
    // the log below has no entry from it.
    EXPECT_FALSE(t.host.performEditAction(EditAction::copy)) << "no responder";
    ASSERT_TRUE(t.host.makeFirstResponder(&t.a1));
    t.a.handlesKeys = true;
    EXPECT_TRUE(t.host.performEditAction(EditAction::paste));
    // The action is offered to a1, declined, and taken by a, so it stops before the root. The 2 is
    // the enum value of paste.
    EXPECT_EQ(t.log, (std::vector<std::string>{"a1.become", "a1.edit 2", "a.edit 2"}));
}

TEST(ViewHost, KeyStatusChangesNotifyOnce) {
    std::vector<std::string> log;
    Probe root("root", Rect(0, 0, 10, 10), log);
    // The host starts without key status, so the first change to true is a real one. Setting true
    // again repeats the current state and must stay silent, which leaves two entries for three
    // calls.
    TestViewHost host(&root, false);
    std::vector<bool> changes;
    host.onKeyStatusChange = [&](bool key) { changes.push_back(key); };
    host.setKeyStatus(true);
    host.setKeyStatus(true);
    host.setKeyStatus(false);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    EXPECT_FALSE(host.isKeyWindow());
}

TEST(ViewDisplay, NeedsDisplayReportsWindowRectangles) {
    Tree t;
    // Emptied first, so that the two rectangles counted below come from the two requests alone.
    t.host.dirty.clear();
    t.f1.setNeedsDisplay();
    t.hidden.setNeedsDisplayInRect(Rect(0, 0, 1, 1));
    ASSERT_EQ(t.host.dirty.size(), 2u);
    // The child fills local y 0 to 10 of a flipped view 40 high, so its window rectangle starts at
    // y 30. The second entry shows that a hidden view still reports its area.
    EXPECT_EQ(t.host.dirty[0], Rect(100, 30, 10, 10));
    EXPECT_EQ(t.host.dirty[1], Rect(150, 50, 1, 1));
    t.host.dirty.clear();
    // Moving a view has to repaint both places: the one it leaves, where the views behind must
    // show again, and the one it now covers.
    t.a.setFrame(Rect(20, 10, 50, 50));
    EXPECT_EQ(t.host.dirty.front(), Rect(10, 10, 50, 50)) << "the old area first";
    EXPECT_TRUE(std::find(t.host.dirty.begin(), t.host.dirty.end(), Rect(20, 10, 50, 50)) != t.host.dirty.end());
}

TEST(ViewDisplay, LayoutRunsBeforeDrawingAndOnlyWhenNeeded) {
    Tree t;
    gfx::ImageSurface surface(Size{200, 100});
    {
        gfx::Context context = surface.context();
        t.host.displayRoot(context, Rect(0, 0, 200, 100));
    }
    // The first display lays out each view once. Clearing the log afterwards leaves just what the
    // second display finds necessary.
    EXPECT_EQ(std::count(t.log.begin(), t.log.end(), "a.layout"), 1);
    t.log.clear();
    t.a.setFrameOrigin({11, 10});  // a move alone needs no layout
    t.b.setFrameSize({51, 50});
    {
        gfx::Context context = surface.context();
        t.host.displayRoot(context, Rect(0, 0, 200, 100));
    }
    // The second display lays out b alone, because its size changed from 50 to 51. Neither a,
    // which moved, nor any untouched view is laid out again.
    EXPECT_EQ(t.log, (std::vector<std::string>{"b.layout"}));
}

TEST(ViewDisplay, DrawsSubviewsInOrderWithFlipHiddenAndAlpha) {
    // Run at one and two pixels per point. The views and the sampled positions are given in
    // points, so the same expectations hold for both.
    for (double scale : {1.0, 2.0}) {
        Swatch root(Rect(0, 0, 100, 60), gfx::Color::rgb(1, 0, 0), gfx::Color::rgb(1, 0, 0));
        Swatch up(Rect(10, 10, 30, 30), gfx::Color::rgb(0, 1, 0), gfx::Color::rgb(0, 0, 1));
        Swatch flipped(Rect(50, 10, 30, 30), gfx::Color::rgb(0, 1, 0), gfx::Color::rgb(0, 0, 1), true);
        Swatch over(Rect(30, 20, 30, 10), gfx::Color::white(), gfx::Color::white());
        Swatch hidden(Rect(0, 50, 10, 10), gfx::Color::black(), gfx::Color::black());
        Swatch faded(Rect(85, 45, 10, 10), gfx::Color::rgb(0, 0, 1), gfx::Color::rgb(0, 0, 1));
        // A child hanging out of its parent is cut at the parent's edge.
        Swatch overhang(Rect(25, -5, 10, 10), gfx::Color::black(), gfx::Color::black());
        root.addSubview(&up);
        root.addSubview(&flipped);
        root.addSubview(&over);
        root.addSubview(&hidden);
        root.addSubview(&faded);
        up.addSubview(&overhang);
        hidden.setHidden(true);
        faded.setAlpha(0.5);
        TestViewHost host(&root);
        gfx::ImageSurface surface(Size{100, 60}, scale);
        {
            gfx::Context context = surface.context();
            host.displayRoot(context, root.bounds());
        }
        auto at = [&](double x, double y) { return surface.pixelAt(Point{x, y}); };
        const gfx::Pixel red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255},
            white{255, 255, 255, 255}, black{0, 0, 0, 255};
        EXPECT_EQ(at(5, 5), red) << scale;
        EXPECT_EQ(at(11, 11), blue) << "y-up view: origin mark at its bottom-left";
        EXPECT_EQ(at(51, 39), blue) << "flipped view: origin mark at its top-left";
        EXPECT_EQ(at(51, 11), green);
        EXPECT_EQ(at(35, 25), white) << "a later sibling draws on top";
        EXPECT_EQ(at(5, 55), red) << "hidden views draw nothing";
        EXPECT_EQ(at(36, 12), black) << "overhanging child inside its parent";
        EXPECT_EQ(at(36, 8), red) << "overhanging child cut at its parent's edge";
        // Blue at half opacity over the opaque red root gives about half of each. The tolerance of
        // 2 allows for rounding in the blend.
        gfx::Pixel half = at(90, 50);
        EXPECT_NEAR(half.red, 128, 2);
        EXPECT_NEAR(half.blue, 127, 2);
    }
}

TEST(ViewDisplay, DirtyRectangleSkipsViewsOutsideIt) {
    Swatch root(Rect(0, 0, 100, 60), gfx::Color::rgb(1, 0, 0), gfx::Color::rgb(1, 0, 0));
    Swatch left(Rect(0, 0, 50, 60), gfx::Color::rgb(0, 1, 0), gfx::Color::rgb(0, 1, 0));
    root.addSubview(&left);
    TestViewHost host(&root);
    gfx::ImageSurface surface(Size{100, 60});
    {
        gfx::Context context = surface.context();
        // Swatch fills its whole bounds and ignores the rectangle it is given, so without a clip
        // the root's red could also reach the left half. The clip has to match the area passed to
        // displayRoot.
        context.clipToRect(Rect(60, 0, 40, 60));
        host.displayRoot(context, Rect(60, 0, 40, 60));
    }
    EXPECT_EQ(surface.pixelAt({10, 10}).alpha, 0) << "outside the dirty area nothing is painted";
    EXPECT_EQ(surface.pixelAt({70, 10}), (gfx::Pixel{255, 0, 0, 255}));
}

}  // namespace

// What counts as a change of what a subtree shows, for a picture kept of it: in a window or out of one.
TEST(ViewDisplay, ContentRevisionCountsEveryChangeInTheSubtreeOnly) {
    struct Case {
        const char* name;
        // The spare view starts outside the tree, so it can serve both as the view that arrives
        // and as the one whose redraw must not count.
        std::function<void(View& child, View& grandchild, View& spare)> change;
        bool counts;
    } cases[] = {
        {"a grandchild to redraw", [](View&, View& g, View&) { g.setNeedsDisplay(); }, true},
        {"a grandchild moved", [](View&, View& g, View&) { g.setFrameOrigin(Point{3, 4}); }, true},
        {"a grandchild hidden", [](View&, View& g, View&) { g.setHidden(true); }, true},
        {"a grandchild faded", [](View&, View& g, View&) { g.setAlpha(0.5); }, true},
        {"a view arriving", [](View& c, View&, View& s) { c.addSubview(&s); }, true},
        {"a grandchild leaving", [](View&, View& g, View&) { g.removeFromSuperview(); }, true},
        {"a view outside the subtree to redraw", [](View&, View&, View& s) { s.setNeedsDisplay(); }, false},
        {"a grandchild moved where it already is", [](View&, View& g, View&) { g.setFrame(g.frame()); }, false},
    };
    // Both loops build the views anew, so no case sees the effect of another. Running without a
    // host as well shows that the count does not depend on a window to report to.
    for (const auto& c : cases) {
        for (const bool inWindow : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (inWindow ? " in a window" : ""));
            View root(Rect(0, 0, 100, 100)), child(Rect(10, 10, 50, 50)), grandchild(Rect(0, 0, 10, 10));
            View spare(Rect(0, 0, 5, 5));
            root.addSubview(&child);
            child.addSubview(&grandchild);
            std::unique_ptr<TestViewHost> host;
            if (inWindow) host = std::make_unique<TestViewHost>(&root);
            // The revision is read on the child and on the root, because a change must reach the
            // ancestors above it, not just the nearest one. Comparing for inequality leaves open
            // how far one change moves the number.
            const std::uint64_t before = child.contentRevision(), rootBefore = root.contentRevision();
            c.change(child, grandchild, spare);
            EXPECT_EQ(child.contentRevision() != before, c.counts);
            EXPECT_EQ(root.contentRevision() != rootBefore, c.counts);
        }
    }
    // A subview destroyed leaves too.
    View parent(Rect(0, 0, 20, 20));
    auto doomed = std::make_unique<View>(Rect(0, 0, 5, 5));
    parent.addSubview(doomed.get());
    const std::uint64_t before = parent.contentRevision();
    // Here the view unlinks itself from its destructor instead of through removeFromSuperview, and
    // the parent's picture changes just the same.
    doomed.reset();
    EXPECT_NE(parent.contentRevision(), before);
}
