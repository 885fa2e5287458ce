#include "platform/assets/InterfaceIcons.h"

#include "platform/base/Paths.h"

namespace lumetto {

std::shared_ptr<gfx::SvgIcon> loadTemplateIcon(const std::string& folder, const std::string& name) {
    // Icon names come from the program's own tables; a name that could leave the folder is no icon.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return nullptr;
    auto resources = paths::resourceDirectory();
    if (resources.empty()) return nullptr;
    // Views hold their icons from the start; the SVG is read when first drawn.
    return gfx::SvgIcon::loadWhenDrawn(resources / folder / (name + ".svg"));
}

std::shared_ptr<gfx::SvgIcon> loadPhosphorImage(const std::string& name) { return loadTemplateIcon("Phosphor", name); }

}  // namespace lumetto
