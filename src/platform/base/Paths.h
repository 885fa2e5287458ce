// Where the program keeps its configuration, its data and finds its resources.
#pragma once

#include <filesystem>

namespace lumetto::paths {

// $XDG_CONFIG_HOME or ~/.config
std::filesystem::path configHome();
// $XDG_DATA_HOME or ~/.local/share
std::filesystem::path dataHome();
// The defaults file: <config home>/lumetto/defaults.json
std::filesystem::path defaultsFile();
// The program's own data folder: <data home>/Lumetto
std::filesystem::path applicationSupport();
// The resources folder beside the executable (build tree) or <prefix>/share/lumetto (installed);
// empty when neither exists.
std::filesystem::path resourceDirectory();
// Lets tests and tools point the lookup at a folder of their choice.
void setResourceDirectoryOverride(const std::filesystem::path& folder);

}  // namespace lumetto::paths
