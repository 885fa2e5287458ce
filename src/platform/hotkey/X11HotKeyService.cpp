// The hot key as a passive key grab on the root window; modifier taps from XInput2 raw key events.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "platform/base/Log.h"
#include "platform/hotkey/HotKeyService.h"
#include "platform/keys/KeyTable.h"

namespace lumetto::hotkey {

std::string_view toString(Registration registration) {
    switch (registration) {
        case Registration::registered:
            return "registered";
        case Registration::taken:
            return "taken";
        case Registration::refused:
            return "refused";
        case Registration::unavailable:
            return "unavailable";
    }
    return "refused";
}

namespace {

// Collects the first X error of one display while it is installed; errors of other displays (GDK's) go to the
// handler that was there before. The error handler is process-wide, so it is installed only around a sync.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display_(display) {
        XSync(display_, False);
        trapped_ = display_;
        error_ = 0;
        previous_ = XSetErrorHandler(&ErrorTrap::handle);
    }
    ~ErrorTrap() { finish(); }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits for the server's answer to every request made so far; the first error code, or 0.
    int finish() {
        if (!active_) return error_;
        XSync(display_, False);
        XSetErrorHandler(previous_);
        trapped_ = nullptr;
        active_ = false;
        return error_;
    }

private:
    static int handle(Display* display, XErrorEvent* event) {
        if (display == trapped_) {
            if (error_ == 0) error_ = event->error_code;
            return 0;
        }
        return previous_ ? previous_(display, event) : 0;
    }

    Display* display_;
    bool active_ = true;
    static inline Display* trapped_ = nullptr;
    static inline int error_ = 0;
    static inline XErrorHandler previous_ = nullptr;
};

struct ModifierKey {
    keys::KeyCode keyCode;
    keys::ModifierFlags flag;
};

constexpr std::array<ModifierKey, 8> modifierKeys{{
    {keys::shift, keys::shiftFlag},
    {keys::rightShift, keys::shiftFlag},
    {keys::control, keys::controlFlag},
    {keys::rightControl, keys::controlFlag},
    {keys::option, keys::optionFlag},
    {keys::rightOption, keys::optionFlag},
    {keys::command, keys::commandFlag},
    {keys::rightCommand, keys::commandFlag},
}};

// Which X modifier bits the server's current modifier map gives to Alt, Super, Num Lock and Scroll Lock.
struct ModifierMasks {
    unsigned alt = Mod1Mask;
    unsigned super = Mod4Mask;
    unsigned numLock = Mod2Mask;
    unsigned scrollLock = 0;

    static ModifierMasks read(Display* display) {
        ModifierMasks masks;
        XModifierKeymap* map = XGetModifierMapping(display);
        if (!map) return masks;
        std::optional<unsigned> alt, super, numLock, scrollLock;
        for (int mod = Mod1MapIndex; mod <= Mod5MapIndex; ++mod) {
            for (int k = 0; k < map->max_keypermod; ++k) {
                KeyCode code = map->modifiermap[mod * map->max_keypermod + k];
                if (code == 0) continue;
                unsigned mask = 1u << mod;
                for (int level = 0; level < 2; ++level) {
                    KeySym sym = XkbKeycodeToKeysym(display, code, 0, level);
                    if ((sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Meta_L) && !alt) alt = mask;
                    if ((sym == XK_Super_L || sym == XK_Super_R) && !super) super = mask;
                    if (sym == XK_Num_Lock && !numLock) numLock = mask;
                    if (sym == XK_Scroll_Lock && !scrollLock) scrollLock = mask;
                }
            }
        }
        XFreeModifiermap(map);
        masks.alt = alt.value_or(masks.alt);
        masks.super = super.value_or(masks.super);
        masks.numLock = numLock.value_or(masks.numLock);
        masks.scrollLock = scrollLock.value_or(0);
        return masks;
    }

    unsigned fromFlags(keys::ModifierFlags flags) const {
        unsigned mask = 0;
        if (flags & keys::shiftFlag) mask |= ShiftMask;
        if (flags & keys::controlFlag) mask |= ControlMask;
        if (flags & keys::optionFlag) mask |= alt;
        if (flags & keys::commandFlag) mask |= super;
        return mask;
    }

