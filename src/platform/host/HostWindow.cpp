#include "platform/host/HostWindow.h"

#include <cairo-xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>
#include <set>

#include "platform/base/Guarded.h"
#include "platform/host/AccessibleTree.h"
#include "platform/gfx/CairoBridge.h"
#include "platform/gfx/Context.h"
#include "platform/keys/KeyTable.h"
#include "platform/view/FrameThrottle.h"

namespace lumetto {

namespace {

// Side-specific modifier bits of flag-change events (left / right), as the shortcut recorder reads them.
struct ModifierKey {
    keys::KeyCode left, right;
    keys::ModifierFlags flag, leftDevice, rightDevice;
};
constexpr ModifierKey modifierKeys[] = {
    {keys::control, keys::rightControl, keys::controlFlag, 0x1, 0x2000},
    {keys::shift, keys::rightShift, keys::shiftFlag, 0x2, 0x4},
    {keys::command, keys::rightCommand, keys::commandFlag, 0x8, 0x10},
    {keys::option, keys::rightOption, keys::optionFlag, 0x20, 0x40},
};

bool isModifierKey(keys::KeyCode code) {
    if (code == keys::capsLock || code == keys::function) return true;
    return std::any_of(std::begin(modifierKeys), std::end(modifierKeys),
                       [code](const ModifierKey& m) { return m.left == code || m.right == code; });
}

keys::ModifierFlags flagsFromState(guint state) {
    keys::ModifierFlags flags = 0;
    if (state & GDK_SHIFT_MASK) flags |= keys::shiftFlag;
    if (state & GDK_CONTROL_MASK) flags |= keys::controlFlag;
    if (state & GDK_MOD1_MASK) flags |= keys::optionFlag;
    if (state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) flags |= keys::commandFlag;
    if (state & GDK_LOCK_MASK) flags |= keys::capsLockFlag;
    return flags;
}

std::string utf8(gunichar c) {
    if (c == 0) return {};
    char buffer[8] = {};
    int length = g_unichar_to_utf8(c, buffer);
    return std::string(buffer, static_cast<std::size_t>(length));
}

double monotonicSeconds() { return static_cast<double>(g_get_monotonic_time()) / 1e6; }

// GDK numbers buttons 1 primary, 2 middle, 3 secondary.
int programButton(guint gdkButton) {
    switch (gdkButton) {
        case 1:
            return 0;
        case 3:
            return 1;
        case 2:
            return 2;
        default:
            return -1;
    }
}

GdkWindowTypeHint gdkHint(HostWindow::TypeHint hint) {
    switch (hint) {
        case HostWindow::TypeHint::normal:
            return GDK_WINDOW_TYPE_HINT_NORMAL;
        case HostWindow::TypeHint::utility:
            return GDK_WINDOW_TYPE_HINT_UTILITY;
        case HostWindow::TypeHint::dock:
            return GDK_WINDOW_TYPE_HINT_DOCK;
        case HostWindow::TypeHint::dialog:
            return GDK_WINDOW_TYPE_HINT_DIALOG;
        case HostWindow::TypeHint::popupMenu:
            return GDK_WINDOW_TYPE_HINT_POPUP_MENU;
        case HostWindow::TypeHint::notification:
            return GDK_WINDOW_TYPE_HINT_NOTIFICATION;
    }
    return GDK_WINDOW_TYPE_HINT_NORMAL;
}

int roundToInt(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

// ---- display link ----------------------------------------------------------------------------------------

class TimerLink final : public DisplayLink {
public:
    // `afterFrame` puts out what the frame's tick marked.
    explicit TimerLink(std::function<void()> afterFrame) : afterFrame_(std::move(afterFrame)) {}
    ~TimerLink() override { stop(); }

    void setCallback(std::function<void(double)> callback) override {
        callback_ = std::move(callback);
        callback_ ? start() : stop();
    }
    void setPaused(bool paused) override {
        paused_ = paused;
        paused_ ? stop() : start();
    }
    bool isPaused() const override { return paused_; }
    // True while a frame's tick runs.
    bool isFraming() const { return framing_; }
    void detach() {
        stop();
        afterFrame_ = nullptr;
    }

private:
    // A source of our own rather than the toolkit's frame clock: the clock spends two passes of the main loop
    // and a round of signals on every frame, where one timer pass does the tick and puts its picture out.
    // Its time is worked out whenever the loop polls, so a frame moves nothing: moving a source's ready time
    // would wake the loop for one more pass every frame.
    static gboolean prepareTimer(GSource* source, gint* timeout) {
        const double wait = reinterpret_cast<TimerSource*>(source)->link->due_ - monotonicSeconds();
        if (wait <= 0) {
            *timeout = 0;
            return TRUE;
        }
        *timeout = static_cast<gint>(std::ceil(wait * 1000));
        return FALSE;
    }
    static gboolean checkTimer(GSource* source) {
        return reinterpret_cast<TimerSource*>(source)->link->due_ <= monotonicSeconds();
    }
    static gboolean dispatchTimer(GSource* source, GSourceFunc, gpointer) {
        auto* self = reinterpret_cast<TimerSource*>(source)->link;
        const double now = monotonicSeconds();
        // Keep the cadence of the frames; after a stall, start afresh instead of catching up.
        self->due_ += FrameThrottle::interval;
        if (self->due_ < now) self->due_ = now + FrameThrottle::interval;
        self->framing_ = true;
        guarded("frame", [&] { self->fire(now); });
        self->framing_ = false;
        if (self->afterFrame_) guarded("frame", [&] { self->afterFrame_(); });
        return G_SOURCE_CONTINUE;
    }
    struct TimerSource {
        GSource source;
        TimerLink* link;
    };
    static inline GSourceFuncs timerFuncs{&TimerLink::prepareTimer, &TimerLink::checkTimer, &TimerLink::dispatchTimer,
                                          nullptr, nullptr, nullptr};

    void start() {
        if (paused_ || !callback_ || timer_) return;
        due_ = monotonicSeconds();
        timer_ = g_source_new(&timerFuncs, sizeof(TimerSource));
        reinterpret_cast<TimerSource*>(timer_)->link = this;
        // The toolkit's redraw priority: input first, then frames, then idle work.
        g_source_set_priority(timer_, GDK_PRIORITY_REDRAW);
        g_source_attach(timer_, nullptr);
    }
    void stop() {
        if (timer_) {
            g_source_destroy(timer_);
            g_source_unref(timer_);
        }
        timer_ = nullptr;
    }

    void fire(double now) {
        if (paused_ || !callback_) return;
        if (!throttle_.admit(now)) return;
        now = std::max(now, lastFire_);
        lastFire_ = now;
        auto callback = callback_;  // the callback may replace itself
        callback(now);
    }

    bool framing_ = false;
    std::function<void()> afterFrame_;
    std::function<void(double)> callback_;
    bool paused_ = false;
    GSource* timer_ = nullptr;
    double due_ = 0;
    double lastFire_ = -std::numeric_limits<double>::infinity();
    FrameThrottle throttle_;
};

// ---- window ----------------------------------------------------------------------------------------------

struct HostWindow::Impl {
    HostWindow& owner;
    GtkWidget* window = nullptr;
    GtkIMContext* im = nullptr;
    GdkScreen* screen = nullptr;
    std::unique_ptr<TimerLink> link;
    Rect frame;  // top-left desktop points, as last asked for or reported
    Size allocated{-1, -1};
    bool rootFollows = true;
    bool composited = false;
    bool rgba = false;  // the window's visual has an alpha channel (chosen once, before the window exists)
    bool imFocused = false;
    std::function<gfx::Path(Size)> shapeProvider;
    std::set<guint16> heldKeys;                // hardware keycodes, for repeat detection
    std::set<keys::KeyCode> heldModifierKeys;  // modifier keys down, for flag-change events
    // Click counting.
    guint32 lastPressTime = 0;
    double lastPressX = 0, lastPressY = 0;
    int lastPressButton = -1;
    int clickCount = 0;
    int pressedButton = -1;
    // Presenting a hidden window only shows it; the keyboard is asked for again once it is mapped.
    std::optional<guint32> focusOnMap;
    double pointerX = 0, pointerY = 0;  // the last pointer position (toolkit coordinates)
    // The tip under the pointer when it last moved.
    std::string shownToolTip;
    std::vector<std::function<void()>> afterShown;
    guint afterShownSource = 0;
    guint focusOutSource = 0;

    explicit Impl(HostWindow& o) : owner(o) {}

    Size contentSize() const {
        if (allocated.width < 0) return frame.size;
        return Size{static_cast<double>(gtk_widget_get_allocated_width(window)),
                    static_cast<double>(gtk_widget_get_allocated_height(window))};
    }
    double height() const { return contentSize().height; }
    // The pointer on the window's top row (toolkit y 0) would land on the root's excluded top edge and reach no
    // view; with the panel at the screen's top edge that is where a thrown pointer stops.
    Point toWindowPoint(double x, double y) const {
        double h = height();
        double up = h - y;
        if (y >= 0 && up >= h && h > 0) up = std::nextafter(h, 0.0);
        return Point{x, up};
    }

    // -- keys --

    keys::ModifierFlags heldDeviceFlags() const {
        keys::ModifierFlags flags = 0;
        for (const auto& m : modifierKeys) {
            if (heldModifierKeys.count(m.left)) flags |= m.flag | m.leftDevice;
            if (heldModifierKeys.count(m.right)) flags |= m.flag | m.rightDevice;
        }
        return flags;
    }

    KeyEvent makeKeyEvent(GdkEventKey* e, keys::KeyCode code) {
        bool press = e->type == GDK_KEY_PRESS;
        KeyEvent event;
        event.keyCode = code;
        event.timestamp = monotonicSeconds();
        keys::ModifierFlags state = flagsFromState(e->state);
        if (isModifierKey(code)) {
            event.type = KeyEvent::Type::flagsChanged;
            if (press)
                heldModifierKeys.insert(code);
            else
                heldModifierKeys.erase(code);
            // GDK reports the state before the event; the event carries the state after it.
            for (const auto& m : modifierKeys) {
                if (code != m.left && code != m.right) continue;
                bool stillHeld = heldModifierKeys.count(m.left) || heldModifierKeys.count(m.right);
                state = stillHeld ? (state | m.flag) : (state & ~m.flag);
            }
            if (code == keys::capsLock && press) state ^= keys::capsLockFlag;
            event.modifiers = state | heldDeviceFlags();
            return event;
        }
        event.type = press ? KeyEvent::Type::keyDown : KeyEvent::Type::keyUp;
        event.modifiers = state | heldDeviceFlags();
        if (press) {
            event.isRepeat = !heldKeys.insert(e->hardware_keycode).second;
        } else {
            heldKeys.erase(e->hardware_keycode);
        }
        event.characters = utf8(gdk_keyval_to_unicode(e->keyval));
        guint plain = 0;
        GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(window));
        if (gdk_keymap_translate_keyboard_state(keymap, e->hardware_keycode,
                                                static_cast<GdkModifierType>(e->state & GDK_SHIFT_MASK), e->group,
                                                &plain, nullptr, nullptr, nullptr))
            event.charactersIgnoringModifiers = utf8(gdk_keyval_to_unicode(plain));
        return event;
    }

    gboolean onKey(GdkEventKey* e) {
        auto code = keys::fromX11Keycode(e->hardware_keycode);
        if (!code) {
            // A key with no program code can still type text.
            if (imFocused) gtk_im_context_filter_keypress(im, e);
            return TRUE;
        }
        KeyEvent event = makeKeyEvent(e, *code);
        if (owner.dispatchKeyBeforeResponders(event)) return TRUE;
        if (event.type != KeyEvent::Type::flagsChanged && imFocused && gtk_im_context_filter_keypress(im, e))
            return TRUE;
        owner.dispatchKeyToResponders(event);
        accessibility::scheduleSync(window);
        return TRUE;
    }

    void updateInputMethod() {
        bool want = owner.isKeyWindow() && owner.firstResponderAcceptsTextInput();
        if (want != imFocused) {
            imFocused = want;
            if (want) {
                gtk_im_context_focus_in(im);
            } else {
                gtk_im_context_reset(im);
                gtk_im_context_focus_out(im);
            }
        }
        if (!want) return;
        if (auto caret = owner.textInputCaretRectInWindow()) {
            GdkRectangle area{roundToInt(caret->minX()), roundToInt(height() - caret->maxY()),
                              std::max(1, roundToInt(caret->width())), std::max(1, roundToInt(caret->height()))};
            gtk_im_context_set_cursor_location(im, &area);
        }
    }

    // -- pointer --

    MouseEvent makeMouseEvent(MouseEvent::Type type, double x, double y, guint state) const {
        MouseEvent event;
        event.type = type;
        event.locationInWindow = toWindowPoint(x, y);
        event.button = pressedButton >= 0 ? pressedButton : 0;
        event.clickCount = std::max(1, clickCount);
        event.modifiers = flagsFromState(state);
        event.timestamp = monotonicSeconds();
        return event;
    }

    gboolean onButton(GdkEventButton* e) {
        // GTK adds double- and triple-press events after the plain ones; the count is ours.
        if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) return TRUE;
        int button = programButton(e->button);
        if (button < 0) return TRUE;
        pointerX = e->x;
        pointerY = e->y;
        if (e->type == GDK_BUTTON_PRESS) {
            GtkSettings* settings = gtk_widget_get_settings(window);
            gint doubleClickTime = 400, doubleClickDistance = 5;
            g_object_get(settings, "gtk-double-click-time", &doubleClickTime, "gtk-double-click-distance",
                         &doubleClickDistance, nullptr);
            bool continues = button == lastPressButton &&
                             e->time - lastPressTime <= static_cast<guint32>(doubleClickTime) &&
                             std::abs(e->x - lastPressX) <= doubleClickDistance &&
                             std::abs(e->y - lastPressY) <= doubleClickDistance;
            clickCount = continues ? clickCount + 1 : 1;
            lastPressTime = e->time;
            lastPressX = e->x;
            lastPressY = e->y;
            lastPressButton = button;
            if (pressedButton < 0) pressedButton = button;
            MouseEvent event = makeMouseEvent(MouseEvent::Type::down, e->x, e->y, e->state);
            event.button = button;
            owner.dispatchMouse(event);
        } else {
            MouseEvent event = makeMouseEvent(MouseEvent::Type::up, e->x, e->y, e->state);
            event.button = button;
            if (button == pressedButton) pressedButton = -1;
            owner.dispatchMouse(event);
        }
        accessibility::scheduleSync(window);
        return TRUE;
    }

