// Images: PNG decoding and its failures, raw pixel buffers, alpha probes, upright drawing with a chosen
// interpolation, snapshots of offscreen surfaces.
#include "platform/gfx/Context.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/ImageSurface.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <tuple>

using namespace lumetto;
using namespace lumetto::gfx;

namespace {

// 2 × 2 straight RGBA: red, green on the top row; blue, half-transparent white below.
const std::vector<std::uint8_t> quad = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};

// Binary mode keeps the bytes as they are on platforms that translate line ends, and the stream
// buffer iterators do not skip whitespace. A file that cannot be opened gives an empty vector and
// no error.
std::vector<std::uint8_t> readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(GfxImage, RgbaBufferKeepsPixelsAndChecksItsSize) {
    // The last two arguments say that the colours are straight, not premultiplied, and that a
    // point holds 2 pixels, so 2 × 2 pixels measure 1 × 1 point.
    auto image = Image::fromRgba(2, 2, quad, false, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 2);
    EXPECT_EQ(image->size(), (Size{1, 1}));
    EXPECT_EQ(image->alphaAt(1, 1), 128);
    EXPECT_EQ(image->alphaAt(0, 0), 255);
    // A column outside the image reads as clear and does not run on into the next row's bytes.
    EXPECT_EQ(image->alphaAt(5, 0), 0);
    std::vector<std::uint8_t> premultiplied = image->premultipliedRgba();
    // The first three pixels are opaque, so premultiplying leaves their 12 bytes unchanged; only
    // the fourth differs.
    EXPECT_EQ(std::vector<std::uint8_t>(premultiplied.begin(), premultiplied.begin() + 12),
              std::vector<std::uint8_t>(quad.begin(), quad.begin() + 12));
    EXPECT_EQ(premultiplied[12], 128);  // white at half alpha, premultiplied
    EXPECT_EQ(premultiplied[15], 128);

    // 2 × 2 pixels need 16 bytes, so 12 are refused.
    EXPECT_FALSE(Image::fromRgba(2, 2, std::span(quad).first(12), false));
    EXPECT_FALSE(Image::fromRgba(0, 4, {}, false));
    // The two negatives multiply to 4 pixels, or 16 bytes, exactly the length of quad. A check of
    // the byte count alone would accept this, so the signs have to be tested as well.
    EXPECT_FALSE(Image::fromRgba(-1, -4, quad, false));
    // A premultiplied buffer whose colour exceeds its alpha is made valid, not passed on.
    std::vector<std::uint8_t> invalid = {255, 255, 255, 10};
    // Each colour byte is lowered to the alpha of 10, since a premultiplied channel can never
    // exceed its alpha.
    auto clamped = Image::fromRgba(1, 1, invalid, true);
    ASSERT_TRUE(clamped);
    EXPECT_EQ(clamped->premultipliedRgba(), (std::vector<std::uint8_t>{10, 10, 10, 10}));
}

TEST(GfxImage, PngRoundTripThroughAFile) {
    TempDir dir;
    ImageSurface surface(Size{6, 4}, 2);
    {
        Context c = surface.context();
        c.fillRect(Rect(0, 0, 3, 4), Color::rgb(1, 0, 0));
        // With y up this is the lower right quarter, which leaves the upper right one clear for
        // the probes below.
        c.fillRect(Rect(3, 0, 3, 2), Color::rgb(0, 0, 1, 0.5));
    }
    auto file = dir.path() / "picture.png";
    ASSERT_TRUE(surface.writePng(file));
    // The caller supplies the scale again on loading: 12 × 8 pixels at 2 per point give back the 6
    // × 4 points of the surface.
    auto fromFile = Image::fromPngFile(file, 2);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->pixelWidth(), 12);
    EXPECT_EQ(fromFile->pixelHeight(), 8);
    EXPECT_EQ(fromFile->size(), (Size{6, 4}));
    auto fromBytes = Image::fromPngBytes(readAll(file), 2);
    ASSERT_TRUE(fromBytes);
    // PNG stores straight colour, so the half-transparent blue is divided by its alpha on writing
    // and multiplied again on reading, and still has to match byte for byte.
    EXPECT_EQ(fromBytes->premultipliedRgba(), surface.toImage()->premultipliedRgba());
    EXPECT_EQ(fromBytes->alphaAt(0, 0), 255);
    EXPECT_EQ(fromBytes->alphaAt(11, 0), 0);   // top right: nothing drawn
    EXPECT_EQ(fromBytes->alphaAt(11, 7), 128);  // bottom right: the half-transparent blue

    // writePng() does not create the folder; it reports the failure through its result.
    EXPECT_FALSE(surface.writePng(dir.path() / "missing-folder" / "x.png"));
}

