/*
 * Computes an avatar picture from the hash of a seed string and keeps the results for reuse.
 * Drawing goes from draw through the kept picture to paint, which asks makeImage, and that
 * computes pixels only for a seed outside its cache. The hash, the number of each random output
 * and the arithmetic together define the picture, so a change to any of them alters avatars that
 * people already have. The image cache is shared by all avatars and has no lock.
 */
#include "leaderboard/LeaderboardAvatar.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <numbers>
#include <unordered_map>

#include "platform/gfx/Context.h"
#include "platform/gfx/Image.h"

namespace lumetto {

namespace {

// The multiplications are meant to wrap modulo 2^64, which unsigned arithmetic guarantees.
std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The k-th unit value of a seed hash: SplitMix64's k-th output, top 53 bits, in [0, 1).
double unit(std::uint64_t hash, std::uint64_t k) {
    return static_cast<double>(mix(hash + k * 0x9E3779B97F4A7C15ull) >> 11) * 0x1.0p-53;
}

std::uint8_t channel(std::uint32_t colour, int shift) { return static_cast<std::uint8_t>((colour >> shift) & 0xFF); }

}  // namespace

const std::array<LeaderboardAvatar::Palette, 16>& LeaderboardAvatar::palettes() {
    static const std::array<Palette, 16> table{{
        {0x00686C, 0x32C2B9, 0xEDECB3, 0xFAD928, 0xFF9915},
        {0x49327D, 0x9878C5, 0xDFB5DC, 0xFFCFB2, 0xF99475},
        {0x244C9D, 0x5B91DA, 0xB3D8F2, 0xF4B9D1, 0xD868A0},
        {0x185E4B, 0x48A37C, 0xA3E0BB, 0xE5F5CB, 0xC2D677},
        {0x982943, 0xE95162, 0xFF9683, 0xFFCFAC, 0xFFE7CA},
        {0x323D83, 0x696BC1, 0xB8A0E2, 0xEAD1ED, 0xFAB8C8},
        {0x145878, 0x259CBC, 0x75D8DF, 0xC5EEE3, 0xECECC6},
        {0x804029, 0xBF6A37, 0xF2A04F, 0xF8D591, 0xFFEFCE},
        {0x732E69, 0xB54E90, 0xE887AE, 0xF8C6BC, 0xFBE3B1},
        {0x286445, 0x63923C, 0xB4C85E, 0xE8E8A8, 0xF9CB74},
        {0x174B74, 0x447EAD, 0x95B7CC, 0xE3D6BC, 0xD99462},
        {0x872F58, 0xD65479, 0xF78F96, 0xF9BD96, 0xF9DC87},
        {0x36447C, 0x6379B5, 0xA4BDDE, 0xE1E7F0, 0xB9E7DC},
        {0x693A52, 0x9E6479, 0xD39D9D, 0xEFD0B6, 0xF8E9CF},
        {0x166C70, 0x43A5A0, 0x9DD3B5, 0xE4E9AA, 0xEDB975},
        {0x563C81, 0x925D9C, 0xD486B0, 0xF3B9AB, 0xFBC875},
    }};
    return table;
}

std::uint64_t LeaderboardAvatar::fnv1a64(std::string_view text) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    // The bytes are read as unsigned, since a signed char above 127 would extend its sign into the
    // upper bits and change the hash.
    for (unsigned char b : text) h = (h ^ b) * 0x100000001B3ull;
    return h;
}

int LeaderboardAvatar::paletteIndex(std::string_view seed) {
    // The prefix gives the palette a hash of its own, so it does not follow the shape's angle,
    // which also uses output 1.
    const std::string keyed = "palette:" + std::string(seed);
    // unit stays below 1, so the index runs from 0 to 15; a value of 0.5 gives palette 8.
    return static_cast<int>(std::floor(unit(fnv1a64(keyed), 1) * 16));
}

