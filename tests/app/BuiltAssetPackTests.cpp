// The asset pack that the build makes from resources/art, checked against what the program asks of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/assets/GameAssets.h"
#include "games/GameCatalogue.h"
#include "games/arcade/runner/StreetSprite.h"
#include "games/arcade/runner/StreetWorld.h"
#include "platform/base/Files.h"
#include "platform/base/Paths.h"
#include "platform/gfx/Image.h"
#include "support/TempDir.h"

namespace lumetto {
namespace {

// The pack is read from the build tree on the first call and kept in a function-local static, so
// later tests share one copy. It is const and handed out by reference; a test that needs other
// contents encodes a pack of its own.
const GameAssets& builtPack() {
    static const GameAssets pack =
        GameAssets::load(std::filesystem::path(LUMETTO_BINARY_DIR) / "resources" / "GameAssets.pack");
    return pack;
}

// Adds the comparison itself, 0 or 1 per pixel. Alpha must be exactly 255, so a half-transparent
// edge pixel counts as not solid.
int solidCount(const gfx::Image& image) {
    int count = 0;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x) count += image.alphaAt(x, y) == 255;
    return count;
}

TEST(BuiltAssetPack, IsFoundInTheResourcesAndWellFormed) {
    EXPECT_FALSE(paths::resourceDirectory().empty());
    // Comes before the comparison of names because two packs that both failed to load would have
    // equal, empty name lists.
    EXPECT_TRUE(GameAssets::shared().isWellFormed());
    EXPECT_EQ(GameAssets::shared().names(), builtPack().names());
}

TEST(BuiltAssetPack, HoldsTheCabinetIcon) {
    auto icon = builtPack().image("Pindrel");
    ASSERT_TRUE(icon);
    // Drawn into a nearly square box of up to 20 points at up to twice the pixels: enough pixels to scale down.
    EXPECT_EQ(icon->pixelWidth(), icon->pixelHeight());
    EXPECT_GE(icon->pixelWidth(), 64);
    // More than half the pixels must be opaque: a 64 by 64 icon has 4096, so at least 2049. An
    // empty or nearly empty picture of the right size fails here.
    EXPECT_GT(solidCount(*icon), icon->pixelWidth() * icon->pixelHeight() / 2);
}

TEST(BuiltAssetPack, HoldsAMenuIconForEveryGame) {
    for (auto game : allArcadeGames) {
        std::string name = "MenuIcons/" + std::string(toString(game));
        auto icon = builtPack().bitmapImageRep(name);
        // ASSERT rather than EXPECT, since the lines below dereference the icon. The first missing
        // icon therefore ends the test, and the streamed name tells which one it was.
        ASSERT_TRUE(icon) << name;
        // Drawn square with hard pixels at 20 points (pong at 24): whole pixels per point at 1x and 2x.
        int side = game == ArcadeGame::pong ? 24 : 20;
        EXPECT_EQ(icon->pixelWidth(), side) << name;
        EXPECT_EQ(icon->pixelHeight(), side) << name;
        // Sizes alone would accept a blank picture. At 20 by 20, more than 20 of 400 pixels have
        // to be opaque.
        EXPECT_GT(solidCount(*icon), 20) << name;
        // The lookup by game has to give a picture as well, not just the pack when asked by name.
        EXPECT_NE(menuIconImage(game), nullptr) << name;
    }
}

// Rebuilds a pack from the good icons with two faults, one icon absent and one undecodable, and
// checks that neither takes the other icons down with it.
TEST(BuiltAssetPack, MenuIconTableLeavesOutOnlyTheMissingIcons) {
    std::vector<assetpack::Entry> entries;
    for (auto game : allArcadeGames) {
        // Only snake is skipped. Pong is copied with its good bytes here, and the broken entry
        // appended after the loop takes its place, because the last entry of a name wins in the
        // reader.
        if (game == ArcadeGame::snake) continue;
        std::string name = "MenuIcons/" + std::string(toString(game));
        entries.push_back({name, *builtPack().data(name)});
    }
    // Undecodable bytes for pong.
    entries.push_back({"MenuIcons/pong", {1, 2, 3}});
    GameAssets pack(*assetpack::encode(entries));
    auto table = makeMenuIconTable(pack);
    for (auto game : allArcadeGames) {
        bool expected = game != ArcadeGame::snake && game != ArcadeGame::pong;
        // The table is indexed by the enumerator's value, so a reordered enum and the table have
        // to stay in step.
        EXPECT_EQ(table[static_cast<std::size_t>(game)] != nullptr, expected) << toString(game);
    }
}

TEST(BuiltAssetPack, StreetObstaclesAreSolidWhereTheyAreDrawnAndClearElsewhere) {
    for (auto kind : allObstacleKinds) {
        std::string name = "StreetObstacles/" + std::string(toString(kind));
        auto picture = builtPack().bitmapImageRep(name);
        ASSERT_TRUE(picture) << name;
        auto size = Obstacle::size(kind);
        // Drawn at exactly the kind's size, so cropping and resampling keep every pixel.
        EXPECT_EQ(picture->pixelWidth(), static_cast<int>(size.width)) << name;
        EXPECT_EQ(picture->pixelHeight(), static_cast<int>(size.height)) << name;
        // The bounds start inverted, minimum at the size and maximum at -1, so the first solid
        // pixel sets all four. A picture without solid pixels keeps them and fails the edge checks
        // below instead of passing by chance.
        int minX = picture->pixelWidth(), minY = picture->pixelHeight(), maxX = -1, maxY = -1;
        for (int y = 0; y < picture->pixelHeight(); ++y) {
            for (int x = 0; x < picture->pixelWidth(); ++x) {
                auto alpha = picture->alphaAt(x, y);
                // No partial alpha is accepted, so a pixel is either solid or clear and the count
                // of solid pixels has one meaning. The first offender ends the test and is
                // reported with its place.
                ASSERT_TRUE(alpha == 0 || alpha == 255) << name << " at " << x << "," << y;
                if (alpha != 255) continue;
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        }
        // The solid pixels must touch all four edges. With a clear column on the left, minX would
        // be 1 and the obstacle would be narrower than the size the game gives it.
        EXPECT_EQ(minX, 0) << name;
        EXPECT_EQ(minY, 0) << name;
        EXPECT_EQ(maxX, picture->pixelWidth() - 1) << name;
        EXPECT_EQ(maxY, picture->pixelHeight() - 1) << name;

        // The runner's sprite built from it keeps the picture pixel for pixel.
        SpriteBitmap bitmap(picture->pixelWidth(), picture->pixelHeight());
        // Premultiplying loses nothing here: the loop above has shown alpha to be 0 or 255, and a
        // colour multiplied by 255/255 stays as it was.
        bitmap.rgba = picture->premultipliedRgba();
        auto sprite = StreetSprite::build(bitmap, size);
        EXPECT_EQ(sprite.image, bitmap) << name;
        // One solid pixel in the sprite for each opaque pixel in the picture, so what is drawn and
        // what is solid agree in number.
        EXPECT_EQ(static_cast<int>(sprite.solidPixels.size()), solidCount(*picture)) << name;
    }
}

TEST(BuiltAssetPack, ApplicationIconIsBesideThePack) {
    auto icon = gfx::Image::fromPngFile(std::filesystem::path(LUMETTO_BINARY_DIR) / "resources" / "AppIcon.png");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pixelWidth(), 128);
    EXPECT_EQ(icon->pixelHeight(), 128);
}

// The builder itself, run on small sources of our own.
class PackTool : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so sources and packs of one test are not seen
    // by the next. Within one test they stay between runs.
    TempDir dir;
    std::filesystem::path tool = std::filesystem::path(LUMETTO_BINARY_DIR) / "tools" / "pack" / "lumetto-pack";