TEST(GfxImage, UndecodableBytesGiveNoImage) {
    TempDir dir;
    ImageSurface surface(Size{4, 4}, 1);
    ASSERT_TRUE(surface.writePng(dir.path() / "ok.png"));
    std::vector<std::uint8_t> png = readAll(dir.path() / "ok.png");
    // The first half still carries the PNG signature, so the decoder has to notice the missing
    // data later on, unlike with the garbage bytes.
    std::vector<std::uint8_t> truncated(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    std::vector<std::uint8_t> garbage(64, 0x5a);
    EXPECT_FALSE(Image::fromPngBytes({}));
    EXPECT_FALSE(Image::fromPngBytes(garbage));
    EXPECT_FALSE(Image::fromPngBytes(truncated));
    EXPECT_FALSE(Image::fromPngFile(dir.path() / "none.png"));
    // The whole file decodes, which ties the truncated copy's failure to the cut.
    EXPECT_TRUE(Image::fromPngBytes(png));
}

// Holds no surface of its own; the parameter is the device scale, and each test builds the
// surfaces it needs.
class GfxImageDrawing : public ::testing::TestWithParam<double> {};
INSTANTIATE_TEST_SUITE_P(Scales, GfxImageDrawing, ::testing::Values(1.0, 2.0));

TEST_P(GfxImageDrawing, PixelArtStaysHardAndUprightInBothOrientations) {
    auto image = Image::fromRgba(2, 2, quad, false);
    ASSERT_TRUE(image);
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "y up");
        ImageSurface surface(Size{20, 20}, GetParam());
        {
            Context c = surface.context();
            // The same destination covers the whole surface in either orientation, so drawImage()
            // itself must make up for the flip, or the picture would come out upside down.
            if (flipped) c.flip(20);
            // Every image pixel becomes a block of 10 × 10 points. Smoothing would mix neighbours
            // around x = 10, where the probes at 9.5 and 10.5 expect pure colours.
            c.setInterpolation(Interpolation::none);
            c.drawImage(*image, Rect(0, 0, 20, 20));
        }
        // The image's top row shows at the top of the picture, with hard edges between the pixels.
        EXPECT_EQ(surface.pixel(0, 0), (Pixel{255, 0, 0, 255}));
        EXPECT_EQ(surface.pixelAt({9.5, 19}), (Pixel{255, 0, 0, 255}));
        EXPECT_EQ(surface.pixelAt({10.5, 19}), (Pixel{0, 255, 0, 255}));
        EXPECT_EQ(surface.pixelAt({9.5, 1}), (Pixel{0, 0, 255, 255}));
        EXPECT_EQ(surface.pixelAt({15, 5}).alpha, 128);
    }
}

TEST_P(GfxImageDrawing, SourceRectangleAlphaAndMaskFill) {
    auto image = Image::fromRgba(2, 2, quad, false);
    ASSERT_TRUE(image);
    ImageSurface surface(Size{30, 10}, GetParam());
    {
        Context c = surface.context();
        c.setInterpolation(Interpolation::none);
        // The green pixel alone: column 1 of the top row.
        c.drawImage(*image, Rect(1, 0, 1, 1), Rect(0, 0, 10, 10));
        c.drawImage(*image, Rect(1, 0, 1, 1), Rect(10, 0, 10, 10), 0.5);
        // A mask takes only the image's alpha and paints the given colour through it. The opaque
        // red pixel at the top left turns solid magenta, and the half-transparent white at the
        // bottom right gives magenta at 128.
        c.fillImageMask(*image, Rect(20, 0, 10, 10), Color::rgb(1, 0, 1));
    }
    EXPECT_EQ(surface.pixelAt({5, 5}), (Pixel{0, 255, 0, 255}));
    EXPECT_NEAR(surface.pixelAt({15, 5}).alpha, 128, 1);
    EXPECT_EQ(surface.pixelAt({22, 8}), (Pixel{255, 0, 255, 255}));
    EXPECT_NEAR(surface.pixelAt({28, 2}).alpha, 128, 1);
}

