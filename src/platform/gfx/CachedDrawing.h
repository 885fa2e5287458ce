// A part of a picture kept as device pixels and copied on later frames while what it shows stays the same.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/gfx/Context.h"

namespace lumetto::gfx {

class CachedDrawing {
public:
    CachedDrawing();
    ~CachedDrawing();
    CachedDrawing(CachedDrawing&&) noexcept;
    CachedDrawing& operator=(CachedDrawing&&) noexcept;

    // Paints `paint`, which draws only inside `area` (current coordinates). The first frame after `forget` paints
    // directly, so a picture that changes every frame costs no copy; later frames copy the pixels kept. Wherever
    // a copy could differ from painting it paints directly: a transform other than a translation, an area off
    // the device pixel grid, a global alpha below 1, a shadow or another blend mode.
    void draw(Context& context, const Rect& area, const std::function<void(Context&)>& paint);
    // What the picture is made of changed.
    void forget();
    // Whether the last draw copied kept pixels.
    bool lastDrawCopied() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A kept picture that is forgotten when its key changes: the key holds everything the picture is made of.
template <class Key>
class KeyedDrawing {
public:
    void draw(Context& context, const Rect& area, const Key& key, const std::function<void(Context&)>& paint) {
        if (!key_ || !(*key_ == key)) {
            drawing_.forget();
            key_ = key;
        }
        drawing_.draw(context, area, paint);
    }
    void forget() {
        drawing_.forget();
        key_.reset();
    }
    bool lastDrawCopied() const { return drawing_.lastDrawCopied(); }

private:
    std::optional<Key> key_;
    CachedDrawing drawing_;
};

}  // namespace lumetto::gfx
