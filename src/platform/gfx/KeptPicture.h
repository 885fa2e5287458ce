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
    // Painted in the context's own coordinates and drawing state onto the pixels of the surface it draws on (the
    // layer being drawn when there is one); the box is the area, its corner at (targetX, targetY) there.
    bool onContextPixels = false;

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
// The same on the pixels of the surface the context draws on, flipped or not and inside layers too, for an area
// whose corners fall on them; pictures match for an equal size wherever they land.
std::optional<PicturePlacement> placementOnContextPixels(const Context& context, const Rect& area);
// A picture of what `paint` draws in the current user space, within the placement's box.
std::shared_ptr<Image> paintPicture(const Context& context, const PicturePlacement& placement,
                                    const std::function<void(Context&)>& paint);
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
    // On the pixels of the surface being drawn, flipped or inside a layer too, for an area whose corners fall on
    // them; a move by whole pixels copies the same picture.
    contextPixels,
};
// Nothing where a picture kept for the landing could differ from painting the area.
std::optional<PicturePlacement> keptPlacement(const Context& context, const Rect& area, KeptLanding landing);

// What the first frame after a change of key does when no picture is kept for the new key.
enum class KeptFirstFrame {
    kept,
    // Paints directly; the picture is kept from the next frame of the same key on, so that a part that changes
    // every frame costs no keeping.
    painted,
};

// Up to `capacity` pictures, the one used last first. `paint` draws the part in the current user space and
// within the area (a pixel of margin is kept for antialiased edges, except on the context's pixels, whose
// pictures hold the area only); the key holds everything it reads, relative to the area's corner.
template <class Key>
class KeptPictures {
public:
    // With KeptFirstFrame::painted, `paintedFrames` frames after a change of key are painted directly: a part
    // that changes every few frames costs no keeping either.
    explicit KeptPictures(std::size_t capacity = 1, KeptLanding landing = KeptLanding::anyOffset,
                          KeptFirstFrame firstFrame = KeptFirstFrame::kept, std::size_t paintedFrames = 1)
        : capacity_(std::max<std::size_t>(capacity, 1)), landing_(landing), firstFrame_(firstFrame),
          paintedFrames_(std::max<std::size_t>(paintedFrames, 1)) {}

    template <class Paint>
    void draw(Context& context, const Rect& area, const Key& key, Paint&& paint) {
        draw(context, area, key, std::nullopt, std::forward<Paint>(paint));
    }
    // The same as one layer of opacity `layerAlpha` (none: no layer).
    template <class Paint>
    void draw(Context& context, const Rect& area, const Key& key, std::optional<double> layerAlpha, Paint&& paint) {
        lastDrawCopied_ = false;
        const bool changed = keyChanged(key);
        const auto placement = keptPlacement(context, area, landing_);
        if (!placement) {
            paintInLayer(context, area, layerAlpha, paint);
            return;
        }
        auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
            return entry.placement.matches(*placement) && entry.key == key &&
                   (landing_ != KeptLanding::targetGrid || entry.area == area);
        });
        if (found == entries_.end()) {
            if (changed) {
                paintInLayer(context, area, layerAlpha, paint);
                return;
            }
            auto picture = paintPicture(context, *placement, std::function<void(Context&)>(paint));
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
        lastDrawCopied_ = true;
    }

    void clear() {
        entries_.clear();
        lastKey_.reset();
    }
    std::size_t size() const { return entries_.size(); }
    // How often a picture was painted afresh to be kept.
    std::int64_t paints() const { return paints_; }
    bool lastDrawCopied() const { return lastDrawCopied_; }

private:
    struct Entry {
        Key key;
        PicturePlacement placement;
        Rect area;
        std::shared_ptr<Image> picture;
    };
    // Whether the key changed within the last frames that are painted after a change.
    bool keyChanged(const Key& key) {
        if (firstFrame_ != KeptFirstFrame::painted) return false;
        if (lastKey_ && *lastKey_ == key) {
            if (framesSinceChange_ >= paintedFrames_) return false;
            return ++framesSinceChange_ < paintedFrames_;
        }
        lastKey_ = key;
        framesSinceChange_ = 0;
        return true;
    }

    std::size_t capacity_;
    KeptLanding landing_;
    KeptFirstFrame firstFrame_;
    std::size_t paintedFrames_;
    std::size_t framesSinceChange_ = 0;
    std::deque<Entry> entries_;
    std::optional<Key> lastKey_;
    std::int64_t paints_ = 0;
    bool lastDrawCopied_ = false;
};

// A view's picture: one, on the pixels of the surface it is drawn on, its first frame after a change painted
// directly (a fading highlight changes it every frame, then it holds).
template <class Key>
class KeptViewPicture : public KeptPictures<Key> {
public:
    KeptViewPicture() : KeptPictures<Key>(1, KeptLanding::contextPixels, KeptFirstFrame::painted) {}
};

}  // namespace lumetto::gfx
