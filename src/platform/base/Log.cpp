#include "platform/base/Log.h"

#include <cstdio>
#include <cstdlib>
#include <syslog.h>
#include <unistd.h>

namespace lumetto {

void logLine(const std::string& line) {
    static const bool opened = [] {
        ::openlog("lumetto", LOG_PID, LOG_USER);
        return true;
    }();
    (void)opened;
    ::syslog(LOG_NOTICE, "%s", line.c_str());
    // Run from a terminal, the user sees the line where they started the program; tests ask for it by name.
    if (::isatty(STDERR_FILENO) || std::getenv("LUMETTO_LOG_STDERR")) std::fprintf(stderr, "lumetto: %s\n", line.c_str());
}

}  // namespace lumetto
