// One formatted line to the system log (the journal: `journalctl -t lumetto`), and to stderr when that is
// a terminal.
#pragma once

#include <string>

namespace lumetto {

void logLine(const std::string& line);

}  // namespace lumetto
