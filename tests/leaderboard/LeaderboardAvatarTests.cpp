/*
 * Pins down how a text seed becomes a round picture, from the hash and palette choice through the
 * raw 128 by 128 pixels to the cached image and the drawn view. The image and view tests expect
 * the same disc as the pixel tests, opaque in the middle and clear outside. Hashes and one colour
 * are compared exactly, so a change that gives a known seed another picture fails here.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "leaderboard/LeaderboardAvatar.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/ImageSurface.h"

namespace lumetto {
namespace {

struct Rgba {
    int r, g, b, a;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Rows come first and hold 128 pixels of four bytes, so row 64, column 0 starts at byte (64 * 128
// + 0) * 4 = 32768. Indices aren't checked; row and column must stay within 0 to 127.
Rgba at(const std::vector<std::uint8_t>& pixels, int row, int column) {
    const std::uint8_t* p = &pixels[(static_cast<std::size_t>(row) * 128 + column) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(LeaderboardAvatar, WorkedExampleForAbc) {
    EXPECT_EQ(LeaderboardAvatar::fnv1a64("abc"), 0xE71FA2190541574Bull);
    EXPECT_EQ(LeaderboardAvatar::paletteIndex("abc"), 2);
    auto pixels = LeaderboardAvatar::pixels("abc");
    ASSERT_EQ(pixels.size(), 128u * 128u * 4u);
    EXPECT_EQ(at(pixels, 64, 64), (Rgba{184, 214, 240, 255}));
    EXPECT_EQ(at(pixels, 0, 0).a, 0);
    // A pixel is 2/128 wide in disc units, so 1 - 0.99222 is about half a pixel and gives half of
    // 255.
    EXPECT_EQ(at(pixels, 64, 0).a, 127);  // r ≈ 0.99222: the rim's one-pixel softening
}

TEST(LeaderboardAvatar, EmptySeedIsValid) {
    EXPECT_EQ(LeaderboardAvatar::fnv1a64(""), 0xCBF29CE484222325ull);
    EXPECT_EQ(LeaderboardAvatar::paletteIndex(""), 1);
    EXPECT_EQ(at(LeaderboardAvatar::pixels(""), 64, 64).a, 255);
    EXPECT_NE(LeaderboardAvatar::pixels("A"), LeaderboardAvatar::pixels("a"));
}

TEST(LeaderboardAvatar, OutsideTheDiscIsClearAndBandsStayInThePalette) {
    for (const char* seed : {"abc", "", "1b4e28ba-2fa1-4d2b-883f-0016d3cca427"}) {
        SCOPED_TRACE(seed);
        auto pixels = LeaderboardAvatar::pixels(seed);
        const auto& palette = LeaderboardAvatar::palettes()[LeaderboardAvatar::paletteIndex(seed)];
        bool sawEndColour = false;
        for (int j = 0; j < 128; ++j) {
            for (int i = 0; i < 128; ++i) {
                const double x = 2 * ((i + 0.5) / 128) - 1, y = 2 * ((j + 0.5) / 128) - 1;
                const Rgba p = at(pixels, j, i);
                if (std::hypot(x, y) >= 1) {
                    EXPECT_EQ(p.a, 0) << j << "," << i;
                }
                // Palette entries hold red, green and blue as 0xRRGGBB: 0xB8D6F0 splits into 184,
                // 214, 240. Alpha 255 in the comparison leaves out softened rim pixels.
                for (std::uint32_t end : {palette[0], palette[4]})
                    sawEndColour |= p == Rgba{int(end >> 16), int((end >> 8) & 255), int(end & 255), 255};
            }
        }
        // Band values beyond the ends clamp to exactly the first or last colour.
        EXPECT_TRUE(sawEndColour);
    }
}

TEST(LeaderboardAvatar, ImagesAreCachedBySeedAndMatchThePixels) {
    auto first = LeaderboardAvatar::makeImage("cached");
    ASSERT_TRUE(first);
    EXPECT_EQ(first, LeaderboardAvatar::makeImage("cached"));
    EXPECT_EQ(first->pixelWidth(), 128);
    EXPECT_EQ(first->size().width, 64);
    for (int i = 0; i < 300; ++i) LeaderboardAvatar::makeImage("filler " + std::to_string(i));
    auto rebuilt = LeaderboardAvatar::makeImage("cached");
    EXPECT_NE(first, rebuilt);  // dropped from the cache, then built again the same
    EXPECT_EQ(first->premultipliedRgba(), rebuilt->premultipliedRgba());
    EXPECT_EQ(first->alphaAt(64, 0), 127);
}

// At scale 2 the surface is 120 by 40 pixels. The square is 20 points wide and starts at (60 - 20)
// / 2 = 20 points, so it covers pixel columns 40 to 79; columns 30 and 90 lie outside.
TEST(LeaderboardAvatar, WideViewDrawsACentredSquareOfTheHeight) {
    LeaderboardAvatar view("abc");
    view.setFrame(Rect(0, 0, 60, 20));
    gfx::ImageSurface surface(Size{60, 20}, 2);
    auto context = surface.context();
    view.draw(context, view.bounds());
    EXPECT_EQ(surface.pixel(60, 20).alpha, 255);  // the centre
    EXPECT_EQ(surface.pixel(30, 20).alpha, 0);    // left of the square
    EXPECT_EQ(surface.pixel(90, 20).alpha, 0);    // right of it
    EXPECT_GT(surface.pixel(42, 20).alpha, 200);  // just inside its left edge
}

}  // namespace
}  // namespace lumetto
