// One formatted line to the system log.
#pragma once

#include <string>

namespace lumetto {

void logLine(const std::string& line);

}  // namespace lumetto
