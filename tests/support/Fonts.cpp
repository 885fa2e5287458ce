/*
 * Sets FONTCONFIG_FILE once per process, through a static initialiser, and replaces any value the
 * environment already had.
 */
#include "support/Fonts.h"

#include <cstdlib>
#include <string>

namespace lumetto::testing {

void pinFonts() {
    static const bool pinned = [] {
        std::string file = std::string(LUMETTO_SOURCE_DIR) + "/tests/support/fonts/fonts.conf";
        ::setenv("FONTCONFIG_FILE", file.c_str(), 1);
        return true;
    }();
    (void)pinned;
}

}  // namespace lumetto::testing
