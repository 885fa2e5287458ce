// Phosphor icons turned into what a tray host and menu items take: PNG files and symbolic icons in an icon folder.
// Internal to the GTK host.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <optional>
#include <string>

namespace lumetto::tray {

struct Tint {
    double red, green, blue, alpha;
};

// The folder the tray host reads the item's icons from: $XDG_RUNTIME_DIR/lumetto/icons, or the cache folder.
std::filesystem::path iconFolder();

// Renders resources/Phosphor/<phosphorName>.svg as <folder>/<iconName>.png and in the hicolor sizes under
// <folder>/hicolor, in an outline of the second colour when one is given. False when the SVG is missing or a
// file cannot be written.
bool writeThemeIcon(const std::filesystem::path& folder, const std::string& iconName, const std::string& phosphorName,
                    Tint tint, const std::optional<Tint>& outline);

// Writes the icon as the symbolic icon "lumetto-<phosphorName>-symbolic" in the folder and answers that name, so
// that a menu draws it in its own text colour; "" when the SVG is missing or cannot be written.
std::string writeSymbolicIcon(const std::filesystem::path& folder, const std::string& phosphorName);

}  // namespace lumetto::tray
