// The desktop's "reduce motion" wish: GTK's animations switched off.
#pragma once

namespace lumetto {

// True when the desktop has turned GTK's animations off (gtk-enable-animations false). Needs GTK started.
bool desktopReducesMotion();

}  // namespace lumetto
