// The idle games' small controls in their shared looks: the miner's 1 / 10 / Max switch is the program's
// segmented control, its level badges carry their hairline, the farm's page controls show the caret icon, and
// the farm keeps 4 points between a coin and its amount.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "IdleFixtures.h"
#include "games/SegmentedControl.h"
#include "games/idle/farm/FarmDrawing.h"
#include "games/idle/farm/FarmGame.h"
#include "games/idle/miner/MinerGame.h"
#include "games/idle/miner/MinerLayout.h"
#include "platform/assets/GameAssets.h"
#include "platform/gfx/ImageSurface.h"
#include "platform/view/PhosphorIcon.h"
#include "support/Fonts.h"

namespace lumetto {
namespace {

namespace k = keys;
using idletest::Clock;
using idletest::key;
using idletest::withPictures;

// The same opaque ground lies under the games' frames and the expected pictures, so translucent
// fills and smoothed edges blend to the same colours in both.
constexpr gfx::Color background = gfx::Color::rgb(0.1, 0.1, 0.12);
constexpr double scale = 2;

// Works for any game with preferredSize and draw. The ground is filled first because the game
// paints over what is already there.
template <typename Game>
gfx::ImageSurface frame(const Game& game) {
    const Size size = game.preferredSize();
    gfx::ImageSurface surface(size, scale);
    gfx::Context context = surface.context();
    context.fillRect(Rect(0, 0, size.width, size.height), background);
    game.draw(context, size);
    return surface;
}

// Counts the device pixels inside `area` (points, y up) where the two pictures differ by more than the
// rounding of a kept picture.
int differingPixels(const gfx::ImageSurface& a, const gfx::ImageSurface& b, const Rect& area) {
    int differing = 0;
    // At scale 2 a device pixel is half a point wide, so starting a quarter point in and going on
    // by halves meets each pixel once, at its centre. The 98 by 20 track gives 196 by 40 samples.
    // Another scale would need another step.
    for (double y = area.minY() + 0.25; y < area.maxY(); y += 0.5)
        for (double x = area.minX() + 0.25; x < area.maxX(); x += 0.5) {
            const auto p = a.pixelAt({x, y}), q = b.pixelAt({x, y});
            // A pixel counts once, however many of its channels are off, and a difference of up to
            // 3 in a channel is let through.
            differing += std::abs(p.red - q.red) > 3 || std::abs(p.green - q.green) > 3 || std::abs(p.blue - q.blue) > 3;
        }
    return differing;
}

TEST(IdleControlLook, TheMinersQuantitySwitchIsTheSharedSegmentedControl) {
    // The labels are compared pixel by pixel, so the fonts are fixed before anything is drawn.
    testing::pinFonts();
    Clock clock;
    MinerGame game(withPictures(clock));
    game.bulkIndex = 1;
    // Four seconds of frames let the knob's spring come to rest on the chosen segment; the check
    // of its fill further down reads a fixed point there.
    for (int i = 0; i < 240; ++i) game.update(clock.now, 1.0 / 60);
    const Size size = game.preferredSize();
    // The track reaches one point beyond the segments on either side: three segments of 32 and two
    // margins make 98.
    const Rect track(minerlayout::quantitySegmentRects(size)[0].minX() - 1, size.height - 146, 98, 20);
    std::vector<gfx::ImageSurface> looks;
    for (bool focused : {false, true}) {
        SCOPED_TRACE(focused ? "focused" : "not focused");
        game.focus = focused ? MinerGame::Focus::quantity : MinerGame::Focus::mining;
        gfx::ImageSurface drawn = frame(game);
        gfx::ImageSurface expected(size, scale);
        {
            gfx::Context context = expected.context();
            context.fillRect(Rect(0, 0, size.width, size.height), background);
            // The expected control is drawn by the shared function itself, with the game's own
            // spring value so that both knobs stand at the same place. Focus changes nothing but
            // the track's white, from alpha 0.15 to 0.25.
            drawSegmentedControl(context, {{"1", 0, 1}, {"10", 1, 1}, {"Max", 2, 1}},
                                 gfx::Color::white(1, focused ? 0.25 : 0.15), false, track, 32,
                                 game.bulkSpring.value);
        }
        EXPECT_EQ(differingPixels(drawn, expected, track), 0);
        // The knob rests on "10": its fill is the shared knob's white 0.95.
        EXPECT_NEAR(drawn.pixelAt({track.minX() + 1 + 32 + 3, track.midY() + 6}).red, 242, 2);
        // The surface is moved away, so this has to stay after the last check that reads it.
        looks.push_back(std::move(drawn));
    }
    // Guards the two comparisons above: the looks must really differ, and by more than a few stray
    // pixels.
    EXPECT_GT(differingPixels(looks[0], looks[1], track), 100) << "the focus shows on the track";
}

TEST(IdleControlLook, AnUpgradesLevelBadgeHasItsHairline) {
    testing::pinFonts();
    Clock clock;
    MinerGame game(withPictures(clock));
    game.economy.balance = MinerNumber(1e12);
    // Level 1 on the first upgrade, whose card is the first rectangle of the layout read below.
    game.economy.upgradeLevels[0] = 1;
    game.update(clock.now, 1.0 / 60);
    const Rect card = minerlayout::upgradeCardRects(game.preferredSize())[0];
    const gfx::ImageSurface drawn = frame(game);
    // Just inside the badge's top edge: the accent under white at alpha 0.09.
    const auto edge = drawn.pixelAt({card.maxX() - 15, card.maxY() - 4.75});
    // The accent is 224, 85, 39. White at 0.09 over it adds 9% of the distance to 255: 224 + 2.8 =
    // 227, 85 + 15.3 = 100 and 39 + 19.4 = 58.
    EXPECT_NEAR(edge.red, 227, 2);
    EXPECT_NEAR(edge.green, 100, 2);
    EXPECT_NEAR(edge.blue, 58, 2);
    // Inside, the plain accent.
    const auto inside = drawn.pixelAt({card.maxX() - 6.5, card.maxY() - 11});
    // Green tells the two apart best: 85 here against 100 on the hairline, far outside the
    // tolerance of 2.
    EXPECT_NEAR(inside.green, 85, 2);
}

TEST(IdleControlLook, TheFarmsPageControlsShowTheCaretIconInCream) {
    testing::pinFonts();
    Clock clock;
    FarmGame game(withPictures(clock));
    // Six crops and the unlocking of the next make seven items, which need three pages of three.
    game.economy.unlockedCrops = 6;
    game.targetPosition = game.playerPosition = Point{3, 3};  // at the shop: more than three items
    game.updateInteraction();
    (void)game.keyDown(key(k::tab));
    // Three steps lead from item 0 to item 3, the first on the second page. Only a middle page has
    // both a previous and a next control to compare.
    for (int i = 0; i < 3; ++i) (void)game.keyDown(key(k::right));
    // Lets the page finish sliding before the layout is read and the frame is drawn.
    for (int i = 0; i < 240; ++i) game.update(clock.now, 1.0 / 60);
    const FarmGame::Layout layout = game.layout(game.preferredSize());
    ASSERT_GE(game.barItems().size(), 7u);
    ASSERT_GE(game.selectedItem, 3);
    ASSERT_NE(game.pageCaret(), nullptr) << "the caret icon is among the resources";

    const gfx::ImageSurface drawn = frame(game);
    // Paints one control from its parts, independently of the farm's drawing code: the accent
    // disc, then the caret inset by 5 points and tinted cream.
    const auto expectedControl = [&](const Rect& r, bool pointsRight) {
        gfx::ImageSurface expected(game.preferredSize(), scale);
        gfx::Context context = expected.context();
        context.fillRect(Rect(Point{}, game.preferredSize()), background);
        context.fillEllipse(r, gfx::Color::fromRgb255(224, 85, 39));
        auto icon = loadPhosphorImage("caret-left-bold");
        gfx::SavedState saved(context);
        // Only a left caret is loaded. The three calls mirror it about the control's middle, so x
        // becomes 2 * midX - x: with the middle at 540, a point at 535 lands on 545. Without the
        // two shifts it would be mirrored about the surface's edge and fall outside.
        if (pointsRight) {
            context.translate(r.midX(), 0);
            context.scale(-1, 1);
            context.translate(-r.midX(), 0);
        }
        context.drawTemplateIcon(*icon, r.insetBy(5, 5), gfx::Color::rgb(0.97, 0.91, 0.79));
        return expected;
    };
    for (auto [r, right] : {std::pair{layout.previousPage, false}, std::pair{layout.nextPage, true}}) {
        SCOPED_TRACE(right ? "next page" : "previous page");
        EXPECT_EQ(differingPixels(drawn, expectedControl(r, right), r.insetBy(3, 3)), 0);
    }
    // The caret is there to compare: cream over the accent disc.
    const Rect inner = layout.nextPage.insetBy(5, 5);
    // The accent's blue is 39 and the cream's about 201, so 120 lies halfway and separates the
    // caret from its disc. Without this count, two bare discs would also compare as equal.
    int cream = 0;
    for (double y = inner.minY(); y < inner.maxY(); y += 0.5)
        for (double x = inner.minX(); x < inner.maxX(); x += 0.5) cream += drawn.pixelAt({x, y}).blue > 120;
    EXPECT_GT(cream, 20);
}

TEST(IdleControlLook, TheFarmKeepsFourPointsBetweenACoinAndItsAmount) {
    testing::pinFonts();
    struct Case {
        double size;
        idledrawing::Alignment alignment;
    } cases[] = {{10, idledrawing::Alignment::left}, {12, idledrawing::Alignment::left},
                 {15, idledrawing::Alignment::right}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const Rect q(20, 10, 150, 20);
        const auto layout = farmdrawing::coinAmountLayout("12.3K", c.alignment, q, c.size);
        // The gap is the same for every coin size and on both alignments; only the end that
        // touches the room changes. Aligned right, the text ends at 20 + 150 = 170; aligned left,
        // the coin starts at 20.
        EXPECT_EQ(layout.text.minX() - layout.coin.maxX(), 4);
        EXPECT_EQ(layout.coin.width(), c.size);
        if (c.alignment == idledrawing::Alignment::right) {
            EXPECT_EQ(layout.text.maxX(), q.maxX());
        } else {
            EXPECT_EQ(layout.coin.minX(), q.minX());
        }
    }
    // A text too long for the room is cut to what the coin and the gap leave.
    const auto cut = farmdrawing::coinAmountLayout("123456789012345678901234567890", idledrawing::Alignment::left,
                                                   Rect(0, 0, 60, 14), 10);
    // The room of 60 less the coin's 10 and the gap's 4 leaves 46 for the text, so the coin keeps
    // its size and the text gives way.
    EXPECT_EQ(cut.text.width(), 60 - 10 - 4);
}

}  // namespace
}  // namespace lumetto
