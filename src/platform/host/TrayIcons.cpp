/*
 * Finds icon files in the resources and answers with theme icon names, not paths. An empty folder
 * or a missing file gives an empty result instead of an error.
 */
#include "platform/host/TrayIcons.h"

#include "platform/base/Paths.h"

namespace lumetto::tray {

namespace {

bool isFile(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::is_regular_file(file, error);
}

}  // namespace

std::filesystem::path iconFolder() {
    auto resources = paths::resourceDirectory();
    if (resources.empty()) return {};
    auto folder = resources / "TrayIcons";
    std::error_code error;
    return std::filesystem::is_directory(folder, error) ? folder : std::filesystem::path{};
}

std::string themeIconName(const std::filesystem::path& folder, const std::string& phosphorName) {
    std::string name = "lumetto-" + phosphorName;
    return !folder.empty() && isFile(folder / (name + ".png")) ? name : std::string{};
}

std::string symbolicIconName(const std::filesystem::path& folder, const std::string& phosphorName) {
    std::string name = "lumetto-" + phosphorName + "-symbolic";
    // The file has a suffix that the name lacks: "gear-fill" looks for
    // "lumetto-gear-fill-symbolic.symbolic.png" but returns "lumetto-gear-fill-symbolic".
    return !folder.empty() && isFile(folder / (name + ".symbolic.png")) ? name : std::string{};
}

}  // namespace lumetto::tray