    // Every combination of the lock keys, so that Caps Lock or Num Lock being on does not hide the hot key.
    std::vector<unsigned> lockVariants() const {
        std::vector<unsigned> locks{LockMask};
        for (unsigned extra : {numLock, scrollLock})
            if (extra != 0 && std::find(locks.begin(), locks.end(), extra) == locks.end()) locks.push_back(extra);
        std::vector<unsigned> variants;
        for (unsigned subset = 0; subset < (1u << locks.size()); ++subset) {
            unsigned mask = 0;
            for (std::size_t i = 0; i < locks.size(); ++i)
                if (subset & (1u << i)) mask |= locks[i];
            variants.push_back(mask);
        }
        return variants;
    }

    unsigned allLocks() const { return LockMask | numLock | scrollLock; }
};

class X11HotKeyService;

struct EventSource {
    GSource base;
    X11HotKeyService* owner;
    // The connection's tag in the source.
    gpointer fd;
};

class X11HotKeyService final : public HotKeyService {
public:
    explicit X11HotKeyService(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
        Bool supported = False;
        // Held keys then repeat as presses only, which is how a repeat is told from a new press.
        XkbSetDetectableAutoRepeat(display_, True, &supported);
        selectRawKeys();
        attachSource();
    }

    ~X11HotKeyService() override {
        unregisterHotKey();
        if (source_) {
            g_source_destroy(source_);
            g_source_unref(source_);
        }
        XCloseDisplay(display_);
    }

    X11HotKeyService(const X11HotKeyService&) = delete;
    X11HotKeyService& operator=(const X11HotKeyService&) = delete;

    Registration registerHotKey(keys::KeyCode keyCode, keys::ModifierFlags modifiers) override {
        unregisterHotKey();
        auto hardware = keys::toX11Keycode(keyCode);
        if (!hardware) return Registration::refused;
        masks_ = ModifierMasks::read(display_);
        unsigned mods = masks_.fromFlags(modifiers);
        auto variants = masks_.lockVariants();
        ErrorTrap trap(display_);
        for (unsigned variant : variants)
            XGrabKey(display_, static_cast<int>(*hardware), mods | variant, root_, False, GrabModeAsync, GrabModeAsync);
        int error = trap.finish();
        if (error != 0) {
            // Some variants may have been granted before one was refused; none may stay behind.
            ungrab(*hardware, mods, variants);
            return error == BadAccess ? Registration::taken : Registration::refused;
        }
        grab_ = Grab{*hardware, mods};
        return Registration::registered;
    }

    void unregisterHotKey() override {
        if (!grab_) return;
        ungrab(grab_->keycode, grab_->mods, masks_.lockVariants());
        grab_.reset();
        hotKeyDown_ = false;
    }

    bool hasHotKey() const override { return grab_.has_value(); }
    bool observesAllKeys() const override { return observesRawKeys_; }

    void drainEvents() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            handle(event);
        }
    }

    Display* display() const { return display_; }

