// The host view's own drawing on real image surfaces: the notch silhouette and the closed header.
#include "support/HostGames.h"
#include "app/AppSettings.h"
#include "panel/GameView.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainQueue.h"
#include "platform/gfx/ImageSurface.h"
#include "support/Fonts.h"
#include "support/SamePicture.h"
#include "support/TempDir.h"
#include "support/TestViewHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using namespace lumetto;

namespace {

class GameViewDrawingTest : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override {
        lumetto::testing::pinFonts();
        Clock::setShared(&clock);
        MainQueue::setShared(&queue);
        Defaults::setShared(&defaults);
    }
    void TearDown() override {
        Clock::setShared(nullptr);
        MainQueue::setShared(nullptr);
        Defaults::setShared(nullptr);
    }

    // Draws the view as the window would, at the test's scale.
    gfx::ImageSurface render(GameView& view) {
        gfx::ImageSurface surface(view.bounds().size, GetParam());
        lumetto::testing::TestViewHost host(&view);
        host.scale = GetParam();
        auto context = surface.context();
        host.displayRoot(context, view.bounds());
        return surface;
    }

    TempDir dir;
    ManualClock clock;
    ManualQueue queue{clock};
    Defaults defaults{dir.path() / "defaults.json"};
    AppSettings settings{defaults};
};

TEST_P(GameViewDrawingTest, SilhouetteHasSquareTopAndRoundedBottomCorners) {
    GameView view(Rect(0, 0, 288, 32), settings, [] { return 1; }, nullptr, nullptr);
    auto surface = render(view);
    // Top corners: opaque black right at the screen edge.
    for (Point p : {Point{0.5, 31.5}, Point{287.5, 31.5}}) {
        auto pixel = surface.pixelAt(p);
        EXPECT_EQ(pixel.alpha, 255) << p.x << "," << p.y;
        EXPECT_EQ(pixel.red, 0);
    }
    // Bottom corners: the radius is 16 for a 32-point band, so the corner pixel is outside the outline.
    for (Point p : {Point{0.5, 0.5}, Point{287.5, 0.5}, Point{3, 3}}) EXPECT_EQ(surface.pixelAt(p).alpha, 0);
    // Just inside the rounded edge and along the bottom middle it is filled.
    for (Point p : {Point{16, 0.5}, Point{144, 0.5}, Point{8, 8}}) EXPECT_EQ(surface.pixelAt(p).alpha, 255);
}

TEST_P(GameViewDrawingTest, TheKeptOutlineFollowsEverySizeAndNotch) {
    struct Shape {
        double width, height, notch;
    };
    // Back to an earlier shape too: the picture kept for the one before must not come back.
    const std::vector<Shape> shapes{{288, 32, 32}, {288, 32, 32}, {300, 140, 32}, {300, 140, 24}, {288, 32, 32}};
    GameView kept(Rect(0, 0, 288, 32), settings, [] { return 1; }, nullptr, nullptr);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(i);
        const Shape& shape = shapes[i];
        kept.setNotchSize(200, shape.notch);
        kept.setFrame(Rect(0, 0, shape.width, shape.height));
        GameView fresh(Rect(0, 0, 288, 32), settings, [] { return 1; }, nullptr, nullptr);
        fresh.setNotchSize(200, shape.notch);
        fresh.setFrame(Rect(0, 0, shape.width, shape.height));
        const auto expected = render(fresh);
        // The first frames of a shape paint, the later ones copy; the header's text may come out a level apart
        // between a painted frame and a copied one.
        for (int frame = 0; frame < 3; ++frame)
            ASSERT_TRUE(lumetto::testing::samePicture(render(kept), expected, 1)) << "frame " << frame;
    }
}

TEST_P(GameViewDrawingTest, ClosedHeaderShowsTheShortcutKeyCap) {
    GameView view(Rect(0, 0, 288, 32), settings, [] { return 1; }, nullptr, nullptr);
    auto surface = render(view);
    // The key cap (W − 38, 6, 32, 20) is a dark grey, not the black of the strip.
    auto cap = surface.pixelAt({288 - 38 + 3, 16});
    EXPECT_GT(cap.red, 20);
    EXPECT_LT(cap.red, 45);
    auto strip = surface.pixelAt({150, 16});
    EXPECT_EQ(strip.red, 0);
    EXPECT_EQ(strip.alpha, 255);

    // The open panel's band carries no key cap.
    view.setFocused(true);
    EXPECT_EQ(render(view).pixelAt({288 - 38 + 3, 16}).red, 0);
}