    // Creates the folders on the way, so a name such as Group/two.px works. The stream is a
    // temporary that closes at the end of its statement, which puts the text on disk before the
    // tool starts.
    void write(const std::string& relative, const std::string& text) {
        auto path = dir.path() / "art" / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // Runs the tool through the shell and returns its status, 0 for success. Error output goes to
    // err.txt, which each run overwrites, so errors() speaks of the last run. The space before the
    // redirection matters: with extra ending in 2, the digits would otherwise join into 22.
    int run(const std::string& extra = "") {
        std::string command = tool.string() + " --art " + (dir.path() / "art").string() + " --out " +
                              (dir.path() / "out.pack").string() + " " + extra + " 2>" +
                              (dir.path() / "err.txt").string();
        return std::system(command.c_str());
    }
    std::string errors() {
        std::ifstream in(dir.path() / "err.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(PackTool, NamesEntriesByTheirPathAndKeepsColoursAndAlpha) {
    write("Group/two.px", "# a comment\npalette\n. none\nr #FF0000\ng #00FF0080\ngrid\nr.\n.g\n");
    write("one.px", "scale 3\npalette\nb #0000FF\ngrid\nb\n");
    ASSERT_EQ(run("--png one " + (dir.path() / "one.png").string() + " 2"), 0) << errors();
    auto pack = GameAssets::load(dir.path() / "out.pack");
    // The extension is dropped and the folder kept. Names come out in byte order, where the
    // capital G sorts before the small o.
    EXPECT_EQ(pack.names(), (std::vector<std::string>{"Group/two", "one"}));
    auto two = pack.image("Group/two");
    ASSERT_TRUE(two);
    ASSERT_EQ(two->pixelWidth(), 2);
    auto rgba = two->premultipliedRgba();
    // Eight bytes are the first row, two pixels of four bytes: r as opaque red, then the dot as
    // clear. The g in the second row is checked by its alpha, 0x80.
    EXPECT_EQ(std::vector<std::uint8_t>(rgba.begin(), rgba.begin() + 8),
              (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 0, 0}));
    EXPECT_EQ(two->alphaAt(1, 1), 0x80);
    auto one = pack.image("one");
    ASSERT_TRUE(one);
    // One grid cell at scale 3 gives a picture 3 pixels wide. The PNG of the same entry is 2 wide,
    // following the last argument of --png and not the scale in the source.
    EXPECT_EQ(one->pixelWidth(), 3);
    auto png = gfx::Image::fromPngFile(dir.path() / "one.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->pixelWidth(), 2);
}

TEST_F(PackTool, RefusesBrokenSourcesWithTheirPlace) {
    struct Case {
        const char* source;
        const char* message;
    };
    const Case cases[] = {
        {"palette\nr #FF0000\ngrid\nrr\nr\n", "grid row 2 is 1 wide"},
        {"palette\nr #FF0000\ngrid\nrx\n", "uses 'x'"},
        {"palette\nr #FF00\ngrid\nr\n", ":2:"},
        {"palette\nr #FF0000\nr #00FF00\ngrid\nr\n", "twice"},
        {"palette\nr #FF0000\n", "no grid"},
        {"palette\nr #FF0000\ngrid\nr\n\nr\n", "blank line"},
    };
    // Each case overwrites the same bad.px. No case may leave a pack behind, so the check for
    // out.pack holds from one round to the next without any cleaning up. In the third case, :2: is
    // the line of the source that holds the short colour.
    for (const auto& c : cases) {
        write("bad.px", c.source);
        EXPECT_NE(run(), 0) << c.source;
        EXPECT_NE(errors().find(c.message), std::string::npos) << errors();
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.pack"));
    }
}

}  // namespace
}  // namespace lumetto