    // A press whose release will not come (the window was hidden or lost the pointer grab) ends here, so
    // that its view does not keep the capture and take the next press meant for another view.
    void endCutOffPress() {
        if (pressedButton < 0) return;
        MouseEvent event = makeMouseEvent(MouseEvent::Type::up, pointerX, pointerY, 0);
        pressedButton = -1;
        owner.dispatchMouse(event);
    }

    gboolean onMotion(GdkEventMotion* e) {
        pointerX = e->x;
        pointerY = e->y;
        bool dragging = pressedButton >= 0 && (e->state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK));
        owner.dispatchMouse(
            makeMouseEvent(dragging ? MouseEvent::Type::dragged : MouseEvent::Type::moved, e->x, e->y, e->state));
        // The toolkit asks for a tip only when the pointer comes to rest on the window, and not again while it
        // moves on: a view with another tip asks anew.
        auto tip = owner.toolTipAt(toWindowPoint(e->x, e->y));
        std::string text = tip ? tip->text : std::string();
        if (text != shownToolTip) {
            shownToolTip = std::move(text);
            gtk_widget_trigger_tooltip_query(window);
        }
        return TRUE;
    }

    gboolean onQueryToolTip(int x, int y, GtkTooltip* tooltip) {
        const auto tip = owner.toolTipAt(toWindowPoint(x, y));
        if (!tip) return FALSE;
        gtk_tooltip_set_text(tooltip, tip->text.c_str());
        // Moving onto another view with a tip asks again instead of keeping this one.
        const Rect& a = tip->area;
        GdkRectangle area{static_cast<int>(std::floor(a.minX())), static_cast<int>(std::floor(height() - a.maxY())),
                          static_cast<int>(std::ceil(a.width())), static_cast<int>(std::ceil(a.height()))};
        gtk_tooltip_set_tip_area(tooltip, &area);
        return TRUE;
    }

