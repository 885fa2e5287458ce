// The desktop's implementations of the shell's interfaces: what the program's main and the host tests install.
#pragma once

#include "app/FocusController.h"

namespace lumetto {

// The screens and the active window of the X11 desktop.
PanelDesktop desktopPanelDesktop();
// Key names from the server's layout and the X11 hot-key service, for every later use.
void installDesktopServices();

}  // namespace lumetto
