// The GTK window host on a real X display: painting a view tree, the shape without a compositor, keys and
// clicks typed through XTest reaching the right views with the program's key codes, text input, frame ticks.
#include "platform/gfx/Context.h"
#include "platform/host/Application.h"
#include "platform/host/HostWindow.h"
#include "platform/view/TextField.h"
#include "support/TestApplication.h"
#include "support/ChildProcess.h"
#include "support/Fonts.h"
#include "support/XTest.h"

#include <gtest/gtest.h>
// After gtest: Xlib's None and Bool macros would break its headers.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace lumetto;
using namespace std::chrono_literals;
using lumetto::testing::pumpFor;
using lumetto::testing::pumpUntil;
using lumetto::testing::XTestInput;

namespace {

using lumetto::testing::application;

// Fills its bounds and marks its top-left corner; counts its paints.
class Painted : public View {
public:
    Painted(Rect frame, gfx::Color fill) : View(frame), fill(fill) {}
    // The area to repaint is ignored and the whole bounds are filled, so a test that finds old
    // pixels left has proved the window's clipping, not this view's restraint. With y up, a height
    // of 80 puts the mark at y 70 to 80, the top edge.
    void draw(gfx::Context& context, const Rect&) override {
        ++paints;
        context.fillRect(bounds(), fill);
        context.fillRect(Rect(0, bounds().height() - 10, 10, 10), gfx::Color::rgb(0, 0, 1));
    }
    gfx::Color fill;
    int paints = 0;
};

// Takes the keyboard and records keys and clicks.
class Recorder : public View {
public:
    using View::View;
    // The tests assert that makeFirstResponder succeeds with this view, and keys arrive here only
    // while it holds that role.
    bool acceptsFirstResponder() const override { return true; }
    bool keyDown(const KeyEvent& e) override {
        keys.push_back(e);
        return true;
    }
    bool keyUp(const KeyEvent& e) override {
        keys.push_back(e);
        return true;
    }
    bool flagsChanged(const KeyEvent& e) override {
        keys.push_back(e);
        return true;
    }
    void mouseDown(const MouseEvent& e) override { mice.push_back(e); }
    void mouseUp(const MouseEvent& e) override { mice.push_back(e); }
    void mouseEntered(const MouseEvent& e) override { mice.push_back(e); }
    void mouseExited(const MouseEvent& e) override { mice.push_back(e); }
    // Moves are dropped so that mice holds only enters, exits, presses and releases; the tests
    // look at its first and last entries and would otherwise find moves there.
    void mouseMoved(const MouseEvent&) override {}
    std::vector<KeyEvent> keys;
    std::vector<MouseEvent> mice;
};

// Returns a new pixbuf that the caller must release with g_object_unref, or null when GDK does not
// know the window. The size is asked in points, but the picture comes in device pixels: 120 points
// give 240 pixels at scale 2.
GdkPixbuf* snapshot(const HostWindow& window) {
    GdkWindow* gdkWindow = gdk_x11_window_lookup_for_display(gdk_display_get_default(), window.xid());
    if (!gdkWindow) return nullptr;
    Size size = window.contentSize();
    return gdk_pixbuf_get_from_window(gdkWindow, 0, 0, static_cast<int>(size.width), static_cast<int>(size.height));
}

struct Rgb {
    int r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Lets gtest print the colours when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << c.r << "," << c.g << "," << c.b; }

// The pixel at (x, y) counted from the top-left, as the window shows it.
Rgb pixel(GdkPixbuf* pixbuf, int x, int y) {
    // Rows may be padded and pixels may carry an alpha byte, so both steps come from the pixbuf.
    // Nothing checks x and y; the caller keeps them inside the picture.
    const guchar* row = gdk_pixbuf_read_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* p = row + x * gdk_pixbuf_get_n_channels(pixbuf);
    return Rgb{p[0], p[1], p[2]};
}

class HostWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        lumetto::testing::pinFonts();
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to use a
        // display that is not there.
        if (!gdk_display_get_default()) GTEST_FAIL() << "no display";
    }

    // Shows the window at a place and waits until it is on screen and painted.
    void showAndPaint(HostWindow& window, Painted& root, Rect frame) {
        window.setRootView(&root);
        window.setFrame(frame);
        window.show();
        // An id alone only says that the native window exists; the paint count shows that the view
        // tree has been drawn too. The pause after it leaves time for that drawing to reach the
        // screen.
        ASSERT_TRUE(pumpUntil([&] { return window.xid() != 0 && root.paints > 0; }));
        pumpFor(50ms);
    }

    // Without a window manager the focus goes where it is asked, once the window is viewable.
    bool focus(HostWindow& window) {
        // The request is repeated in each round until it succeeds, since one made before the
        // window is viewable is lost.
        return pumpUntil([&] {
            if (!window.isKeyWindow()) window.present();
            pumpFor(20ms);
            return window.isKeyWindow();
        });
    }
};

