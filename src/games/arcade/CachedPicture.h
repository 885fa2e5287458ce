// A part of a game's picture that stays the same over many frames (the hearts, a wall of bricks, the settled
// cells of a well), painted once into an image on the device-pixel grid and copied while its key stays the same.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/base/Geometry.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Image.h"

namespace lumetto {

namespace picturecache {

// Whether a picture of `area` (user space) rendered at the device scale lands pixel for pixel: a plain
// translation at a whole-pixel scale that puts area's corners on pixel corners, at full alpha.
bool landsOnPixels(const gfx::Context& context, const Rect& area);

// Renders into an image of area at the given scale, in the same user space as the context it will be copied to.
std::shared_ptr<gfx::Image> render(const Rect& area, double scale, const std::function<void(gfx::Context&)>& draw);

void paint(gfx::Context& context, const gfx::Image& picture, const Rect& area);

}  // namespace picturecache

// Lives in the session beside the model and is handed to the drawing.
template <class Key>
class CachedPicture {
public:
    // Draws what `draw` draws within `area`: from the kept picture while the key, area and device scale are those
    // it was painted for, otherwise straight into the context where a copy would not land pixel for pixel.
    // `draw` must read nothing the key leaves out, and draw nothing outside `area`.
    template <class Draw>
    void draw(gfx::Context& context, const Rect& area, const Key& key, const Draw& draw) {
        if (!picturecache::landsOnPixels(context, area)) {
            draw(context);
            return;
        }
        const double scale = context.deviceScale();
        if (!(picture_ && key_ == key && area_ == area && scale_ == scale)) {
            picture_ = picturecache::render(area, scale, draw);
            key_ = key;
            area_ = area;
            scale_ = scale;
            ++renders_;
        }
        if (picture_) picturecache::paint(context, *picture_, area);
    }

    // How often the picture was painted afresh.
    int renders() const { return renders_; }

private:
    std::shared_ptr<gfx::Image> picture_;
    std::optional<Key> key_;
    Rect area_;
    double scale_ = 0;
    int renders_ = 0;
};

}  // namespace lumetto
