#include "platform/view/PhosphorIcon.h"

#include "platform/base/Paths.h"
#include "platform/gfx/Context.h"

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

PhosphorIcon::PhosphorIcon(const std::string& name, gfx::Color tint) : tint(tint), icon_(loadPhosphorImage(name)) {}

void PhosphorIcon::setIcon(std::shared_ptr<gfx::SvgIcon> icon) {
    icon_ = std::move(icon);
    setNeedsDisplay();
}

void PhosphorIcon::draw(gfx::Context& context, const Rect&) {
    if (!icon_) return;
    const Rect b = bounds();
    picture_.draw(context, b, {icon_, b.width(), b.height(), tint.red, tint.green, tint.blue, tint.alpha},
                  [&](gfx::Context& c) { c.drawTemplateIcon(*icon_, b, tint); });
}

}  // namespace lumetto
