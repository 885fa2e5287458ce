#include "platform/base/Log.h"

#include <cstdio>
#include <cstdlib>
#include <syslog.h>

namespace lumetto {

void logLine(const std::string& line) {
    static const bool opened = [] {
        ::openlog("lumetto", LOG_PID, LOG_USER);
        return true;
    }();
    (void)opened;
    ::syslog(LOG_NOTICE, "%s", line.c_str());
    // A copy on stderr helps when the program runs from a terminal or under a test.
    if (std::getenv("LUMETTO_LOG_STDERR")) std::fprintf(stderr, "lumetto: %s\n", line.c_str());
}

}  // namespace lumetto
