/*
 * Builds a part's key as one flat string and draws each named part through its own store of kept
 * pixels, which is made when the name first appears.
 */
#include "games/idle/PictureCache.h"

#include <charconv>


namespace lumetto::idledrawing {

namespace {

// Ends each field, so 1 then 23 and 12 then 3 give different keys.
constexpr char separator = '\x1f';

}  // namespace

PartKey& PartKey::operator<<(std::string_view text) {
    text_.append(text);
    text_ += separator;
    return *this;
}

PartKey& PartKey::operator<<(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return *this << std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

PartKey& PartKey::operator<<(std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return *this << std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

void PictureCache::draw(gfx::Context& context, std::string_view part, const Rect& bounds, const PartKey& key,
                        const Painter& paint, std::size_t pictures) {
    auto found = parts_.find(part);
    // `pictures` takes effect only here; later calls for the part use the store already made.
    if (found == parts_.end())
        found = parts_.emplace(std::string(part), gfx::KeptPictures<std::string>(pictures, gfx::KeptLanding::targetGrid))
                    .first;
    gfx::KeptPictures<std::string>& kept = found->second;
    // Adding the difference keeps the total through `clear`, which drops the stores and their
    // counts.
    const std::int64_t before = kept.paints();
    kept.draw(context, bounds, key.text(), paint);
    paintCount_ += kept.paints() - before;
}

}  // namespace lumetto::idledrawing
