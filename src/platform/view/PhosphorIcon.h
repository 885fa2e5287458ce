// A view of one interface icon, drawn in a tint.
#pragma once

#include "platform/assets/InterfaceIcons.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/KeptPicture.h"
#include "platform/gfx/SvgIcon.h"
#include "platform/view/View.h"

#include <memory>
#include <string>
#include <tuple>

namespace lumetto {

// A view showing one icon in its tint; an icon that is missing leaves the view empty but tinted.
class PhosphorIcon : public View {
public:
    PhosphorIcon(const std::string& name, gfx::Color tint);
    gfx::Color tint;
    void setIcon(std::shared_ptr<gfx::SvgIcon> icon);
    bool hasImage() const { return icon_ != nullptr; }
    void draw(gfx::Context& context, const Rect& dirty) override;

private:
    std::shared_ptr<gfx::SvgIcon> icon_;
    // The icon (held, so that another icon never takes its address while a picture of it is kept), its size and
    // its tint.
    gfx::KeptPictures<std::tuple<std::shared_ptr<gfx::SvgIcon>, double, double, double, double, double, double>>
        picture_;
};

}  // namespace lumetto
