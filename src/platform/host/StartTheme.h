// The toolkit's theme waits until the strip is on screen: reading the desktop's theme is about a third of a start,
// and the strip draws every pixel itself.
#pragma once

namespace lumetto {

// Before the toolkit and any other thread start (it writes the environment): until releaseDesktopTheme the
// toolkit reads a theme without rules. A theme the user named for the run (GTK_THEME) loads at once, as asked.
void holdDesktopTheme();

// Loads the desktop's theme in place of the held one; nothing when none was held, and only once.
void releaseDesktopTheme();

}  // namespace lumetto
