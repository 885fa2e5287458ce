/*
 * Watches for the open shortcut and asks for the panel when it fires. A key combination is
 * registered with the hot-key service, which reports it through onHotKey; a double tap is
 * recognised here from single modifier transitions fed to the detector. Both routes end in
 * postOpen, which defers the opening to the main queue. Registration and window keys do nothing
 * until start has run, and changing the shortcut restarts any half-done tap.
 */
#include "app/ShortcutMonitor.h"

#include "app/FocusController.h"
#include "platform/base/MainQueue.h"

namespace lumetto {

// self_ is the lasting owner of the shared pointer, so once the monitor is destroyed the weak
// copies held by callbacks and queued tasks fail to lock.
ShortcutMonitor::ShortcutMonitor(ServiceFactory makeService)
    : makeService_(std::move(makeService)), self_(std::make_shared<ShortcutMonitor*>(this)) {}

ShortcutMonitor::~ShortcutMonitor() = default;

namespace {
ShortcutMonitor::ServiceFactory& sharedFactory() {
    static ShortcutMonitor::ServiceFactory factory;
    return factory;
}
}  // namespace

void ShortcutMonitor::setSharedServiceFactory(ServiceFactory makeService) { sharedFactory() = std::move(makeService); }

// The factory is copied on the first call, so one installed later does not reach this monitor.
ShortcutMonitor& ShortcutMonitor::shared() {
    static ShortcutMonitor* monitor = new ShortcutMonitor(sharedFactory());  // lives for the whole run
    return *monitor;
}

void ShortcutMonitor::start(const OpenShortcut& shortcut) {
    if (installed_) return;
    // Without a service the monitor still counts as installed: a key combination ends as
    // unavailable, while handleWindowKey can still feed a double tap.
    service_ = makeService_ ? makeService_() : nullptr;
    if (service_) {
        std::weak_ptr<ShortcutMonitor*> weak = self_;
        service_->onHotKey = [weak] {
            if (auto self = weak.lock()) (*self)->postOpen();
        };
        service_->onKeyTransition = [weak](const hotkey::KeyTransition& transition) {
            if (auto self = weak.lock()) (*self)->handle(transition);
        };
    }
    installed_ = true;
    // Force the first registration even when the shortcut is the default the monitor was made with.
    shortcut_ = shortcut;
    detector_.reset();
    registerHotKey();
}

void ShortcutMonitor::update(const OpenShortcut& shortcut) {
    if (!installed_) return;
    // An unchanged combination is tried again when it holds no hot key, for example after a failed
    // registration.
    if (shortcut == shortcut_ && hasHotKey()) return;
    shortcut_ = shortcut;
    detector_.reset();
    registerHotKey();
}

void ShortcutMonitor::stop() {
    if (service_) service_->unregisterHotKey();
    service_.reset();
    installed_ = false;
    hotKeyStatus_.reset();
    detector_.reset();
}

hotkey::Registration ShortcutMonitor::registerHotKey() {
    if (service_) service_->unregisterHotKey();
    hotKeyStatus_.reset();
    // The status stays empty here, which tells "not asked for" apart from an attempt that returned
    // unavailable.
    if (!installed_ || isPaused || shortcut_.isDoubleTap) return hotkey::Registration::unavailable;
    auto modifiers = static_cast<keys::ModifierFlags>(shortcut_.modifiers & keys::deviceIndependentMask);
    hotKeyStatus_ =
        service_ ? service_->registerHotKey(shortcut_.keyCode, modifiers) : hotkey::Registration::unavailable;
    return *hotKeyStatus_;
}

bool ShortcutMonitor::hasHotKey() const { return service_ && service_->hasHotKey(); }

bool ShortcutMonitor::observesAllKeys() const { return service_ && service_->observesAllKeys(); }

void ShortcutMonitor::handle(const hotkey::KeyTransition& transition) {
    using Kind = hotkey::KeyTransition::Kind;
    auto tapped = shortcut_.doubleTapModifier();
    // Any other key, another modifier, or a tap with a second modifier held breaks a half-done double tap.
    if (isPaused || !tapped || transition.kind == Kind::otherKeyDown ||
        shortcutModifierForKeyCode(transition.keyCode) != tapped) {
        detector_.reset();
        return;
    }
    bool isDown = transition.kind == Kind::modifierDown;
    // Drops the side-specific bits, so the left and right keys compare alike. With Alt as the
    // shortcut, a press must show just the Alt flag and a release none; Alt pressed while Shift is
    // down shows two flags and resets the tap.
    std::uint64_t held = transition.held & keys::deviceIndependentMask;
    if (isDown ? held != shortcut_.modifiers : held != 0) {
        detector_.reset();
        return;
    }
    if (detector_.handle(isDown, transition.keyCode, transition.time)) postOpen();
}

void ShortcutMonitor::handleWindowKey(const KeyEvent& event) {
    // Where the service sees every program's keys, it has brought this key already.
    if (!installed_ || observesAllKeys()) return;
    using Kind = hotkey::KeyTransition::Kind;
    hotkey::KeyTransition transition;
    transition.time = event.timestamp;
    transition.held = event.modifiers;
    switch (event.type) {
        case KeyEvent::Type::keyUp:
            return;
        case KeyEvent::Type::keyDown:
            transition.kind = Kind::otherKeyDown;
            break;
        case KeyEvent::Type::flagsChanged:
            // Caps Lock and the like break a double tap as any other key does.
            if (!shortcutModifierForKeyCode(event.keyCode)) {
                // A flag change does not say whether the key went down or up, so the set decides:
                // the first event for a key code inserts it as a press, the next erases it as a
                // release.
                transition.kind = Kind::otherKeyDown;
            } else if (windowHeldModifiers_.erase(event.keyCode) > 0) {
                transition.kind = Kind::modifierUp;
                transition.keyCode = event.keyCode;
            } else {
                windowHeldModifiers_.insert(event.keyCode);
                transition.kind = Kind::modifierDown;
                transition.keyCode = event.keyCode;
            }
            break;
    }
    handle(transition);
}

void ShortcutMonitor::postOpen() {
    std::weak_ptr<ShortcutMonitor*> weak = self_;
    MainQueue::shared().post([weak] {
        auto self = weak.lock();
        if (!self) return;
        // Chosen when the task runs, so a handler set after the key press is still used.
        if ((*self)->onOpen) {
            (*self)->onOpen();
        } else {
            FocusController::shared().open();
        }
    });
}

}  // namespace lumetto
