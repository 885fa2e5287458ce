/*
 * Checks the numbers and data behind the street runner: how fast the street moves, how far apart
 * obstacles come, the size and name of each obstacle kind, the JSON forms, and how a picture
 * becomes a sprite with a list of solid pixels. The speed and gap tables hold values worked out
 * from the formulas, so a change to the tuning has to be carried into both. The sprite tests draw
 * tiny pictures pixel by pixel, so that the crop, the resampling and the solid-pixel list can be
 * followed by hand.
 */
#include <gtest/gtest.h>

#include <set>

#include "RunnerFixtures.h"
#include "games/arcade/ArcadeJson.h"
#include "games/arcade/runner/StreetWorld.h"

namespace lumetto {
namespace {

using testing::setPixel;

// The curve is start + rise × (1 − e^(−t / ramp)), with 160, 125 and 90 for medium. The result is
// capped at (w − 20) / 0.8 and then raised to at least 80: w = 50 gives a cap of 37.5 and the
// answer is still 80, so the floor wins over the cap.
TEST(StreetWorld, RunSpeedTable) {
    struct Case {
        Difficulty d;
        double t, w, expected;
    };
    // Expected values computed by hand from the curves (e^-1 = 0.36787944117144233).
    const Case cases[] = {
        {Difficulty::medium, 0, 280, 160},
        {Difficulty::easy, 0, 280, 140},
        {Difficulty::hard, 0, 280, 185},
        {Difficulty::medium, 90, 280, 160 + 125 * (1 - 0.36787944117144233)},
        {Difficulty::hard, 75, 280, 185 + 145 * (1 - 0.36787944117144233)},
        {Difficulty::medium, 1e6, 280, 285},  // the cap (280 − 20) / 0.8 = 325 does not bite
        {Difficulty::hard, 1e6, 280, 325},    // here it does: 330 is capped at 325
        {Difficulty::medium, 0, 100, 100},
        {Difficulty::medium, 1e6, 100, 100},
        {Difficulty::medium, 1e6, 50, 80},
        {Difficulty::easy, 5, -20, 80},
        {Difficulty::medium, -3, 280, 160},  // before the start the curve holds the start speed
    };
    for (const auto& c : cases)
        EXPECT_NEAR(runSpeed(c.d, c.t, c.w), c.expected, 1e-9) << toString(c.d) << " t=" << c.t << " w=" << c.w;
}

// The gap is ow / s plus the larger of two terms: a base that falls with t, from 0.9 to 0.8 for
// medium, and 0.76 × (s + slope) / s. The random part adds 0.26 × r with r clamped to 0 to 1, so
// −0.05 adds nothing and 3.0 adds no more than 1.0.
TEST(StreetWorld, ObstacleGapTable) {
    struct Case {
        Difficulty d;
        double t, ow, s, r, expected;
    };
    const Case cases[] = {
        {Difficulty::medium, 0, 14, 160, -0.05, 14.0 / 160 + 0.9},
        {Difficulty::medium, 0, 14, 160, 0, 14.0 / 160 + 0.9},
        {Difficulty::medium, 0, 14, 160, 0.5, 14.0 / 160 + 0.9 + 0.13},
        {Difficulty::medium, 0, 14, 160, 0.95, 14.0 / 160 + 0.9 + 0.247},
        {Difficulty::medium, 0, 14, 160, 1.0, 14.0 / 160 + 0.9 + 0.26},
        {Difficulty::medium, 0, 14, 160, 3.0, 14.0 / 160 + 0.9 + 0.26},
        {Difficulty::medium, 1e6, 42, 285, -1, 42.0 / 285 + 0.8},
        {Difficulty::easy, 110, 32, 200, -1, 32.0 / 200 + 1.0 - 0.12 * (1 - 0.36787944117144233)},
        // A slow street: the minimum 0.76 × (s + slope) / s is larger than the base gap.
        {Difficulty::medium, 0, 20, 20, -1, 1 + 0.76 * (20 + 4.166666666666666) / 20},
        {Difficulty::hard, 0, 18, 10, -1, 1.8 + 0.76 * 15.8 / 10},
        // A fast street: the look-ahead is capped at the max speed, so the base wins.
        {Difficulty::medium, 0, 30, 300, -1, 0.1 + 0.9},
        {Difficulty::hard, -1, 18, 185, -1, 18.0 / 185 + 0.84},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(obstacleGap(c.d, c.t, c.ow, c.s, c.r), c.expected, 1e-12)
            << toString(c.d) << " t=" << c.t << " s=" << c.s << " r=" << c.r;
}

TEST(StreetWorld, DifficultyTablesInCaseOrder) {
    EXPECT_EQ(allDifficulties.size(), 3u);
    EXPECT_EQ(toString(Difficulty::easy), "easy");
    EXPECT_EQ(toString(Difficulty::hard), "hard");
    EXPECT_EQ(tuning(Difficulty::easy).gapSlope, 2.3181818181818183);
    // Three times the speed rise over the ramp: 3 × 125 / 90. The comparison is exact, so even
    // reordering the arithmetic can change the last digit and fail.
    EXPECT_EQ(tuning(Difficulty::medium).gapSlope, 4.166666666666666);
    EXPECT_EQ(tuning(Difficulty::hard).ramp, 75);
}

TEST(StreetWorld, DifficultyJsonRoundTripAndErrors) {
    for (Difficulty d : allDifficulties) {
        const std::string text = toJson(d).dump();
        EXPECT_EQ(difficultyFromJson(nlohmann::json::parse(text)), d) << text;
    }
    EXPECT_EQ(toJson(Difficulty::medium).dump(), "{\"medium\":{}}");
    // Only the key names the case: the contents of its object are ignored, and so is an unknown
    // key beside it. No known key or two of them are refused with one shared message, and a value
    // that is not an object is refused too.
    EXPECT_EQ(difficultyFromJson(nlohmann::json::parse(R"({"hard":{"ignored":1}})")), Difficulty::hard);
    EXPECT_EQ(difficultyFromJson(nlohmann::json::parse(R"({"medium":{},"other":3})")), Difficulty::medium);

    for (const char* text : {"{}", R"({"easy":{},"hard":{}})", R"({"extreme":{}})"}) {
        try {
            difficultyFromJson(nlohmann::json::parse(text));
            ADD_FAILURE() << text << " decoded";
        } catch (const SnapshotDecodeError& e) {
            EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.") << text;
        }
    }
    for (const char* text : {R"({"medium":5})", R"("medium")", "[]"})
        EXPECT_THROW(difficultyFromJson(nlohmann::json::parse(text)), SnapshotDecodeError) << text;
}

TEST(StreetWorld, KindsSizesAndRawValues) {
    struct Case {
        Obstacle::Kind kind;
        const char* raw;
        double w, h;
    };
    const Case cases[] = {
        {Obstacle::Kind::cone, "cone", 14, 18},
        {Obstacle::Kind::hydrant, "hydrant", 16, 23},
        {Obstacle::Kind::bench, "bench", 32, 22},
        {Obstacle::Kind::mailbox, "mailbox", 16, 30},
        {Obstacle::Kind::trashCan, "trashCan", 18, 23},
        {Obstacle::Kind::barrier, "barrier", 32, 25},
        {Obstacle::Kind::lampPost, "lampPost", 15, 44},
        {Obstacle::Kind::parkingMeter, "parkingMeter", 11, 29},
        {Obstacle::Kind::bikeRack, "bikeRack", 23, 21},
        {Obstacle::Kind::planter, "planter", 28, 21},
        {Obstacle::Kind::puddle, "puddle", 42, 6},
        {Obstacle::Kind::boxStack, "boxStack", 18, 36},
        {Obstacle::Kind::rollingBall, "rollingBall", 18, 18},
        {Obstacle::Kind::pairedCones, "pairedCones", 40, 16},
    };
    // The loop uses the table row as an index into allObstacleKinds, so the lengths must agree
    // first. A new kind needs a row here at its place in that list.
    ASSERT_EQ(std::size(cases), allObstacleKinds.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(allObstacleKinds[i], c.kind);
        EXPECT_EQ(toString(c.kind), c.raw);
        EXPECT_EQ(obstacleKindFromString(c.raw), c.kind);
        EXPECT_EQ(Obstacle::size(c.kind), (Size{c.w, c.h})) << c.raw;
    }
    EXPECT_FALSE(obstacleKindFromString("Cone"));
    EXPECT_FALSE(obstacleKindFromString(""));
}

TEST(StreetWorld, ObstacleJsonRequiresEveryKey) {
    const Obstacle ball{12.5, 18, 18, Obstacle::Kind::rollingBall, 1.25};
    const std::string text = toJson(ball).dump();
    // The sizes are written as doubles, hence 18.0, and the text pins the key order.
    EXPECT_EQ(text, R"({"x":12.5,"width":18.0,"height":18.0,"kind":"rollingBall","rotation":1.25})");
    EXPECT_EQ(obstacleFromJson(nlohmann::json::parse(text)), ball);
    for (const char* key : {"x", "width", "height", "kind", "rotation"}) {
        // A fresh copy each time, so that just one key is missing.
        auto broken = nlohmann::json::parse(text);
        broken.erase(key);
        EXPECT_THROW(obstacleFromJson(broken), SnapshotDecodeError) << key;
    }
    auto unknown = nlohmann::json::parse(text);
    unknown["kind"] = "skateboard";
    EXPECT_THROW(obstacleFromJson(unknown), SnapshotDecodeError);
    auto wrongType = nlohmann::json::parse(text);
    wrongType["x"] = "12";
    EXPECT_THROW(obstacleFromJson(wrongType), SnapshotDecodeError);
}

// A 6 × 4 picture with a clear margin: columns 1–4 and rows 1–2 hold the shape.
SpriteBitmap marginPicture() {
    SpriteBitmap p(6, 4);
    setPixel(p, 1, 1, 255);
    setPixel(p, 2, 1, 243);  // 0.953: solid
    setPixel(p, 3, 1, 242);  // 0.949: not solid, and does not widen the crop
    setPixel(p, 4, 2, 255);
    setPixel(p, 5, 3, 200);  // translucent corner outside the crop
    return p;
}

TEST(StreetSprite, CropsToSolidPixelsAndKeepsThemInScanOrder) {
    // The crop is 4 × 2 (columns 1–4, rows 1–2); at exactly that size the resampling copies it.
    const StreetSprite sprite = StreetSprite::build(marginPicture(), Size{4, 2});
    ASSERT_EQ(sprite.image.width, 4);
    ASSERT_EQ(sprite.image.height, 2);
    EXPECT_EQ(sprite.image.alpha(0, 0), 255);
    EXPECT_EQ(sprite.image.alpha(1, 0), 243);
    EXPECT_EQ(sprite.image.alpha(2, 0), 242);
    EXPECT_EQ(sprite.image.alpha(3, 1), 255);
    // The rects are fractions of the sprite, here 1/4 wide and 1/2 high. Image rows count down but
    // y counts up, so row 0 sits at y = 0.5 and pixel (3, 1) at (0.75, 0). The pixel with alpha
    // 242 stays in the image but gets no rect.
    const std::vector<Rect> expected{
        Rect(0.0, 0.5, 0.25, 0.5),   // top row, y up from the bottom
        Rect(0.25, 0.5, 0.25, 0.5),  //
        Rect(0.75, 0.0, 0.25, 0.5),  // bottom row
    };
    EXPECT_EQ(sprite.solidPixels, expected);
}

// Target column x reads the source column that contains (x + 0.5) × source width / target width.
// Going from 2 to 4, x = 1 gives 0.75, so column 0, and x = 2 gives 1.25, so column 1. Going from
// 4 to 2, x = 0 gives 1 and x = 1 gives 3.
TEST(StreetSprite, NearestPixelResampling) {
    // A 2 × 1 crop (opaque, then 243) doubled to 4 × 2: each source pixel covers a 2 × 2 block.
    SpriteBitmap p(2, 1);
    setPixel(p, 0, 0, 255);
    setPixel(p, 1, 0, 250);
    const StreetSprite sprite = StreetSprite::build(p, Size{4, 2});
    const std::uint8_t expected[2][4] = {{255, 255, 250, 250}, {255, 255, 250, 250}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(sprite.image.alpha(x, y), expected[y][x]) << x << "," << y;
    EXPECT_EQ(sprite.solidPixels.size(), 8u);

    // Shrinking 4 × 1 to 2 × 1 takes the pixels under the target centres: source columns 1 and 3.
    SpriteBitmap wide(4, 1);
    setPixel(wide, 0, 0, 255);
    setPixel(wide, 1, 0, 251);
    setPixel(wide, 2, 0, 255);
    setPixel(wide, 3, 0, 252);
    const StreetSprite shrunk = StreetSprite::build(wide, Size{2, 1});
    // Averaging the two neighbours would give (255 + 251) / 2 = 253 instead.
    EXPECT_EQ(shrunk.image.alpha(0, 0), 251);
    EXPECT_EQ(shrunk.image.alpha(1, 0), 252);
}

TEST(StreetSprite, MissingOrClearPictureBecomesSolidBlock) {
    SpriteBitmap clear(5, 5);
    setPixel(clear, 2, 2, 242);
    // One input is no picture, the other a picture whose strongest pixel is one step under the
    // solid limit of 243. Neither has a solid pixel to crop to, so the whole requested size is
    // filled.
    for (const std::optional<SpriteBitmap>& picture : {std::optional<SpriteBitmap>(), std::optional(clear)}) {
        const StreetSprite sprite = StreetSprite::build(picture, Size{42, 6});
        EXPECT_EQ(sprite.image.width, 42);
        EXPECT_EQ(sprite.image.height, 6);
        EXPECT_EQ(sprite.solidPixels.size(), 42u * 6u);
    }
}

TEST(StreetSprite, TableBuildsEveryKindAtItsSize) {
    const StreetSprites& table = testing::lShapedSprites();
    // Each picture is an L, so the count follows from the sprite's size alone: the 14 × 18 cone
    // has 14 + 18 − 1 = 31 solid pixels and the 42 × 6 puddle has 47.
    for (Obstacle::Kind kind : allObstacleKinds) {
        const StreetSprite& sprite = table.sprite(kind);
        const Size size = Obstacle::size(kind);
        EXPECT_EQ(sprite.image.width, static_cast<int>(size.width)) << toString(kind);
        EXPECT_EQ(sprite.image.height, static_cast<int>(size.height)) << toString(kind);
        // Left column plus bottom row, the corner counted once.
        EXPECT_EQ(sprite.solidPixels.size(), static_cast<std::size_t>(size.width + size.height - 1));
    }
    EXPECT_EQ(table.sprite(Obstacle::Kind::puddle).image.width, 42);
    EXPECT_EQ(table.sprite(Obstacle::Kind::puddle).image.height, 6);
}

}  // namespace
}  // namespace lumetto