    gboolean onCrossing(GdkEventCrossing* e) {
        if (e->detail == GDK_NOTIFY_INFERIOR) return FALSE;
        auto type = e->type == GDK_ENTER_NOTIFY ? MouseEvent::Type::entered : MouseEvent::Type::exited;
        owner.dispatchMouse(makeMouseEvent(type, e->x, e->y, e->state));
        return FALSE;
    }

    gboolean onScroll(GdkEventScroll* e) {
        ScrollEvent event;
        event.locationInWindow = toWindowPoint(e->x, e->y);
        event.modifiers = flagsFromState(e->state);
        event.timestamp = monotonicSeconds();
        switch (e->direction) {
            case GDK_SCROLL_UP:
                event.deltaY = 1;
                break;
            case GDK_SCROLL_DOWN:
                event.deltaY = -1;
                break;
            case GDK_SCROLL_LEFT:
                event.deltaX = 1;
                break;
            case GDK_SCROLL_RIGHT:
                event.deltaX = -1;
                break;
            case GDK_SCROLL_SMOOTH: {
                double dx = 0, dy = 0;
                gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(e), &dx, &dy);
                GdkDevice* source = gdk_event_get_source_device(reinterpret_cast<GdkEvent*>(e));
                GdkInputSource kind = source ? gdk_device_get_source(source) : GDK_SOURCE_MOUSE;
                // Touchpads report fractions of a wheel step; scaled to points they scroll at a comfortable pace.
                event.hasPreciseDeltas = kind == GDK_SOURCE_TOUCHPAD || kind == GDK_SOURCE_TOUCHSCREEN;
                double factor = event.hasPreciseDeltas ? 10 : 1;
                event.deltaX = -dx * factor;
                event.deltaY = -dy * factor;
                break;
            }
        }
        owner.dispatchScroll(event);
        return TRUE;
    }

    // -- focus, drawing, size --

    // Where the desktop's focus follows the pointer (no window manager), the window under the pointer holds the
    // pointer's focus; asking for the keyboard turns that into the real focus, and the toolkit reports the
    // hand-over as a loss and a gain in one batch. Only a loss still standing once the batch is read counts.
    void onFocusOut() {
        if (focusOutSource) return;
        focusOutSource = g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            +[](gpointer data) {
                auto* impl = static_cast<Impl*>(data);
                impl->focusOutSource = 0;
                guarded("window event", [&] {
                    if (!gtk_window_has_toplevel_focus(GTK_WINDOW(impl->window))) impl->onFocus(false);
                });
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    }

    void onFocus(bool in) {
        if (!in) {
            heldKeys.clear();
            heldModifierKeys.clear();
        }
        owner.setKeyStatus(in);
        updateInputMethod();
        accessibility::scheduleSync(window);
    }

    // -- drawing --

    // What the window shows is kept in a buffer on the display. A paint draws only what was marked into it and
    // copies that onto the window, instead of the toolkit's fresh buffer and round of signals for every frame.
    cairo_surface_t* back = nullptr;
    cairo_surface_t* onWindow = nullptr;
    int backWidth = 0, backHeight = 0, backScale = 0;
    cairo_region_t* dirty = cairo_region_create();  // toolkit points
    guint presentSource = 0;

    void dropBack() {
        if (back) cairo_surface_destroy(back);
        if (onWindow) cairo_surface_destroy(onWindow);
        back = onWindow = nullptr;
        backWidth = backHeight = backScale = 0;
    }

    bool ensureBack() {
        GdkWindow* native = gtk_widget_get_window(window);
        if (!native || !GDK_IS_X11_WINDOW(native)) return false;
        const int w = gdk_window_get_width(native), h = gdk_window_get_height(native);
        const int scale = gdk_window_get_scale_factor(native);
        if (w < 1 || h < 1) return false;
        if (back && w == backWidth && h == backHeight && scale == backScale) return true;
        dropBack();
        back = gdk_window_create_similar_surface(native, rgba ? CAIRO_CONTENT_COLOR_ALPHA : CAIRO_CONTENT_COLOR, w, h);
        onWindow = cairo_xlib_surface_create(GDK_WINDOW_XDISPLAY(native), GDK_WINDOW_XID(native),
                                             GDK_VISUAL_XVISUAL(gdk_window_get_visual(native)), w * scale, h * scale);
        cairo_surface_set_device_scale(onWindow, scale, scale);
        backWidth = w;
        backHeight = h;
        backScale = scale;
        const cairo_rectangle_int_t all{0, 0, w, h};
        cairo_region_union_rectangle(dirty, &all);
        return true;
    }

    void markAll() {
        const Size size = contentSize();
        markDirty(cairo_rectangle_int_t{0, 0, static_cast<int>(std::ceil(size.width)),
                                        static_cast<int>(std::ceil(size.height))});
    }

    void markDirty(const cairo_rectangle_int_t& rect) {
        cairo_region_union_rectangle(dirty, &rect);
        schedulePresent();
    }
    void markDirty(const cairo_region_t* area) {
        cairo_region_union(dirty, area);
        schedulePresent();
    }

    // A frame's own marks go out at its end.
    void schedulePresent() {
        if ((link && link->isFraming()) || presentSource || cairo_region_is_empty(dirty)) return;
        presentSource = g_idle_add_full(
            GDK_PRIORITY_REDRAW,
            +[](gpointer data) {
                auto* impl = static_cast<Impl*>(data);
                impl->presentSource = 0;
                guarded("window event", [&] { impl->presentNow(); });
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    }

    // Draws what was marked into the buffer and onto the window. A hidden window keeps its marks for the
    // picture it is exposed with.
    void presentNow() {
        if (presentSource) g_source_remove(std::exchange(presentSource, 0));
        if (cairo_region_is_empty(dirty) || !gtk_widget_get_mapped(window) || !ensureBack()) return;
        cairo_region_t* area = std::exchange(dirty, cairo_region_create());
        cairo_t* cr = cairo_create(back);
        // A few areas far apart (the runner's score and its court) are drawn one by one: their box would
        // draw the whole panel between them. Many (confetti) are drawn within their box: a region of many
        // rectangles as the clip would cost every drawing operation its clipping, and the box holds nothing
        // stale.
        cairo_rectangle_int_t box;
        cairo_region_get_extents(area, &box);
        const int count = cairo_region_num_rectangles(area);
        const bool few = count > 1 && count <= maxAreasApart;
        std::array<cairo_rectangle_int_t, maxAreasApart> apart{};
        long covered = 0;
        for (int i = 0; few && i < count; ++i) {
            cairo_region_get_rectangle(area, i, &apart[i]);
            covered += static_cast<long>(apart[i].width) * apart[i].height;
        }
        if (few && covered * 2 < static_cast<long>(box.width) * box.height) {
            for (int i = 0; i < count; ++i) paintArea(cr, apart[i]);
        } else {
            paintArea(cr, box);
        }
        cairo_destroy(cr);
        copyToWindow(area);
        cairo_region_destroy(area);
        accessibility::scheduleSyncAfterPaint(window);
    }

    static constexpr int maxAreasApart = 8;

    // Clears one area of the buffer and draws the views over it.
    void paintArea(cairo_t* cr, const cairo_rectangle_int_t& r) {
        cairo_save(cr);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_clip(cr);
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        const Size size = contentSize();
        {
            gfx::Context context = gfx::contextForCairo(cr, size);
            owner.displayRoot(context, Rect(r.x, size.height - (r.y + r.height), r.width, r.height));
        }
        cairo_restore(cr);
    }

    void copyToWindow(const cairo_region_t* area) {
        cairo_t* cr = cairo_create(onWindow);
        gdk_cairo_region(cr, area);
        cairo_clip(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, back, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }

    // An expose, or a repaint the toolkit asked for: the buffer answers it, after what was marked.
    gboolean onDraw(cairo_t* cr) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
        const int left = static_cast<int>(std::floor(x1)), top = static_cast<int>(std::floor(y1));
        const cairo_rectangle_int_t exposed{left, top, static_cast<int>(std::ceil(x2)) - left,
                                            static_cast<int>(std::ceil(y2)) - top};
        cairo_region_union_rectangle(dirty, &exposed);
        presentNow();
        if (!back) return TRUE;
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, back, 0, 0);
        cairo_paint(cr);
        return TRUE;
    }

    void onSizeAllocate() {
        Size size{static_cast<double>(gtk_widget_get_allocated_width(window)),
                  static_cast<double>(gtk_widget_get_allocated_height(window))};
        if (size == allocated) return;
        allocated = size;
        frame.size = size;
        if (rootFollows && owner.rootView()) owner.rootView()->setFrame(Rect(Point{}, size));
        applyShape();
        if (owner.onResize) owner.onResize(size);
    }

    void applyShape() {
        Size size = contentSize();
        if (!shapeProvider || size.width < 1 || size.height < 1) {
            gtk_widget_shape_combine_region(window, nullptr);
            gtk_widget_input_shape_combine_region(window, nullptr);
            return;
        }
        int w = static_cast<int>(std::ceil(size.width)), h = static_cast<int>(std::ceil(size.height));
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
        cairo_t* cr = cairo_create(mask);
        {
            gfx::Context context = gfx::contextForCairo(cr, size);
            context.fill(shapeProvider(size), gfx::Color::black());
        }
        cairo_destroy(cr);
        cairo_surface_flush(mask);
        cairo_region_t* region = gdk_cairo_region_create_from_surface(mask);
        cairo_surface_destroy(mask);
        // Clicks through the see-through corners reach the windows below, with or without a compositor.
        gtk_widget_input_shape_combine_region(window, region);
        // A compositor that starts after the window was made cannot blend a window without alpha: keep the shape.
        gtk_widget_shape_combine_region(window, composited && rgba ? nullptr : region);
        cairo_region_destroy(region);
    }

    // Below the toolkit's redraw, so the first picture of the mapped window goes out before the tasks run.
    void scheduleAfterShown() {
        if (afterShown.empty() || afterShownSource) return;
        afterShownSource = g_idle_add_full(
            G_PRIORITY_LOW,
            +[](gpointer data) {
                auto* impl = static_cast<Impl*>(data);
                impl->afterShownSource = 0;
                auto tasks = std::exchange(impl->afterShown, {});
                for (auto& task : tasks) guarded("window event", [&] { task(); });
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    }

    void onCompositedChanged() {
        composited = gdk_screen_is_composited(screen);
        applyShape();
    }
};

HostWindow::HostWindow(Size size) : impl_(std::make_unique<Impl>(*this)) {
    Impl& d = *impl_;
    d.window = accessibility::newWindow(*this);
    g_object_ref_sink(d.window);
    gtk_window_set_decorated(GTK_WINDOW(d.window), FALSE);
    gtk_widget_set_app_paintable(d.window, TRUE);
    d.screen = gtk_widget_get_screen(d.window);
    d.composited = gdk_screen_is_composited(d.screen);
    // An alpha channel only helps when a compositor blends it; otherwise the shape cuts the corners.
    if (d.composited)
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(d.screen)) {
            gtk_widget_set_visual(d.window, visual);
            d.rgba = true;
        }
    gtk_widget_add_events(d.window, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                        GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK |
                                        GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                        GDK_FOCUS_CHANGE_MASK | GDK_STRUCTURE_MASK);
    int w = std::max(1, roundToInt(size.width)), h = std::max(1, roundToInt(size.height));
    gtk_window_set_default_size(GTK_WINDOW(d.window), w, h);
    gtk_window_resize(GTK_WINDOW(d.window), w, h);
    d.frame = Rect(0, 0, w, h);

    d.im = gtk_im_multicontext_new();
    gtk_im_context_set_use_preedit(d.im, FALSE);
    g_signal_connect(d.im, "commit", G_CALLBACK(+[](GtkIMContext*, gchar* text, gpointer data) {
                         guarded("window event", [&] { static_cast<Impl*>(data)->owner.insertText(text ? text : ""); });
                     }),
                     &d);

    g_signal_connect(d.window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer data) {
                         return guarded("window event", [&] { return static_cast<Impl*>(data)->onDraw(cr); });
                     }),
                     &d);
    auto key = +[](GtkWidget*, GdkEventKey* e, gpointer data) {
        return guarded("window event", [&] { return static_cast<Impl*>(data)->onKey(e); });
    };
    g_signal_connect(d.window, "key-press-event", G_CALLBACK(key), &d);
    g_signal_connect(d.window, "key-release-event", G_CALLBACK(key), &d);
    auto button = +[](GtkWidget*, GdkEventButton* e, gpointer data) {
        return guarded("window event", [&] { return static_cast<Impl*>(data)->onButton(e); });
    };
    g_signal_connect(d.window, "button-press-event", G_CALLBACK(button), &d);
    g_signal_connect(d.window, "button-release-event", G_CALLBACK(button), &d);
    g_signal_connect(d.window, "motion-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventMotion* e, gpointer data) {
                         return guarded("window event", [&] { return static_cast<Impl*>(data)->onMotion(e); });
                     }),
                     &d);
    gtk_widget_set_has_tooltip(d.window, TRUE);
    g_signal_connect(d.window, "query-tooltip",
                     G_CALLBACK(+[](GtkWidget*, gint x, gint y, gboolean, GtkTooltip* tooltip, gpointer data) {
                         return guarded("window event",
                                        [&] { return static_cast<Impl*>(data)->onQueryToolTip(x, y, tooltip); });
                     }),
                     &d);
    auto crossing = +[](GtkWidget*, GdkEventCrossing* e, gpointer data) {
        return guarded("window event", [&] { return static_cast<Impl*>(data)->onCrossing(e); });
    };
    g_signal_connect(d.window, "enter-notify-event", G_CALLBACK(crossing), &d);
    g_signal_connect(d.window, "leave-notify-event", G_CALLBACK(crossing), &d);
    g_signal_connect(d.window, "scroll-event", G_CALLBACK(+[](GtkWidget*, GdkEventScroll* e, gpointer data) {
                         return guarded("window event", [&] { return static_cast<Impl*>(data)->onScroll(e); });
                     }),
                     &d);
    g_signal_connect(d.window, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEventFocus*, gpointer data) {
                         guarded("window event", [&] {
                             auto* impl = static_cast<Impl*>(data);
                             impl->onFocus(true);
                             if (impl->owner.onFocusIn) impl->owner.onFocusIn();
                         });
                         return FALSE;
                     }),
                     &d);
    g_signal_connect(d.window, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEventFocus*, gpointer data) {
                         guarded("window event", [&] { static_cast<Impl*>(data)->onFocusOut(); });
                         return FALSE;
                     }),
                     &d);
    g_signal_connect(d.window, "map-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer data) {
                         auto* impl = static_cast<Impl*>(data);
                         if (auto time = std::exchange(impl->focusOnMap, std::nullopt))
                             gtk_window_present_with_time(GTK_WINDOW(widget), *time);
                         impl->scheduleAfterShown();
                         return FALSE;
                     }),
                     &d);
    g_signal_connect(d.window, "unmap", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                         guarded("window event", [&] { static_cast<Impl*>(data)->endCutOffPress(); });
                         // The elements stop showing with the window.
                         accessibility::scheduleSync(widget);
                     }),
                     &d);
    g_signal_connect(d.window, "grab-broken-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) {
                         guarded("window event", [&] { static_cast<Impl*>(data)->endCutOffPress(); });
                         return FALSE;
                     }),
                     &d);
    g_signal_connect(d.window, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle*, gpointer data) {
                         guarded("window event", [&] { static_cast<Impl*>(data)->onSizeAllocate(); });
                     }),
                     &d);
    g_signal_connect(d.window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                         gtk_im_context_set_client_window(static_cast<Impl*>(data)->im, gtk_widget_get_window(widget));
                     }),
                     &d);
    g_signal_connect(d.window, "unrealize", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         static_cast<Impl*>(data)->dropBack();
                     }),
                     &d);
    // The window lives as long as its owner: a close request from the window manager is refused.
    g_signal_connect(d.window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) { return TRUE; }),
                     nullptr);
    g_signal_connect(d.screen, "composited-changed", G_CALLBACK(+[](GdkScreen*, gpointer data) {
                         guarded("window event", [&] { static_cast<Impl*>(data)->onCompositedChanged(); });
                     }),
                     &d);

    d.link = std::make_unique<TimerLink>([&d] { d.presentNow(); });
}