TEST_F(HostWindowTest, PaintsTheRootViewWithYUpAndRepaintsWhatIsMarked) {
    HostWindow window(Size{120, 80});
    Painted root(Rect(), gfx::Color::rgb(1, 0, 0));
    Painted child(Rect(60, 0, 60, 40), gfx::Color::rgb(0, 1, 0));  // the bottom-right quarter
    root.addSubview(&child);
    showAndPaint(window, root, Rect(40, 50, 120, 80));
    EXPECT_EQ(root.frame(), Rect(0, 0, 120, 80)) << "the root fills the window";
    EXPECT_FALSE(window.hasCompositor());

    GdkPixbuf* shot = snapshot(window);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(pixel(shot, 2, 2), (Rgb{0, 0, 255})) << "the root's top-left mark at the window's top-left";
    EXPECT_EQ(pixel(shot, 30, 20), (Rgb{255, 0, 0}));
    // Row 70 from the top is 80 - 70 = 10 up from the bottom, within the child's 0 to 40; with y
    // down the child would cover rows 0 to 40 and this pixel would be red.
    EXPECT_EQ(pixel(shot, 100, 70), (Rgb{0, 255, 0})) << "y up: the child's origin is the window's bottom";
    // The child's mark lies at y 30 to 40, which is rows 40 to 50 of the window, and at x 60 to
    // 70.
    EXPECT_EQ(pixel(shot, 62, 42), (Rgb{0, 0, 255})) << "the child's own top-left mark";
    g_object_unref(shot);

    child.fill = gfx::Color::white();
    // The count is taken before marking, so the wait below ends only on a paint that came after
    // it.
    int before = child.paints;
    child.setNeedsDisplay();
    ASSERT_TRUE(pumpUntil([&] { return child.paints > before; }));
    pumpFor(30ms);
    shot = snapshot(window);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(pixel(shot, 100, 70), (Rgb{255, 255, 255}));
    g_object_unref(shot);
}

TEST_F(HostWindowTest, OnlyTheMarkedAreasReachTheWindow) {
    HostWindow window(Size{120, 80});
    Painted root(Rect(), gfx::Color::rgb(1, 0, 0));
    // It has the root's first colour, so it is its paint count that matters: drawing the box
    // around both areas, x 10 to 100 and y 10 to 60, would have to paint this view too.
    Painted between(Rect(40, 30, 30, 10), gfx::Color::rgb(1, 0, 0));  // inside the two areas' box
    root.addSubview(&between);
    showAndPaint(window, root, Rect(40, 50, 120, 80));
    const int betweenPaints = between.paints;
    // Two areas far apart: the paint between them (inside their box) never shows.
    // One by one, then as one region.
    for (const Rgb& colour : {Rgb{0, 255, 0}, Rgb{255, 255, 255}}) {
        // The fill changes for the whole root, but only the marked areas may take the new colour;
        // red anywhere else shows that nothing outside them was copied to the window.
        root.fill = gfx::Color::fromRgb255(colour.r, colour.g, colour.b);
        const int before = root.paints;
        // Green, with no red part, is the round that marks the areas one by one; white is the
        // round that marks them in a single call.
        if (colour.r == 0) {
            root.setNeedsDisplayInRect(Rect(10, 10, 10, 10));
            root.setNeedsDisplayInRect(Rect(90, 50, 10, 10));
        } else {
            root.setNeedsDisplayInRects({Rect(10, 10, 10, 10), Rect(90, 50, 10, 10)});
        }
        ASSERT_TRUE(pumpUntil([&] { return root.paints > before; }));
        pumpFor(30ms);
        GdkPixbuf* shot = snapshot(window);
        ASSERT_NE(shot, nullptr);
        // Row 65 is y 80 - 65 = 15, inside the first area's 10 to 20; row 25 is y 55, inside the
        // second's 50 to 60.
        EXPECT_EQ(pixel(shot, 15, 65), colour) << "the first area (y up from the bottom)";
        EXPECT_EQ(pixel(shot, 95, 25), colour) << "the second";
        // Row 45 is y 35, which at x 55 falls inside the between view.
        EXPECT_EQ(pixel(shot, 55, 45), (Rgb{255, 0, 0})) << "between them, inside their box";
        EXPECT_EQ(pixel(shot, 15, 25), (Rgb{255, 0, 0}));
        g_object_unref(shot);
    }
    EXPECT_EQ(between.paints, betweenPaints) << "two areas far apart are drawn one by one, not their box";
}