std::vector<std::uint8_t> LeaderboardAvatar::pixels(std::string_view seed) {
    const Palette& palette = palettes()[static_cast<std::size_t>(paletteIndex(seed))];
    const std::uint64_t s = fnv1a64(seed);
    // The five values are a starting angle within a full turn, a twist from 0.7 to 2, a wave
    // phase, a colour shift of up to 0.15 either way, and whether the colours run backwards.
    const double a = (unit(s, 1) * std::numbers::pi) * 2;
    const double t = 0.7 + 1.3 * unit(s, 2);
    const double phi = 2 * std::numbers::pi * unit(s, 3);
    const double o = (unit(s, 4) - 0.5) * 0.3;
    const bool inverted = unit(s, 5) > 0.5;
    constexpr int n = 5;

    std::vector<std::uint8_t> out(static_cast<std::size_t>(pixelSide) * pixelSide * 4);
    for (int j = 0; j < pixelSide; ++j) {
        for (int i = 0; i < pixelSide; ++i) {
            // Samples pixel centres on a square from -1 to 1: column 0 gives -0.9921875 and column
            // 127 gives 0.9921875.
            const double x = 2 * ((i + 0.5) * (1.0 / 128)) - 1;
            const double y = 2 * ((j + 0.5) * (1.0 / 128)) - 1;
            const double r = std::hypot(x, y);
            // The twist is strongest in the centre and fades to nothing at the rim, where r is 1
            // and only the starting angle is left.
            const double theta = a + t * (1 - r * r);
            const double xr = x * std::cos(theta) - y * std::sin(theta);
            const double yr = x * std::sin(theta) + y * std::cos(theta);
            const double v = 0.5 * (xr + 0.28 * std::sin(phi + 3 * yr) + 0.1 * std::sin(6 * yr - phi)) + 0.5;
            // The waves and the shift can push the value outside 0 to 1, which would index past
            // the palette.
            double w = std::clamp(v + o, 0.0, 1.0);
            if (inverted) w = 1 - w;
            const double q = w * (n - 1);
            // With w at 1, q is 4 and k is held at 3, so k + 1 is still the last colour and f
            // becomes 1. With w at 0.6, q is 2.4, k is 2 and f is 0.4, which the next step eases
            // to 0.352.
            const int k = std::min(static_cast<int>(q), n - 2);
            double f = q - k;
            f = f * f * (3 - 2 * f);
            // Distance to the rim in pixels. Alpha climbs from 0 at the rim to full one pixel
            // inside, which smooths the edge; half a pixel gives 128.
            const double e = (1 - r) * 128 * 0.5;
            std::uint8_t* p = &out[(static_cast<std::size_t>(j) * pixelSide + i) * 4];
            for (int c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * c;
                const double low = channel(palette[k], shift), high = channel(palette[k + 1], shift);
                p[c] = static_cast<std::uint8_t>(std::round((1 - f) * low + f * high));
            }
            p[3] = e < 0 ? 0 : static_cast<std::uint8_t>(std::round(std::min(e, 1.0) * 255));
        }
    }
    return out;
}

std::shared_ptr<gfx::Image> LeaderboardAvatar::makeImage(const std::string& seed) {
    // Least recently used first; the map points into the list.
    static std::list<std::pair<std::string, std::shared_ptr<gfx::Image>>> order;
    static std::unordered_map<std::string, decltype(order)::iterator> index;
    if (auto found = index.find(seed); found != index.end()) {
        // splice moves the entry to the recent end without invalidating its iterator, so the map
        // needs no update.
        order.splice(order.end(), order, found->second);
        return found->second->second;
    }
    auto bytes = pixels(seed);
    auto image = gfx::Image::fromRgba(pixelSide, pixelSide, bytes, false, 2);
    order.emplace_back(seed, image);
    index[seed] = std::prev(order.end());
    // The new entry is at the back, so the front is an older one. Its map entry goes first,
    // because the key is read from the list node.
    if (order.size() > cacheLimit) {
        index.erase(order.front().first);
        order.pop_front();
    }
    return image;
}

void LeaderboardAvatar::draw(gfx::Context& context, const Rect&) {
    const Rect b = bounds();
    // Resampling the large picture every frame is costly; the seed and size are all the picture is made of.
    picture_.draw(context, b, {b.size.width, b.size.height}, [this](gfx::Context& c) { paint(c); });
}

void LeaderboardAvatar::paint(gfx::Context& context) const {
    const Rect b = bounds();
    const double side = std::min(b.size.width, b.size.height);
    // Bounds of 40 by 30 give a square of side 30, moved 5 to the right.
    const Rect square{Point{b.origin.x + (b.size.width - side) / 2, b.origin.y + (b.size.height - side) / 2},
                      Size{side, side}};
    context.save();
    context.setInterpolation(gfx::Interpolation::high);
    if (auto image = makeImage(seed_)) context.drawImage(*image, square);
    context.restore();
}

}  // namespace lumetto