HostWindow::~HostWindow() {
    Impl& d = *impl_;
    accessibility::detach(d.window);
    if (d.afterShownSource) g_source_remove(d.afterShownSource);
    if (d.focusOutSource) g_source_remove(d.focusOutSource);
    setRootView(nullptr);
    if (d.presentSource) g_source_remove(d.presentSource);
    d.dropBack();
    cairo_region_destroy(d.dirty);
    d.link->detach();
    g_signal_handlers_disconnect_by_data(d.screen, &d);
    g_signal_handlers_disconnect_by_data(d.window, &d);
    g_signal_handlers_disconnect_by_data(d.im, &d);
    gtk_im_context_set_client_window(d.im, nullptr);
    g_object_unref(d.im);
    gtk_widget_destroy(d.window);
    g_object_unref(d.window);
}

void HostWindow::setRootFollowsWindowSize(bool follows) {
    impl_->rootFollows = follows;
    if (follows && rootView() && impl_->allocated.width >= 0) rootView()->setFrame(Rect(Point{}, impl_->contentSize()));
}

void HostWindow::setRootView(View* root) {
    ViewHost::setRootView(root);
    if (root && impl_->rootFollows) root->setFrame(Rect(Point{}, contentSize()));
    impl_->markAll();
    impl_->updateInputMethod();
}

