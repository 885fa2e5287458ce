// Parts of a drawing that stay the same over many frames, painted once onto the device-pixel grid and copied
// while what they show, the device scale and their offset within a device pixel stay the same.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/base/Geometry.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Image.h"

namespace lumetto::gfx {

// Where a picture of an area falls on the device pixels: its whole-pixel box, in device pixels from the
// drawing's bottom-left corner.
struct PicturePlacement {
    double scale = 1;
    // The box in the current user space and in whole device pixels.
    Rect box;
    int pixelWidth = 0, pixelHeight = 0;
    // The area's corner and size in device pixels relative to the box; equal for pictures that match.
    double offsetX = 0, offsetY = 0, width = 0, height = 0;
    // Painted on a surface as large as the target from its top-left corner down to the box, whose corner lies at
    // (targetX, targetY) there; the translation that puts the current user space on it.
    bool fromTargetCorner = false;
    int targetX = 0, targetY = 0;
    double shiftX = 0, shiftY = 0;

    // Whether the area's corners fall on device pixel corners.
    bool onWholePixels() const;
    bool matches(const PicturePlacement& other) const {
        return scale == other.scale && offsetX == other.offsetX && offsetY == other.offsetY && width == other.width &&
               height == other.height;
    }
};

// None where a copy could differ from painting: a transform beyond a translation, a scale that is not whole, a
// global alpha below 1 (overlapping parts would blend as one), a shadow or a blend other than normal, a flipped
// context or an empty area.
std::optional<PicturePlacement> placementOnPixels(const Context& context, const Rect& area);
// The same on the target's own pixel grid, at any device scale: every sampling and rounding (scaled pixel art
// above all) comes out as on the target; pictures match for an equal area at the same phase of the translation.
std::optional<PicturePlacement> placementOnTargetGrid(const Context& context, const Rect& area);
// A picture of what `paint` draws in the current user space, within the placement's box.
std::shared_ptr<Image> paintPicture(const PicturePlacement& placement, const std::function<void(Context&)>& paint);
// Copies a picture made for an equal placement onto its pixels, at the given opacity.
void copyPicture(Context& context, const Image& picture, const PicturePlacement& placement, double alpha = 1);
// `paint` straight onto the context, as one layer of the given opacity when there is one; the layer covers only
// the area's pixels.
void paintInLayer(Context& context, const Rect& area, std::optional<double> layerAlpha,
                  const std::function<void(Context&)>& paint);

// Which placements a picture is kept for.
enum class KeptLanding {
    // Any offset within a device pixel; each offset is a picture of its own.
    anyOffset,
    // Only an area whose corners fall on device pixel corners; elsewhere the part is painted.
    wholePixels,
    // Painted on the target's own grid, at any device scale, for the same area in the current user space.
    targetGrid,
};

// Up to `capacity` pictures, the one used last first. `paint` draws the part in the current user space and
// within the area (a pixel of margin is kept for antialiased edges); the key holds everything it reads, relative
// to the area's corner.
template <class Key>
class KeptPictures {
public:
    explicit KeptPictures(std::size_t capacity = 1, KeptLanding landing = KeptLanding::anyOffset)
        : capacity_(std::max<std::size_t>(capacity, 1)), landing_(landing) {}

    template <class Paint>
    void draw(Context& context, const Rect& area, const Key& key, Paint&& paint) {
        draw(context, area, key, std::nullopt, std::forward<Paint>(paint));
    }
    // The same as one layer of opacity `layerAlpha` (none: no layer).
    template <class Paint>
    void draw(Context& context, const Rect& area, const Key& key, std::optional<double> layerAlpha, Paint&& paint) {
        const auto placement = landing_ == KeptLanding::targetGrid ? placementOnTargetGrid(context, area)
                                                                   : placementOnPixels(context, area);
        if (!placement || (landing_ == KeptLanding::wholePixels && !placement->onWholePixels())) {
            paintInLayer(context, area, layerAlpha, paint);
            return;
        }
        auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
            return entry.placement.matches(*placement) && entry.key == key &&
                   (landing_ != KeptLanding::targetGrid || entry.area == area);
        });
        if (found == entries_.end()) {
            auto picture = paintPicture(*placement, std::function<void(Context&)>(paint));
            if (!picture) {
                paintInLayer(context, area, layerAlpha, paint);
                return;
            }
            ++paints_;
            if (entries_.size() >= capacity_) entries_.pop_back();
            entries_.push_front(Entry{key, *placement, area, std::move(picture)});
        } else if (found != entries_.begin()) {
            Entry entry = std::move(*found);
            entries_.erase(found);
            entries_.push_front(std::move(entry));
        }
        copyPicture(context, *entries_.front().picture, *placement, layerAlpha.value_or(1));
    }

    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }
    // How often a picture was painted afresh to be kept.
    std::int64_t paints() const { return paints_; }

private:
    struct Entry {
        Key key;
        PicturePlacement placement;
        Rect area;
        std::shared_ptr<Image> picture;
    };
    std::size_t capacity_;
    KeptLanding landing_;
    std::deque<Entry> entries_;
    std::int64_t paints_ = 0;
};

}  // namespace lumetto::gfx
