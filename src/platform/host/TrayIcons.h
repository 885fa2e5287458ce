// The tray item's and menu's icons, rendered at build time into the resources (tools/trayicons).
// Internal to the GTK host.
#pragma once

#include <filesystem>
#include <string>

namespace lumetto::tray {

// The icon folder handed to the tray host as its theme path: <resources>/TrayIcons; empty when not found.
std::filesystem::path iconFolder();

// The item's icon "lumetto-<phosphorName>" when the folder holds it, else "".
std::string themeIconName(const std::filesystem::path& folder, const std::string& phosphorName);

// The symbolic icon "lumetto-<phosphorName>-symbolic", which a menu draws in its own text colour, when the folder
// holds it, else "".
std::string symbolicIconName(const std::filesystem::path& folder, const std::string& phosphorName);

}  // namespace lumetto::tray