// The window keeps its picture between paints: what was marked while it was hidden shows when it is shown
// again, and a repaint the toolkit asks for shows the whole picture.
TEST_F(HostWindowTest, HiddenOrRepaintedByTheToolkitTheWindowShowsItsWholePicture) {
    HostWindow window(Size{120, 80});
    Painted root(Rect(), gfx::Color::rgb(1, 0, 0));
    showAndPaint(window, root, Rect(40, 50, 120, 80));

    window.hide();
    pumpFor(50ms);
    root.fill = gfx::Color::rgb(0, 1, 0);
    // Only the left half is marked, so the right half still has to be brought up to date by the
    // toolkit's repaint further down.
    root.setNeedsDisplayInRect(Rect(0, 0, 60, 80));  // the left half
    pumpFor(50ms);
    int before = root.paints;
    window.show();
    ASSERT_TRUE(pumpUntil([&] { return root.paints > before; }));
    pumpFor(50ms);
    GdkPixbuf* shot = snapshot(window);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(pixel(shot, 30, 40), (Rgb{0, 255, 0})) << "marked while hidden";
    EXPECT_EQ(pixel(shot, 2, 2), (Rgb{0, 0, 255}));
    g_object_unref(shot);

    // A repaint the toolkit asks for itself, as at an expose.
    GdkWindow* native = gdk_x11_window_lookup_for_display(gdk_display_get_default(), window.xid());
    ASSERT_NE(native, nullptr);
    before = root.paints;
    // A null rectangle means the whole window. The request goes to GDK directly, without any view
    // being marked.
    gdk_window_invalidate_rect(native, nullptr, FALSE);
    ASSERT_TRUE(pumpUntil([&] { return root.paints > before; }));
    pumpFor(50ms);
    shot = snapshot(window);
    ASSERT_NE(shot, nullptr);
    // x 80 is in the right half, which was not marked when the fill turned green.
    EXPECT_EQ(pixel(shot, 80, 40), (Rgb{0, 255, 0})) << "repainted by the toolkit";
    EXPECT_EQ(pixel(shot, 2, 2), (Rgb{0, 0, 255}));
    g_object_unref(shot);
}

TEST_F(HostWindowTest, WithoutACompositorTheShapeFollowsTheSilhouette) {
    HostWindow window(Size{100, 60});
    Painted root(Rect(), gfx::Color::rgb(1, 0, 0));
    // The provider receives the size instead of capturing one, so the same function serves after
    // the resize below.
    window.setShapeProvider([](Size size) { return gfx::Path::roundedRect(Rect(Point{}, size), 20); });
    showAndPaint(window, root, Rect(300, 200, 100, 60));

    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    auto covers = [&](int kind, int x, int y) {
        int count = 0, ordering = 0;
        // The server reports the shape as a list of rectangles, and a point is covered when any of
        // them contains it. Right and bottom edges are exclusive, and the list belongs to the
        // caller, hence the XFree.
        XRectangle* rects = XShapeGetRectangles(display, static_cast<Window>(window.xid()), kind, &count, &ordering);
        bool inside = false;
        for (int i = 0; i < count; ++i)
            if (x >= rects[i].x && x < rects[i].x + rects[i].width && y >= rects[i].y &&
                y < rects[i].y + rects[i].height)
                inside = true;
        if (rects) XFree(rects);
        return inside;
    };
    // The bounding shape cuts what is seen and the input shape what the pointer can hit; if only
    // the first were set, clicks on the cut corners would still land on the window.
    for (int kind : {ShapeBounding, ShapeInput}) {
        // The corner's circle has its centre at (20, 20) and radius 20; (1, 1) is about 26.9 away
        // from it and so outside the silhouette.
        EXPECT_FALSE(covers(kind, 1, 1)) << "rounded corner cut, kind " << kind;
        EXPECT_FALSE(covers(kind, 98, 58)) << kind;
        EXPECT_TRUE(covers(kind, 50, 30)) << kind;
        EXPECT_TRUE(covers(kind, 50, 1)) << "straight edge kept, kind " << kind;
    }

    // A new size asks for the silhouette again.
    window.setFrame(Rect(300, 200, 160, 60));
    ASSERT_TRUE(pumpUntil([&] { return window.contentSize().width == 160; }));
    // x 130 lies beyond the old width of 100, so it is covered only if the shape was rebuilt; x
    // 158 is in the new rounded corner.
    EXPECT_TRUE(covers(ShapeBounding, 130, 30));
    EXPECT_FALSE(covers(ShapeBounding, 158, 1));
}

