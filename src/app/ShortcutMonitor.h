// Turns the open shortcut, a hot key or a double tap of one modifier, into opening the panel.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "platform/keys/DoubleTapDetector.h"
#include "platform/keys/OpenShortcut.h"
#include "platform/hotkey/HotKeyService.h"
#include "platform/keys/KeyEvent.h"

namespace lumetto {

class ShortcutMonitor {
public:
    using ServiceFactory = std::function<std::unique_ptr<hotkey::HotKeyService>()>;

    // The service is made by `start`; none means the monitor watches nothing.
    explicit ShortcutMonitor(ServiceFactory makeService = {});
    ~ShortcutMonitor();
    ShortcutMonitor(const ShortcutMonitor&) = delete;
    ShortcutMonitor& operator=(const ShortcutMonitor&) = delete;

    // The program's monitor, over the service the desktop installed before its first use.
    static ShortcutMonitor& shared();
    static void setSharedServiceFactory(ServiceFactory makeService);

    // Set by the settings page while it records a new shortcut: no hot key, no double tap. After clearing it
    // the page calls `registerHotKey`.
    bool isPaused = false;

    // Run on the main queue when the shortcut fires, never inside the key event. Empty: the focus controller
    // opens the panel.
    std::function<void()> onOpen;

    // Connects to the display and watches keys; once per run.
    void start(const OpenShortcut& shortcut);
    // Stores a changed shortcut and registers it again; nothing before `start`.
    void update(const OpenShortcut& shortcut);
    // Releases the hot key and the display connection.
    void stop();

    // Drops any hot key and, for a key combination while running and not paused, registers it again.
    // The outcome is kept in `hotKeyStatus`.
    hotkey::Registration registerHotKey();

    const OpenShortcut& shortcut() const { return shortcut_; }
    const DoubleTapDetector& detector() const { return detector_; }
    bool isInstalled() const { return installed_; }
    bool hasHotKey() const;
    // The last registration attempt; none when no hot key was asked for (a double tap, paused, not started).
    std::optional<hotkey::Registration> hotKeyStatus() const { return hotKeyStatus_; }
    // False where keys pressed in other programs cannot be seen, so a double tap works only in ours.
    bool observesAllKeys() const;

    // One key change from the service (or from our own window's key events).
    void handle(const hotkey::KeyTransition& transition);
    // A key event of the program's own window. Where the service cannot see every program's keys (no XInput2
    // 2.1), these feed the double tap, so it still works while our window has the keyboard.
    void handleWindowKey(const KeyEvent& event);

private:
    void postOpen();

    ServiceFactory makeService_;
    OpenShortcut shortcut_;
    DoubleTapDetector detector_;
    std::unique_ptr<hotkey::HotKeyService> service_;
    std::optional<hotkey::Registration> hotKeyStatus_;
    bool installed_ = false;
    // The modifier keys our window has seen go down and not yet up.
    std::set<keys::KeyCode> windowHeldModifiers_;
    // Lets queued open actions notice that their monitor is gone.
    std::shared_ptr<ShortcutMonitor*> self_;
};

}  // namespace lumetto