namespace {

// The toolkit's rectangle (top-left origin, whole points) covering a y-up one; empty when it covers nothing.
cairo_rectangle_int_t toolkitRect(const Rect& rect, double height) {
    if (rect.isEmpty()) return {0, 0, 0, 0};
    int x0 = static_cast<int>(std::floor(rect.minX())), x1 = static_cast<int>(std::ceil(rect.maxX()));
    int y0 = static_cast<int>(std::floor(height - rect.maxY())), y1 = static_cast<int>(std::ceil(height - rect.minY()));
    if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

void HostWindow::setNeedsDisplay(const Rect& rect) {
    const cairo_rectangle_int_t r = toolkitRect(rect, impl_->height());
    if (r.width > 0) impl_->markDirty(r);
}

void HostWindow::setNeedsDisplay(const std::vector<Rect>& rects) {
    // One region for the toolkit instead of a union and a redraw request for every rectangle.
    std::vector<cairo_rectangle_int_t> area;
    area.reserve(rects.size());
    for (const Rect& rect : rects) {
        const cairo_rectangle_int_t r = toolkitRect(rect, impl_->height());
        if (r.width > 0) area.push_back(r);
    }
    if (area.empty()) return;
    cairo_region_t* region = cairo_region_create_rectangles(area.data(), static_cast<int>(area.size()));
    impl_->markDirty(region);
    cairo_region_destroy(region);
}

double HostWindow::scaleFactor() const { return gtk_widget_get_scale_factor(impl_->window); }

std::string HostWindow::clipboardText() {
    GtkClipboard* clipboard =
        gtk_clipboard_get_for_display(gtk_widget_get_display(impl_->window), GDK_SELECTION_CLIPBOARD);
    gchar* text = gtk_clipboard_wait_for_text(clipboard);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

void HostWindow::setClipboardText(const std::string& text) {
    GtkClipboard* clipboard =
        gtk_clipboard_get_for_display(gtk_widget_get_display(impl_->window), GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
}

void HostWindow::textInputCaretChanged() { impl_->updateInputMethod(); }

void HostWindow::viewLeaving(const View* view) { accessibility::viewLeaving(impl_->window, view); }

Rect HostWindow::frame() const { return impl_->frame; }

void HostWindow::setFrame(const Rect& frame) {
    Impl& d = *impl_;
    // Toolkit windows have whole-point positions and sizes.
    int x = roundToInt(frame.minX()), y = roundToInt(frame.minY());
    int w = std::max(1, roundToInt(frame.width())), h = std::max(1, roundToInt(frame.height()));
    d.frame = Rect(x, y, w, h);
    // One request for both: a move and a resize sent apart show a frame that is off-centre in between.
    if (GdkWindow* native = gtk_widget_get_window(d.window)) gdk_window_move_resize(native, x, y, w, h);
    gtk_window_move(GTK_WINDOW(d.window), x, y);
    gtk_window_resize(GTK_WINDOW(d.window), w, h);
    // The root takes the new size at once, so layout and drawing agree before the server confirms it.
    if (d.rootFollows && rootView()) rootView()->setFrame(Rect(0, 0, w, h));
}

Rect HostWindow::frameYUp() const { return yUpFromTopLeft(frame(), desktopHeight()); }

void HostWindow::setFrameYUp(const Rect& frame) { setFrame(topLeftFromYUp(frame, desktopHeight())); }

double HostWindow::desktopHeight() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return 0;
    Rect all;
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        GdkRectangle g;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &g);
        all = all.unionWith(Rect(g.x, g.y, g.width, g.height));
    }
    return all.maxY();
}

Rect HostWindow::yUpFromTopLeft(const Rect& rect, double height) {
    return Rect(rect.minX(), height - rect.maxY(), rect.width(), rect.height());
}

Rect HostWindow::topLeftFromYUp(const Rect& rect, double height) {
    return Rect(rect.minX(), height - rect.maxY(), rect.width(), rect.height());
}

Size HostWindow::contentSize() const { return impl_->contentSize(); }

void HostWindow::show() { gtk_widget_show(impl_->window); }

void HostWindow::hide() { gtk_widget_hide(impl_->window); }

bool HostWindow::isVisible() const { return gtk_widget_get_visible(impl_->window); }

void HostWindow::present(std::uint32_t timestamp) {
    guint32 time = timestamp ? timestamp : gtk_get_current_event_time();
    if (!gtk_widget_get_visible(impl_->window)) impl_->focusOnMap = time ? time : GDK_CURRENT_TIME;
    gtk_window_present_with_time(GTK_WINDOW(impl_->window), time ? time : GDK_CURRENT_TIME);
}

void HostWindow::afterShown(std::function<void()> task) {
    impl_->afterShown.push_back(std::move(task));
    if (GtkWidget* window = impl_->window; gtk_widget_get_mapped(window)) impl_->scheduleAfterShown();
}

void HostWindow::setKeepAbove(bool above) { gtk_window_set_keep_above(GTK_WINDOW(impl_->window), above); }

void HostWindow::setOnAllWorkspaces(bool sticky) {
    if (sticky)
        gtk_window_stick(GTK_WINDOW(impl_->window));
    else
        gtk_window_unstick(GTK_WINDOW(impl_->window));
}

void HostWindow::setSkipTaskbar(bool skip) {
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(impl_->window), skip);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(impl_->window), skip);
}

void HostWindow::setTypeHint(TypeHint hint) { gtk_window_set_type_hint(GTK_WINDOW(impl_->window), gdkHint(hint)); }

void HostWindow::setAcceptsFocus(bool accepts) {
    gtk_window_set_accept_focus(GTK_WINDOW(impl_->window), accepts);
    gtk_window_set_focus_on_map(GTK_WINDOW(impl_->window), accepts);
}

void HostWindow::setTitle(const std::string& title) { gtk_window_set_title(GTK_WINDOW(impl_->window), title.c_str()); }

std::uint64_t HostWindow::xid() const {
    GdkWindow* window = gtk_widget_get_window(impl_->window);
    if (!window || !GDK_IS_X11_WINDOW(window)) return 0;
    return gdk_x11_window_get_xid(window);
}

bool HostWindow::hasCompositor() const { return impl_->composited; }

void HostWindow::setShapeProvider(std::function<gfx::Path(Size)> provider) {
    impl_->shapeProvider = std::move(provider);
    impl_->applyShape();
}

void HostWindow::updateShape() { impl_->applyShape(); }

DisplayLink& HostWindow::displayLink() { return *impl_->link; }

}  // namespace lumetto