TEST_F(HostWindowTest, TypedKeysReachTheFirstResponderWithProgramKeyCodes) {
    XTestInput input;
    if (!input.isAvailable()) GTEST_FAIL() << "no XTest";
    HostWindow window(Size{80, 40});
    Painted root(Rect(), gfx::Color::rgb(0.2, 0.2, 0.2));
    Recorder recorder(Rect(0, 0, 40, 40));
    root.addSubview(&recorder);
    std::vector<bool> keyChanges;
    // Set before the window is shown, so the first gain of focus is recorded as well.
    window.onKeyStatusChange = [&](bool key) { keyChanges.push_back(key); };
    std::vector<keys::KeyCode> equivalents;
    window.onKeyEquivalent = [&](const KeyEvent& e) {
        // Returning false passes the key on to the first responder, and true keeps it from there.
        // Without this test the plain letters typed below would never reach the recorder.
        if (!e.has(keys::controlFlag)) return false;
        equivalents.push_back(e.keyCode);
        return true;
    };
    showAndPaint(window, root, Rect(10, 10, 80, 40));
    ASSERT_TRUE(window.makeFirstResponder(&recorder));
    ASSERT_TRUE(focus(window));
    // Exactly one change is expected, although focus may have asked for the window several times.
    EXPECT_EQ(keyChanges, std::vector<bool>{true});

    input.tap(keys::a);
    ASSERT_TRUE(pumpUntil([&] { return recorder.keys.size() >= 2; }));
    EXPECT_EQ(recorder.keys[0].type, KeyEvent::Type::keyDown);
    EXPECT_EQ(recorder.keys[0].keyCode, keys::a);
    EXPECT_EQ(recorder.keys[0].characters, "a");
    EXPECT_FALSE(recorder.keys[0].isRepeat);
    EXPECT_EQ(recorder.keys[1].type, KeyEvent::Type::keyUp);
    EXPECT_EQ(recorder.keys[1].keyCode, keys::a);

    // Shift: a flag change with the left device bit, the shifted letter, then the release.
    recorder.keys.clear();
    input.tap(keys::q, keys::shiftFlag);
    // The four events are Shift down, Q down, Q up and Shift up, which is why the checks below use
    // entries 0, 1 and 3.
    ASSERT_TRUE(pumpUntil([&] { return recorder.keys.size() >= 4; }));
    EXPECT_EQ(recorder.keys[0].type, KeyEvent::Type::flagsChanged);
    EXPECT_EQ(recorder.keys[0].keyCode, keys::shift);
    EXPECT_EQ(recorder.keys[0].modifiers & (keys::shiftFlag | 0x2), keys::shiftFlag | 0x2);
    EXPECT_EQ(recorder.keys[1].keyCode, keys::q);
    EXPECT_EQ(recorder.keys[1].characters, "Q");
    EXPECT_TRUE(recorder.keys[1].has(keys::shiftFlag));
    EXPECT_EQ(recorder.keys[3].type, KeyEvent::Type::flagsChanged);
    EXPECT_EQ(recorder.keys[3].modifiers & (keys::shiftFlag | 0x2), 0u) << "after the release no Shift is held";

    // Holding a key long enough brings the server's auto-repeat: every press after the first is a repeat.
    recorder.keys.clear();
    input.key(keys::left, true);
    bool repeated = pumpUntil([&] { return recorder.keys.size() >= 3; }, 3s);
    // Released before the assertion, since a return with the key still down would leave the server
    // repeating it into later tests.
    input.key(keys::left, false);
    ASSERT_TRUE(repeated) << "the display does not repeat held keys";
    ASSERT_TRUE(pumpUntil([&] { return recorder.keys.back().type == KeyEvent::Type::keyUp; }));
    EXPECT_EQ(recorder.keys[0].keyCode, keys::left);
    EXPECT_FALSE(recorder.keys[0].isRepeat);
    // Starts after the real press and stops before the last entry, which is the release;
    // everything between must be a repeated press.
    for (std::size_t i = 1; i + 1 < recorder.keys.size(); ++i) {
        EXPECT_EQ(recorder.keys[i].type, KeyEvent::Type::keyDown) << i;
        EXPECT_TRUE(recorder.keys[i].isRepeat) << i;
    }

    // The right-hand Alt keeps its position and sets its own device bit.
    recorder.keys.clear();
    input.tap(keys::rightOption);
    ASSERT_TRUE(pumpUntil([&] { return recorder.keys.size() >= 2; }));
    EXPECT_EQ(recorder.keys[0].keyCode, keys::rightOption);
    // The mask includes 0x20, the bit of the left-hand Alt, so the comparison also proves that
    // this one is not set.
    EXPECT_EQ(recorder.keys[0].modifiers & (keys::optionFlag | 0x40 | 0x20), keys::optionFlag | 0x40);
    EXPECT_EQ(recorder.keys[1].modifiers & (keys::optionFlag | 0x40), 0u);

    // Ctrl+Q goes to the key-equivalent hook and not to the responder.
    recorder.keys.clear();
    input.tap(keys::q, keys::controlFlag);
    // The three events are Ctrl down, Q up and Ctrl up. The press of Q is missing because the hook
    // returned true for it, while its release still comes here.
    ASSERT_TRUE(pumpUntil([&] { return recorder.keys.size() >= 3; }));
    EXPECT_EQ(equivalents, std::vector<keys::KeyCode>{keys::q});
    for (const auto& e : recorder.keys) EXPECT_NE(e.type, KeyEvent::Type::keyDown) << e.keyCode;

    // Another window taking the focus ends the key status.
    HostWindow other(Size{30, 30});
    Painted otherRoot(Rect(), gfx::Color::black());
    showAndPaint(other, otherRoot, Rect(200, 10, 30, 30));
    ASSERT_TRUE(focus(other));
    ASSERT_TRUE(pumpUntil([&] { return !window.isKeyWindow(); }));
    // One gain and one loss, with no repeated reports while the focus stayed where it was.
    EXPECT_EQ(keyChanges, (std::vector<bool>{true, false}));
}