private:
    struct Grab {
        unsigned keycode;
        unsigned mods;
    };

    void ungrab(unsigned keycode, unsigned mods, const std::vector<unsigned>& variants) {
        ErrorTrap trap(display_);
        for (unsigned variant : variants) XUngrabKey(display_, static_cast<int>(keycode), mods | variant, root_);
        trap.finish();
    }

    void selectRawKeys() {
        int event = 0, error = 0;
        if (!XQueryExtension(display_, "XInputExtension", &xiOpcode_, &event, &error)) return;
        // Raw events reach the root window even while another client grabs the keyboard from 2.1 on.
        int major = 2, minor = 2;
        if (XIQueryVersion(display_, &major, &minor) != Success || (major == 2 && minor < 1)) return;
        std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
        XISetMask(bits.data(), XI_RawKeyPress);
        XISetMask(bits.data(), XI_RawKeyRelease);
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(bits.size()), bits.data()};
        ErrorTrap trap(display_);
        XISelectEvents(display_, root_, &mask, 1);
        observesRawKeys_ = trap.finish() == 0;
    }

    void attachSource() {
        // Only a readable connection is read from: asking the server's socket on every pass of the main loop
        // costs two reads a frame while the panel animates. Events already read (say, while a request waited
        // for its reply) are in the queue and count at once. Nothing is flushed here either (Xlib's flush reads
        // the socket too): every request of this connection waits for the server's answer where it is made.
        static GSourceFuncs funcs = {[](GSource* source, gint* timeout) -> gboolean {
                                         *timeout = -1;
                                         Display* display = reinterpret_cast<EventSource*>(source)->owner->display();
                                         return XEventsQueued(display, QueuedAlready) > 0;
                                     },
                                     [](GSource* source) -> gboolean {
                                         auto* events = reinterpret_cast<EventSource*>(source);
                                         Display* display = events->owner->display();
                                         if (g_source_query_unix_fd(source, events->fd) & G_IO_IN)
                                             return XPending(display) > 0;
                                         return XEventsQueued(display, QueuedAlready) > 0;
                                     },
                                     [](GSource* source, GSourceFunc, gpointer) -> gboolean {
                                         reinterpret_cast<EventSource*>(source)->owner->drainEvents();
                                         return G_SOURCE_CONTINUE;
                                     },
                                     nullptr,
                                     nullptr,
                                     nullptr};
        source_ = g_source_new(&funcs, sizeof(EventSource));
        reinterpret_cast<EventSource*>(source_)->owner = this;
        g_source_set_name(source_, "lumetto hot key");
        reinterpret_cast<EventSource*>(source_)->fd = g_source_add_unix_fd(source_, ConnectionNumber(display_), G_IO_IN);
        g_source_attach(source_, nullptr);
    }

    void handle(XEvent& event) {
        if (event.type == GenericEvent && event.xcookie.extension == xiOpcode_) {
            if (XGetEventData(display_, &event.xcookie)) {
                if (event.xcookie.evtype == XI_RawKeyPress || event.xcookie.evtype == XI_RawKeyRelease) {
                    const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
                    rawKey(event.xcookie.evtype == XI_RawKeyPress, static_cast<unsigned>(raw->detail), raw->time);
                }
                XFreeEventData(display_, &event.xcookie);
            }
            return;
        }
        if (event.type == KeyPress && matchesGrab(event.xkey)) {
            if (!hotKeyDown_) {
                hotKeyDown_ = true;
                if (onHotKey) onHotKey();
            }
        } else if (event.type == KeyRelease && grab_ && event.xkey.keycode == grab_->keycode) {
            hotKeyDown_ = false;
        } else if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
        }
    }

    bool matchesGrab(const XKeyEvent& key) const {
        return grab_ && key.keycode == grab_->keycode && (key.state & ~masks_.allLocks() & 0xFF) == grab_->mods;
    }

    // Keeps only which modifier keys are down; the code of any other key is dropped here.
    void rawKey(bool isDown, unsigned hardware, Time time) {
        auto code = keys::fromX11Keycode(hardware);
        const ModifierKey* modifier = nullptr;
        for (std::size_t i = 0; code && i < modifierKeys.size(); ++i)
            if (modifierKeys[i].keyCode == *code) {
                // Typing tools such as xdotool release a modifier twice; a release of a key that is not down
                // changes no modifier, so it must not break a double tap.
                if (!isDown && !heldKeys_[i]) return;
                modifier = &modifierKeys[i];
                heldKeys_[i] = isDown;
            }
        KeyTransition transition;
        transition.time = static_cast<double>(time) / 1000.0;
        if (modifier) {
            transition.kind = isDown ? KeyTransition::Kind::modifierDown : KeyTransition::Kind::modifierUp;
            transition.keyCode = modifier->keyCode;
        } else if (isDown) {
            transition.kind = KeyTransition::Kind::otherKeyDown;
        } else {
            return;
        }
        for (std::size_t i = 0; i < modifierKeys.size(); ++i)
            if (heldKeys_[i]) transition.held |= modifierKeys[i].flag;
        if (onKeyTransition) onKeyTransition(transition);
    }

    Display* display_;
    Window root_;
    GSource* source_ = nullptr;
    int xiOpcode_ = -1;
    bool observesRawKeys_ = false;
    ModifierMasks masks_;
    std::optional<Grab> grab_;
    bool hotKeyDown_ = false;
    std::array<bool, modifierKeys.size()> heldKeys_{};
};

}  // namespace

std::unique_ptr<HotKeyService> makeHotKeyService() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        logLine("Global shortcut unavailable: no X display");
        return nullptr;
    }
    return std::make_unique<X11HotKeyService>(display);
}

bool keysObservableEverywhere() {
    static const bool observable = [] {
        Display* display = XOpenDisplay(nullptr);
        if (!display) return false;
        int opcode = 0, event = 0, error = 0;
        int major = 2, minor = 2;
        const bool ok = XQueryExtension(display, "XInputExtension", &opcode, &event, &error) &&
                        XIQueryVersion(display, &major, &minor) == Success && (major > 2 || minor >= 1);
        XCloseDisplay(display);
        return ok;
    }();
    return observable;
}

}  // namespace lumetto::hotkey
