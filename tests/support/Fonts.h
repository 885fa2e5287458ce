// Pins the fonts that drawing tests measure and draw with.
#pragma once

namespace lumetto::testing {

// Points fontconfig at tests/support/fonts/fonts.conf (Inter and DejaVu only). Must run before the first text
// is laid out in the process; calling it again does nothing.
void pinFonts();

}  // namespace lumetto::testing