TEST_F(HostWindowTest, EachLinuxModifierSetsItsProgramFlag) {
    XTestInput input;
    if (!input.isAvailable()) GTEST_FAIL() << "no XTest";
    HostWindow window(Size{80, 40});
    Painted root(Rect(), gfx::Color::black());
    Recorder recorder(Rect(0, 0, 80, 40));
    root.addSubview(&recorder);
    showAndPaint(window, root, Rect(10, 200, 80, 40));
    ASSERT_TRUE(window.makeFirstResponder(&recorder));
    ASSERT_TRUE(focus(window));

    struct Case {
        keys::ModifierFlags held;  // the left-hand key XTest holds: Shift, Ctrl, Alt, Super
        keys::ModifierFlags deviceBit;
    };
    const Case cases[] = {
        {keys::shiftFlag, 0x2}, {keys::controlFlag, 0x1}, {keys::optionFlag, 0x20}, {keys::commandFlag, 0x8}};
    for (const auto& c : cases) {
        recorder.keys.clear();
        input.tap(keys::k, c.held);
        ASSERT_TRUE(pumpUntil([&] {
            // The second flag change is the modifier's release, the last event of the tap, so
            // waiting for it means that the key's press is already recorded.
            return std::count_if(recorder.keys.begin(), recorder.keys.end(),
                                 [](const KeyEvent& e) { return e.type == KeyEvent::Type::flagsChanged; }) >= 2;
        })) << std::hex << c.held;
        auto down = std::find_if(recorder.keys.begin(), recorder.keys.end(),
                                 [](const KeyEvent& e) { return e.type == KeyEvent::Type::keyDown; });
        ASSERT_NE(down, recorder.keys.end()) << std::hex << c.held;
        EXPECT_EQ(down->keyCode, keys::k);
        // Equality, not a test for one bit: a modifier that also set another program flag would
        // fail here, and so would a lock key counted as one.
        EXPECT_EQ(down->modifiers & keys::deviceIndependentMask, c.held) << std::hex << down->modifiers;
        EXPECT_EQ(down->modifiers & 0xFFFF, c.deviceBit) << std::hex << down->modifiers;
        // The last event is the release, and it must carry no flag, or a modifier would seem stuck
        // to the views.
        EXPECT_EQ(recorder.keys.back().modifiers & keys::deviceIndependentMask, 0u) << "released";
    }
}

TEST_F(HostWindowTest, TextTypedIntoAFieldArrivesThroughTheInputMethod) {
    XTestInput input;
    if (!input.isAvailable()) GTEST_FAIL() << "no XTest";
    HostWindow window(Size{200, 40});
    Painted root(Rect(), gfx::Color::black());
    TextField field(Rect(0, 0, 200, 40));
    root.addSubview(&field);
    std::vector<std::string> submitted;
    field.onSubmit = [&](const std::string& text) { submitted.push_back(text); };
    showAndPaint(window, root, Rect(10, 100, 200, 40));
    ASSERT_TRUE(window.makeFirstResponder(&field));
    ASSERT_TRUE(focus(window));

    for (auto code : {keys::h, keys::i, keys::x}) input.tap(code);
    // Takes back the x, so the field holds hi; Shift with the 1 key then adds the exclamation
    // mark, and Return submits the text.
    input.tap(keys::deleteKey);
    input.tap(keys::one, keys::shiftFlag);
    input.tap(keys::returnKey);
    ASSERT_TRUE(pumpUntil([&] { return !submitted.empty(); }));
    EXPECT_EQ(field.text(), "hi!");
    EXPECT_EQ(submitted, std::vector<std::string>{"hi!"});

    // The clipboard round trip through the toolkit, by key.
    input.tap(keys::a, keys::controlFlag);
    input.tap(keys::c, keys::controlFlag);
    // Select-all is still in force after the copy. Moving to the end drops the selection, so the
    // paste adds a second hi! and does not replace the first.
    input.tap(keys::end);
    input.tap(keys::v, keys::controlFlag);
    ASSERT_TRUE(pumpUntil([&] { return field.text() == "hi!hi!"; }));
    EXPECT_EQ(window.clipboardText(), "hi!");
    // A two-byte UTF-8 letter shows that the clipboard carries bytes beyond ASCII unchanged.
    window.setClipboardText("caf\xC3\xA9");
    EXPECT_EQ(window.clipboardText(), "caf\xC3\xA9");
}

