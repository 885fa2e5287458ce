/*
 * Connects the shell's interfaces to the desktop's screen, window, key layout and hot-key
 * functions by handing over their addresses.
 */
#include "app/desktop/DesktopServices.h"

#include "platform/keys/OpenShortcut.h"
#include "app/ShortcutMonitor.h"
#include "platform/host/Screens.h"
#include "platform/hotkey/HotKeyService.h"
#include "platform/hotkey/KeyLayout.h"
#include "platform/workspace/ActiveWindow.h"

namespace lumetto {

PanelDesktop desktopPanelDesktop() {
    return {.screens = &currentScreens,
            .activeWindow = &workspace::activeWindow,
            .activateWindow = &workspace::activateWindow,
            .relinquishFocus = &workspace::relinquishFocus};
}

// Must run before the first ShortcutMonitor::shared call, which takes its copy of the factory
// then.
void installDesktopServices() {
    setKeyLayoutLookup(&hotkey::layoutKeyText);
    ShortcutMonitor::setSharedServiceFactory(&hotkey::makeHotKeyService);
}

}  // namespace lumetto
