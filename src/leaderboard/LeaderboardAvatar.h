// The procedural avatar: a soft twisted band pattern in one of sixteen palettes, painted from the avatar seed
// alone and bit for bit the same on every client. Images are cached by seed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/gfx/KeptPicture.h"
#include "platform/view/View.h"

namespace lumetto {

namespace gfx {
class Image;
}

class LeaderboardAvatar : public View {
public:
    static constexpr int pixelSide = 128;
    static constexpr std::size_t cacheLimit = 256;
    using Palette = std::array<std::uint32_t, 5>;  // 0xRRGGBB

    static const std::array<Palette, 16>& palettes();
    static std::uint64_t fnv1a64(std::string_view text);
    static int paletteIndex(std::string_view seed);
    // 128 × 128 pixels, rows from the top, straight (not premultiplied) R, G, B, A bytes.
    static std::vector<std::uint8_t> pixels(std::string_view seed);
    // The pixels as a 64 × 64 point image (two pixels per point); the same object while cached. Main thread.
    static std::shared_ptr<gfx::Image> makeImage(const std::string& seed);

    explicit LeaderboardAvatar(std::string seed) : seed_(std::move(seed)) {}
    const std::string& seed() const { return seed_; }
    // The image in the largest centred square of the bounds; the clear corners make the disc.
    void draw(gfx::Context& context, const Rect& dirty) override;

private:
    void paint(gfx::Context& context) const;

    std::string seed_;
    // Size; the seed never changes.
    gfx::KeptViewPicture<std::tuple<double, double>> picture_;
};

}  // namespace lumetto