TEST_F(HostWindowTest, ClicksArriveAtTheViewUnderThePointerInYUpCoordinates) {
    XTestInput input;
    if (!input.isAvailable()) GTEST_FAIL() << "no XTest";
    HostWindow window(Size{100, 80});
    Painted root(Rect(), gfx::Color::black());
    Recorder target(Rect(50, 0, 50, 40));  // the bottom-right quarter
    root.addSubview(&target);
    showAndPaint(window, root, Rect(400, 300, 100, 80));

    input.movePointer(400 + 70, 300 + 60);  // 20 points above the window's bottom
    input.click();
    input.click();
    // A release is the last event of a click, so two of them mean that both presses have arrived
    // as well.
    ASSERT_TRUE(pumpUntil([&] {
        return std::count_if(target.mice.begin(), target.mice.end(),
                             [](const MouseEvent& e) { return e.type == MouseEvent::Type::up; }) >= 2;
    }));
    std::vector<MouseEvent> presses;
    for (const auto& e : target.mice)
        if (e.type == MouseEvent::Type::down) presses.push_back(e);
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0].locationInWindow, (Point{70, 20}));
    EXPECT_EQ(presses[0].button, 0);
    EXPECT_EQ(presses[0].clickCount, 1);
    EXPECT_EQ(presses[1].clickCount, 2) << "a quick second click is a double click";
    // The view learns that the pointer is over it before it gets the first press.
    EXPECT_EQ(target.mice.front().type, MouseEvent::Type::entered);

    // Ten points from the window's top-left corner is inside the window but outside the target, so
    // the exit comes from moving between views and not from leaving the window.
    input.movePointer(400 + 10, 300 + 10);
    ASSERT_TRUE(pumpUntil([&] { return target.mice.back().type == MouseEvent::Type::exited; }));
}

// The text of the toolkit's tooltip window while one is shown.
std::optional<std::string> shownToolTip() {
    std::optional<std::string> text;
    // The list is a new one but the windows in it are not the caller's, so only the list itself is
    // freed at the end.
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        GtkWidget* window = GTK_WIDGET(w->data);
        // Tooltips are popup windows, and one that exists but is not mapped is not on screen, so
        // it does not count as shown.
        if (gtk_window_get_window_type(GTK_WINDOW(window)) != GTK_WINDOW_POPUP || !gtk_widget_get_mapped(window))
            continue;
        // A std::function, because the search calls itself to go down through nested containers; a
        // lambda held in auto could not name itself here.
        std::function<void(GtkWidget*)> find = [&](GtkWidget* widget) {
            if (GTK_IS_LABEL(widget)) text = gtk_label_get_text(GTK_LABEL(widget));
            if (GTK_IS_CONTAINER(widget)) {
                GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
                for (GList* c = children; c; c = c->next) find(GTK_WIDGET(c->data));
                g_list_free(children);
            }
        };
        find(window);
    }
    g_list_free(windows);
    return text;
}

TEST_F(HostWindowTest, ThePointerRestingOverAViewShowsItsToolTip) {
    XTestInput input;
    if (!input.isAvailable()) GTEST_FAIL() << "no XTest";
    HostWindow window(Size{120, 60});
    Painted root(Rect(), gfx::Color::black());
    Painted plain(Rect(0, 0, 60, 30), gfx::Color::white(0.3));
    Painted tipped(Rect(60, 0, 60, 30), gfx::Color::white(0.5));
    tipped.setToolTip("Players who submitted a ranked score in the past 15 minutes.");
    root.addSubview(&plain);
    root.addSubview(&tipped);
    showAndPaint(window, root, Rect(300, 200, 120, 60));

    // Row 45 of 60 is 15 up from the bottom, inside the plain view's 0 to 30.
    input.movePointer(300 + 20, 200 + 45);
    // Longer than GTK's usual delay of half a second, so a tip that was going to appear would be
    // there by now.
    pumpFor(1200ms);
    EXPECT_FALSE(shownToolTip()) << "a view without a tip shows none";
    input.movePointer(300 + 90, 200 + 45);
    input.movePointer(300 + 91, 200 + 46);
    ASSERT_TRUE(pumpUntil([&] { return shownToolTip().has_value(); }, 5s)) << "no tooltip appeared";
    EXPECT_EQ(*shownToolTip(), tipped.toolTip());
    // This point is outside the window altogether, so the pointer leaves the view and the window
    // together.
    input.movePointer(10, 500);
    EXPECT_TRUE(pumpUntil([&] { return !shownToolTip(); }, 5s)) << "the tip goes with the pointer";
}

