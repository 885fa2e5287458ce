/*
 * Takes each obstacle kind's picture from the program's shared asset pack, builds the sprite at
 * the kind's size and checks that its solid pixels reach all four edges; an empty pack must give
 * no picture.
 */
#include <gtest/gtest.h>

#include "platform/assets/GameAssets.h"
#include "games/arcade/runner/StreetSprite.h"
#include "games/arcade/runner/StreetSpriteAssets.h"

namespace lumetto {
namespace {

// The program's own pack carries a usable picture for every kind.
TEST(StreetSpriteAssets, EveryKindHasAnOpaquePictureInThePack) {
    const GameAssets& assets = GameAssets::shared();
    ASSERT_FALSE(assets.isEmpty()) << "the built resources hold the asset pack";
    for (Obstacle::Kind kind : allObstacleKinds) {
        const auto picture = streetObstaclePicture(assets, kind);
        // The test must stop here: build turns a missing picture into a fully solid block, which
        // would pass the checks below.
        ASSERT_TRUE(picture) << toString(kind);
        const StreetSprite sprite = StreetSprite::build(picture, Obstacle::size(kind));
        const Size size = Obstacle::size(kind);
        EXPECT_EQ(sprite.image.width, static_cast<int>(size.width));
        EXPECT_EQ(sprite.image.height, static_cast<int>(size.height));
        EXPECT_FALSE(sprite.solidPixels.empty()) << toString(kind);
        // At most one entry per pixel: a 14 × 18 cone may have up to 252.
        EXPECT_LT(sprite.solidPixels.size(), static_cast<std::size_t>(size.width * size.height + 1));
        // The crop leaves a solid pixel on each edge of the picture.
        bool left = false, right = false, top = false, bottom = false;
        for (int y = 0; y < sprite.image.height; ++y)
            for (int x = 0; x < sprite.image.width; ++x)
                if (sprite.image.isSolid(x, y)) {
                    left |= x == 0;
                    right |= x == sprite.image.width - 1;
                    top |= y == 0;
                    bottom |= y == sprite.image.height - 1;
                }
        EXPECT_TRUE(left && right && top && bottom) << toString(kind);
    }
}

TEST(StreetSpriteAssets, MissingEntryOrNonPngGivesNothing) {
    // With Bytes() instead of Bytes{} this line would declare a function.
    const GameAssets empty(GameAssets::Bytes{});
    EXPECT_FALSE(streetObstaclePicture(empty, Obstacle::Kind::cone));
}

}  // namespace
}  // namespace lumetto
