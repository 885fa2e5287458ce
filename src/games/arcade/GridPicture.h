// Pictures that come out the same in most frames (a sprite, a formation, a shaded buddy), painted once on the
// device-pixel grid and copied while what they show and their offset within a device pixel stay the same.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/base/Geometry.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Image.h"

namespace lumetto::gridpicture {

// Where an area of the current user space falls on the device pixels, for a plain translation at a whole
// device scale; anything else (a scaled, rotated or flipped drawing) has no placement.
struct Placement {
    double scale = 1;
    // The area's corner within its device pixel.
    double offsetX = 0, offsetY = 0;
    // The picture's box in device pixels from the user origin, a pixel wider on each side for antialiased edges.
    double pixelX = 0, pixelY = 0, pixelsWide = 0, pixelsHigh = 0;
    double originX = 0, originY = 0;  // the user origin in device pixels

    bool fits(const Placement& o) const {
        return scale == o.scale && offsetX == o.offsetX && offsetY == o.offsetY && pixelsWide == o.pixelsWide &&
               pixelsHigh == o.pixelsHigh;
    }
};

std::optional<Placement> place(const gfx::Context& context, const Rect& area);
// Runs `paint` (drawing in the user space the placement was taken in) into a new picture.
std::shared_ptr<gfx::Image> render(const Placement& placement, const std::function<void(gfx::Context&)>& paint);
void copy(gfx::Context& context, const Placement& placement, const gfx::Image& picture, double alpha);
// `paint` straight onto the context, as one layer of the given opacity when there is one; the layer covers
// only the area's pixels.
void paintDirectly(gfx::Context& context, const Rect& area, std::optional<double> layerAlpha,
                   const std::function<void(gfx::Context&)>& paint);

// Holds the last few pictures. `Key` names everything the picture shows relative to the area's corner; two
// equal keys must paint the same thing (moved with the area).
template <class Key>
class Cache {
public:
    explicit Cache(std::size_t capacity = 1) : capacity_(std::max<std::size_t>(capacity, 1)) {}

    // Draws what `paint` draws inside `area` (user space); `paint` must draw nothing outside the area.
    void draw(gfx::Context& context, const Rect& area, const Key& key,
              const std::function<void(gfx::Context&)>& paint) {
        draw(context, area, key, std::nullopt, paint);
    }
    // The same as one layer of opacity `alpha`.
    void draw(gfx::Context& context, const Rect& area, const Key& key, double alpha,
              const std::function<void(gfx::Context&)>& paint) {
        draw(context, area, key, std::optional<double>(alpha), paint);
    }

    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        Key key;
        Placement placement;
        std::shared_ptr<gfx::Image> picture;
    };

    void draw(gfx::Context& context, const Rect& area, const Key& key, std::optional<double> layerAlpha,
              const std::function<void(gfx::Context&)>& paint) {
        const std::optional<Placement> at = place(context, area);
        if (!at) {
            paintDirectly(context, area, layerAlpha, paint);
            return;
        }
        auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& e) { return e.placement.fits(*at) && e.key == key; });
        if (found == entries_.end()) {
            std::shared_ptr<gfx::Image> picture = render(*at, paint);
            if (!picture) {
                paintDirectly(context, area, layerAlpha, paint);
                return;
            }
            if (entries_.size() >= capacity_) entries_.pop_back();
            entries_.push_front(Entry{key, *at, std::move(picture)});
            found = entries_.begin();
        }
        copy(context, *at, *found->picture, layerAlpha.value_or(1));
    }

    std::size_t capacity_;
    std::deque<Entry> entries_;
};

}  // namespace lumetto::gridpicture