TEST_P(GfxImageDrawing, AClearEdgedPictureTurnsToTheSamePixelsAsAClippedOne) {
    const double scale = GetParam();
    // A piece with two clear device pixels round it, as the confetti keeps them.
    const double margin = 2 / scale;
    // The margin is 2 points at scale 1 and 1 point at scale 2, so it is two device pixels either
    // way.
    ImageSurface piece(Size{7 + 2 * margin, 10.3 + 2 * margin}, scale);
    {
        Context c = piece.context();
        c.fillRoundedRect(Rect(margin, margin, 7, 10.3), 1.6, Color::rgb(0.9, 0.45, 0.3));
    }
    auto picture = piece.toImage();
    ASSERT_TRUE(picture);
    for (double turn : {0.0, 0.3, 1.9, 4.4}) {
        for (double alpha : {1.0, 0.4}) {
            // Index 0 holds the result of drawImage(), index 1 that of drawClearEdgedImage(), each
            // drawn on a new target under the same transform.
            std::vector<std::uint8_t> drawn[2];
            for (int clearEdged = 0; clearEdged < 2; ++clearEdged) {
                ImageSurface target(Size{30, 30}, scale);
                {
                    Context c = target.context();
                    c.translate(15.3, 14.6);
                    c.rotate(turn);
                    // Half of 7 × 10.3 is 3.5 × 5.15, so the piece without its margin is centred
                    // on the turning point. The size comes from the picture because 14.3 points at
                    // scale 1 is no whole number of pixels, and asking for that size would rescale
                    // the image.
                    const Rect dest(Point{-3.5 - margin, -5.15 - margin}, picture->size());
                    clearEdged ? c.drawClearEdgedImage(*picture, dest, alpha) : c.drawImage(*picture, dest, alpha);
                }
                drawn[clearEdged] = target.toImage()->premultipliedRgba();
            }
            // The match is exact, with no tolerance, and is shown only for a picture with a clear
            // border; ink reaching the edge is not covered.
            EXPECT_EQ(drawn[0], drawn[1]) << "turn " << turn << ", alpha " << alpha;
            // Two blank targets would also be equal, so more than 100 bytes must be non-zero.
            EXPECT_GT(std::count_if(drawn[1].begin(), drawn[1].end(), [](std::uint8_t v) { return v > 0; }), 100);
        }
    }
}

TEST_P(GfxImageDrawing, SnapshotIsACopy) {
    ImageSurface surface(Size{10, 10}, GetParam());
    {
        Context c = surface.context();
        c.fillRect(Rect(0, 0, 10, 10), Color::rgb(1, 0, 0));
    }
    auto snapshot = surface.toImage();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->scale(), GetParam());
    EXPECT_EQ(snapshot->size(), (Size{10, 10}));
    {
        Context c = surface.context();
        // Clearing the surface after the snapshot shows whether the two share pixels; the snapshot
        // must stay red.
        c.clearRect(Rect(0, 0, 10, 10));
    }
    EXPECT_EQ(snapshot->alphaAt(0, 0), 255);
    EXPECT_EQ(surface.pixel(0, 0).alpha, 0);

    // Drawn back at its point size it covers the same area with smooth interpolation.
    ImageSurface target(Size{10, 10}, GetParam());
    {
        Context c = target.context();
        c.drawImage(*snapshot, Rect(0, 0, 10, 10));
    }
    // Only 0.2 points from the corner, where smooth sampling could blend in the clear area beyond
    // the image, the colour must still be full red.
    EXPECT_EQ(target.pixelAt({0.2, 0.2}), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(target.pixelAt({9.8, 9.8}), (Pixel{255, 0, 0, 255}));
}

TEST_P(GfxImageDrawing, SnapshotOfARectangleKeepsItsPixelsAndRefusesOneOutside) {
    const double scale = GetParam();
    ImageSurface surface(Size{10, 10}, scale);
    {
        Context c = surface.context();
        // A red top-left quarter (y up: the upper half of the drawing space) and a half-transparent blue rest.
        c.fillRect(Rect(0, 0, 10, 10), Color::rgb(0, 0, 1, 0.5));
        c.fillRect(Rect(0, 5, 5, 5), Color::rgb(1, 0, 0));
    }
    const int half = static_cast<int>(5 * scale);
    // The rectangle is given in device pixels from the top left. It starts one pixel left of and
    // two above the point where the quarters meet, so its first column holds two red pixels over
    // two blue ones and the other columns are blue.
    auto corner = surface.toImage(half - 1, half - 2, 3, 4);
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->pixelWidth(), 3);
    EXPECT_EQ(corner->pixelHeight(), 4);
    EXPECT_EQ(corner->scale(), scale);
    const auto whole = surface.toImage()->premultipliedRgba();
    const auto part = corner->premultipliedRgba();
    // Both buffers run row by row from the top with 4 bytes a pixel, but a row of the whole is the
    // surface's width long and a row of the part only 3 pixels.
    const int width = surface.pixelWidth();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(part[(y * 3 + x) * 4 + k], whole[((half - 2 + y) * width + half - 1 + x) * 4 + k])
                    << x << "," << y;
    EXPECT_EQ(corner->alphaAt(0, 0), 255);
    EXPECT_NEAR(corner->alphaAt(2, 3), 128, 1);

    const int side = surface.pixelWidth();
    // The full surface is the largest rectangle accepted.
    EXPECT_TRUE(surface.toImage(0, 0, side, side));
    // The first four overstep the left, top, right and bottom edge by one pixel, and the last two
    // are empty. They are refused outright, not trimmed to the part that overlaps.
    for (const auto& [x, y, w, h] : {std::tuple{-1, 0, 2, 2}, std::tuple{0, -1, 2, 2}, std::tuple{side - 1, 0, 2, 1},
                                     std::tuple{0, side - 1, 1, 2}, std::tuple{0, 0, 0, 1}, std::tuple{0, 0, 1, 0}})
        EXPECT_FALSE(surface.toImage(x, y, w, h)) << x << "," << y << " " << w << "x" << h;
}