TEST_F(HostWindowTest, ThePointerOnTheTopRowReachesTheViewAlongTheTopEdge) {
    XTestInput input;
    if (!input.isAvailable()) GTEST_FAIL() << "no XTest";
    HostWindow window(Size{100, 40});
    Painted root(Rect(), gfx::Color::black());
    Recorder top(Rect(0, 30, 100, 10));  // the top 10 points
    root.addSubview(&top);
    showAndPaint(window, root, Rect(600, 0, 100, 40));  // against the screen's top edge, like the panel

    // Row 0 turned directly into y up gives 40, the height itself, which is just outside a view
    // that spans 30 to 40.
    input.movePointer(600 + 50, 0);
    input.click();
    ASSERT_TRUE(pumpUntil([&] {
        return std::any_of(top.mice.begin(), top.mice.end(),
                           [](const MouseEvent& e) { return e.type == MouseEvent::Type::up; });
    })) << "the click on the top row reached no view";
    auto down = std::find_if(top.mice.begin(), top.mice.end(),
                             [](const MouseEvent& e) { return e.type == MouseEvent::Type::down; });
    ASSERT_NE(down, top.mice.end());
    EXPECT_EQ(down->locationInWindow.x, 50);
    EXPECT_LT(down->locationInWindow.y, 40);
    // Together with the line above, this pins the position to just under the edge: inside the top
    // view, yet less than a hundredth of a point from the top.
    EXPECT_GT(down->locationInWindow.y, 39.99);
    EXPECT_TRUE(top.isHovered());
    // The pointer belongs to the display and outlasts this window, so it is moved away from the
    // place where the window stood.
    input.movePointer(10, 500);
}

TEST_F(HostWindowTest, APressCutOffByHidingTheWindowDoesNotCaptureTheNextOne) {
    XTestInput input;
    if (!input.isAvailable()) GTEST_FAIL() << "no XTest";
    HostWindow window(Size{100, 40});
    Painted root(Rect(), gfx::Color::black());
    Recorder left(Rect(0, 0, 50, 40)), right(Rect(50, 0, 50, 40));
    root.addSubview(&left);
    root.addSubview(&right);
    showAndPaint(window, root, Rect(300, 300, 100, 40));
    auto count = [](const Recorder& r, MouseEvent::Type type) {
        return std::count_if(r.mice.begin(), r.mice.end(), [type](const MouseEvent& e) { return e.type == type; });
    };

    input.movePointer(300 + 20, 320);
    // Only the press is sent; the button stays down while the window is hidden.
    input.button(1, true);
    ASSERT_TRUE(pumpUntil([&] { return count(left, MouseEvent::Type::down) == 1; }));
    window.hide();  // the panel closes while the button is held; its release goes to no window
    pumpFor(50ms);
    input.button(1, false);
    pumpFor(50ms);
    // The real release went to no window, so the host has to supply this one; without it the left
    // view would think itself still pressed.
    EXPECT_EQ(count(left, MouseEvent::Type::up), 1) << "the cut-off press ends with a release";
    // No view may keep the mouse after the hide, or the next click on the right half would be sent
    // to the left one.
    EXPECT_EQ(window.mouseView(), nullptr);

    window.show();
    ASSERT_TRUE(pumpUntil([&] { return window.isVisible(); }));
    pumpFor(50ms);
    input.movePointer(300 + 80, 320);
    input.click();
    ASSERT_TRUE(pumpUntil([&] { return count(right, MouseEvent::Type::up) == 1; }))
        << "the next click goes to the view under the pointer";
    EXPECT_EQ(count(right, MouseEvent::Type::down), 1);
    // Still one press: the second click left no trace on the view that held the first.
    EXPECT_EQ(count(left, MouseEvent::Type::down), 1);
}

