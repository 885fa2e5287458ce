/*
 * Draws an icon over the view's bounds in its tint, through a picture kept under the icon, size
 * and tint.
 */
#include "platform/view/PhosphorIcon.h"

#include "platform/gfx/Context.h"

namespace lumetto {

PhosphorIcon::PhosphorIcon(const std::string& name, gfx::Color tint) : tint(tint), icon_(loadPhosphorImage(name)) {}

void PhosphorIcon::setIcon(std::shared_ptr<gfx::SvgIcon> icon) {
    icon_ = std::move(icon);
    setNeedsDisplay();
}

void PhosphorIcon::draw(gfx::Context& context, const Rect&) {
    if (!icon_) return;
    const Rect b = bounds();
    // The tint is read at draw time; assigning it does not itself request a redraw.
    picture_.draw(context, b, {icon_, b.width(), b.height(), tint.red, tint.green, tint.blue, tint.alpha},
                  [&](gfx::Context& c) { c.drawTemplateIcon(*icon_, b, tint); });
}

}  // namespace lumetto