TEST_P(GameViewDrawingTest, TheCabinetIconIsDrawnInItsArtsOwnColoursOnly) {
    // The art's palette: any other colour on the strip is a blend of two of them, a blurred pixel.
    std::set<std::uint32_t> palette{0x000000};
    std::ifstream art(std::string(LUMETTO_SOURCE_DIR) + "/resources/art/Pindrel.px");
    for (std::string line; std::getline(art, line);)
        if (line.size() == 9 && line[1] == ' ' && line[2] == '#') palette.insert(std::stoul(line.substr(3), nullptr, 16));
    ASSERT_GT(palette.size(), 10u);

    GameView view(Rect(0, 0, 288, 32), settings, [] { return 1; }, nullptr, nullptr);
    auto surface = render(view);
    int artPixels = 0;
    for (int y = 0; y < surface.pixelHeight(); ++y) {
        for (int x = 0; x < static_cast<int>(60 * GetParam()); ++x) {
            const auto pixel = surface.pixel(x, y);
            if (pixel.alpha != 255) continue;  // the strip's rounded edge
            const std::uint32_t rgb = (std::uint32_t(pixel.red) << 16) | (pixel.green << 8) | pixel.blue;
            EXPECT_TRUE(palette.count(rgb)) << "pixel " << x << "," << y << " is #" << std::hex << rgb;
            artPixels += rgb != 0;
        }
    }
    EXPECT_GT(artPixels, 100);
}

// The open onboarding page's band shows one dot per stage at the right, lit up to the current stage.
TEST_P(GameViewDrawingTest, OnboardingBandShowsOneDotPerStageLitUpToTheCurrentOne) {
    GameView view(Rect(0, 0, 288, 32), settings, [] { return 1; }, nullptr, nullptr);
    view.setFocused(true);
    view.showOnboarding();
    view.setOnboardingStage(OnboardingView::Stage::keyboard);
    view.setFrame(Rect(0, 0, view.contentWidth(), view.contentHeight() + 32));
    for (int i = 0; i < 3; ++i) {
        clock.advance(0.1);
        view.tick(clock.monotonicNow());
    }
    auto surface = render(view);
    const double W = view.bounds().width(), cy = view.bounds().height() - 16;
    struct Dot {
        double x;
        bool lit;
    };
    for (Dot dot : {Dot{W - 42.5, true}, Dot{W - 32.5, true}, Dot{W - 22.5, false}, Dot{W - 12.5, false}}) {
        const auto pixel = surface.pixelAt({dot.x, cy});
        if (dot.lit) {
            EXPECT_EQ(pixel.red, 224) << dot.x;
            EXPECT_EQ(pixel.green, 85) << dot.x;
            EXPECT_EQ(pixel.blue, 39) << dot.x;
        } else {
            EXPECT_NEAR(pixel.red, 0.3 * 255, 1) << dot.x;
            EXPECT_NEAR(pixel.green, 0.3 * 255, 1) << dot.x;
        }
    }
    // Between the dots and outside the row, the band's black.
    for (Point p : {Point{W - 37.5, cy}, Point{W - 52.5, cy}, Point{W - 12.5, cy + 4}})
        EXPECT_EQ(surface.pixelAt(p).red, 0) << p.x << "," << p.y;

    // The closed strip shows none (its key cap ends left of the second dot).
    view.setFocused(false);
    EXPECT_EQ(render(view).pixelAt({W - 42.5, cy}).red, 0);
}

// The farm fades in against one height whatever its page: once 322 points are uncovered it shows at full
// strength, exactly as the fully open panel shows its top.
TEST_P(GameViewDrawingTest, TheFarmIsFullyShownOnce322PointsAreUncovered) {
    GameView view(Rect(0, 0, 288, 32), settings, [] { return 1; }, nullptr, nullptr);
    view.setFocused(true);
    view.setScreen(GameView::Screen::farm);
    const double fullHeight = view.contentHeight();
    ASSERT_GT(fullHeight, 322) << "the farm's first page is taller than the reference";
    for (int i = 0; i < 3; ++i) {
        clock.advance(0.1);
        view.tick(clock.monotonicNow());
    }
    const double W = view.contentWidth();
    auto topRows = [&](double height) {
        view.setFrame(Rect(0, 0, W, height + 32));
        view.tick(clock.monotonicNow());
        auto surface = render(view);
        std::vector<gfx::Pixel> pixels;
        // The content's top 100 points, which both heights show at the same place under the band.
        for (double y = 0.5; y < 100; y += 7)
            for (double x = 20.5; x < W - 20; x += 13) pixels.push_back(surface.pixelAt({x, height - y}));
        return pixels;
    };
    const auto open = topRows(fullHeight);
    const auto uncovered = topRows(322);
    ASSERT_EQ(open.size(), uncovered.size());
    int different = 0;
    for (std::size_t i = 0; i < open.size(); ++i)
        different += open[i].red != uncovered[i].red || open[i].green != uncovered[i].green;
    EXPECT_EQ(different, 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, GameViewDrawingTest, ::testing::Values(1.0, 2.0));

}  // namespace
