// Parts of a game's picture kept as device pixels between frames, so that a frame repaints only the parts
// whose content changed and copies the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gfx/Context.h"
#include "platform/gfx/KeptPicture.h"

namespace lumetto::idledrawing {

// What a part shows, written field by field; two keys are equal exactly when every field is.
class PartKey {
public:
    PartKey& operator<<(std::string_view text);
    PartKey& operator<<(const char* text) { return *this << std::string_view(text); }
    PartKey& operator<<(const std::string& text) { return *this << std::string_view(text); }
    // Exact: the shortest text that reads back as the same double.
    PartKey& operator<<(double value);
    PartKey& operator<<(std::int64_t value);
    PartKey& operator<<(int value) { return *this << static_cast<std::int64_t>(value); }
    PartKey& operator<<(bool value) { return *this << std::string_view(value ? "1" : "0"); }
    PartKey& operator<<(const Rect& r) { return *this << r.minX() << r.minY() << r.width() << r.height(); }
    PartKey& operator<<(gfx::Color c) { return *this << c.red << c.green << c.blue << c.alpha; }

    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Parts kept apart by name, each one picture on the target's own pixel grid.
class PictureCache {
public:
    using Painter = std::function<void(gfx::Context&)>;

    // Draws what `paint` draws, which stays inside `bounds` (current coordinates). The pixels of the last call
    // for the part are copied when its key, its bounds, the device scale and its place on the pixel grid are the
    // same; else the part is painted afresh and kept. Where copied pixels could differ from painting it paints
    // straight through and keeps nothing. A part that alternates between pictures keeps up to `pictures` of them.
    void draw(gfx::Context& context, std::string_view part, const Rect& bounds, const PartKey& key,
              const Painter& paint, std::size_t pictures = 1);
    void clear() { parts_.clear(); }
    // How many times a part was painted afresh into kept pixels.
    std::int64_t paintCount() const { return paintCount_; }

private:
    std::map<std::string, gfx::KeptPictures<std::string>, std::less<>> parts_;
    std::int64_t paintCount_ = 0;
};

}  // namespace lumetto::idledrawing