TEST_F(HostWindowTest, DisplayLinkTicksAtMostSixtyTimesASecondAndPauses) {
    HostWindow window(Size{40, 40});
    Painted root(Rect(), gfx::Color::black());
    std::vector<double> ticks;
    window.displayLink().setCallback([&](double now) { ticks.push_back(now); });
    // Hidden: the timer stands in for the frame clock. Its 16 ms period must not add up to more than 60 frames
    // a second: 24 frame intervals span at least 24/60 s of frame time.
    ASSERT_TRUE(pumpUntil([&] { return ticks.size() >= 25; }));
    // Twenty-four frames at 60 a second take 0.4 s, less 3.5 ms of tolerance. Ticks passed
    // straight on from a 16 ms timer would span only 0.384 s and fail.
    EXPECT_GE(ticks[24] - ticks[0], 24.0 / 60 - 0.0035);
    showAndPaint(window, root, Rect(0, 500, 40, 40));
    std::size_t shown = ticks.size();
    ASSERT_TRUE(pumpUntil([&] { return ticks.size() >= shown + 5; }));
    // Each gap must be at least about 13.2 ms, including the one where the window appears and the
    // frame clock takes over from the timer.
    for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i] - ticks[i - 1], 1.0 / 60 - 0.0035) << i;

    window.displayLink().setPaused(true);
    EXPECT_TRUE(window.displayLink().isPaused());
    std::size_t paused = ticks.size();
    // About six ticks would fit into this pause if the link were still running.
    pumpFor(100ms);
    EXPECT_EQ(ticks.size(), paused);
    window.displayLink().setPaused(false);
    ASSERT_TRUE(pumpUntil([&] { return ticks.size() > paused; }));
}

// Run by the next test in a process of its own, where the toolkit starts at scale 2.
TEST_F(HostWindowTest, DISABLED_PaintsInDevicePixelsAtScaleTwo) {
    HostWindow window(Size{120, 80});
    Painted root(Rect(), gfx::Color::rgb(1, 0, 0));
    showAndPaint(window, root, Rect(40, 50, 120, 80));
    ASSERT_EQ(window.scaleFactor(), 2);
    EXPECT_EQ(window.contentSize(), (Size{120, 80})) << "sizes stay in points";
    GdkPixbuf* shot = snapshot(window);
    ASSERT_NE(shot, nullptr);
    // The width of 120 points doubled; were the picture still 120 pixels wide, the pixel positions
    // below would lie outside it.
    ASSERT_EQ(gdk_pixbuf_get_width(shot), 240);
    // The 10-point mark covers 20 device pixels from the top-left.
    EXPECT_EQ(pixel(shot, 19, 19), (Rgb{0, 0, 255}));
    EXPECT_EQ(pixel(shot, 20, 20), (Rgb{255, 0, 0}));
    // The very last pixel of the 240 × 160 picture, so the paint reaches the far corner and does
    // not stop at the size in points.
    EXPECT_EQ(pixel(shot, 239, 159), (Rgb{255, 0, 0}));
    g_object_unref(shot);
}

TEST_F(HostWindowTest, UsesTheDisplayScaleAsTheDrawingScale) {
    // The test program starts itself again, because GDK reads GDK_SCALE when it starts and this
    // process is already running at its own scale.
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    lumetto::testing::ChildProcess child(
        self, {"--gtest_also_run_disabled_tests", "--gtest_filter=HostWindowTest.DISABLED_PaintsInDevicePixelsAtScaleTwo"},
        {{"GDK_SCALE", "2"}});
    auto status = child.waitForExit(60);
    // No status means that the child did not finish in time, which is told apart here from a run
    // that ended with failures.
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << "the scale-2 run failed; run it alone to see why";
}

TEST_F(HostWindowTest, FrameHelpersConvertBetweenTopLeftAndYUp) {
    const double desktop = 1024;
    const Rect topLeft(100, 0, 300, 32);
    // The new y is the desktop's height less the rectangle's top and height: 1024 - 0 - 32 = 992.
    // Applying the same sum again gives the top back, which the next line checks.
    EXPECT_EQ(HostWindow::yUpFromTopLeft(topLeft, desktop), Rect(100, 992, 300, 32));
    EXPECT_EQ(HostWindow::topLeftFromYUp(HostWindow::yUpFromTopLeft(topLeft, desktop), desktop), topLeft);
    EXPECT_GT(HostWindow::desktopHeight(), 0);

    HostWindow window(Size{50, 20});
    window.setFrameYUp(Rect(10, HostWindow::desktopHeight() - 20, 50, 20));
    EXPECT_EQ(window.frame(), Rect(10, 0, 50, 20)) << "the top edge of the desktop";
    window.setFrame(Rect(10.4, 20.6, 50.2, 19.7));
    // Each number is rounded to the nearest whole by itself: 10.4 to 10, 20.6 to 21, 50.2 to 50
    // and 19.7 to 20.
    EXPECT_EQ(window.frame(), Rect(10, 21, 50, 20)) << "whole points";
}

}  // namespace
