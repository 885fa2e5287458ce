// The interface icons: monochrome SVGs in the resources' icon folders, drawn in a tint.
#pragma once

#include <memory>
#include <string>

#include "platform/gfx/SvgIcon.h"

namespace lumetto {

// The icon of that name in a folder of the resources ("Phosphor", "Tabler"), or null when the resources have no
// readable file for it.
std::shared_ptr<gfx::SvgIcon> loadTemplateIcon(const std::string& folder, const std::string& name);
// The same from the "Phosphor" folder.
std::shared_ptr<gfx::SvgIcon> loadPhosphorImage(const std::string& name);

}  // namespace lumetto
