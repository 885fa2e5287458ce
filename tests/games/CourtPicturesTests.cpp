// The pong, breakout and falling-blocks sessions: their kept pictures draw exactly what the plain drawing draws
// and follow every change of the model; the frames they ask for and the rests they allow.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "games/arcade/blocks/BlocksDrawing.h"
#include "games/arcade/blocks/BlocksSession.h"
#include "games/arcade/breakout/BreakoutDrawing.h"
#include "games/arcade/breakout/BreakoutSession.h"
#include "games/arcade/pong/PongDrawing.h"
#include "games/arcade/pong/PongSession.h"
#include "platform/gfx/ImageSurface.h"
#include "platform/gfx/KeptPicture.h"
#include "support/Fonts.h"

namespace lumetto {
namespace {

// The rest of a picture that stays as it is until input arrives.
constexpr double inf = std::numeric_limits<double>::infinity();

class CourtPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() { lumetto::testing::pinFonts(); }
};

// The premultiplied pixels of a drawing into a view of that size, over the panel's black or over nothing.
std::vector<std::uint8_t> pixels(Size size, double scale, bool black, const std::function<void(gfx::Context&)>& draw) {
    // The result has four bytes for each device pixel, so scale 2 gives four times as many bytes
    // as scale 1.
    gfx::ImageSurface surface(size, scale);
    {
        gfx::Context context = surface.context();
        if (black) context.fillRect(Rect(Point{}, size), gfx::Color::black());
        draw(context);
    }
    return surface.toImage()->premultipliedRgba();
}

// How many bytes differ between the session's drawing (twice, so the second comes from the kept pictures) and
// the plain drawing of the same model.
template <class Session>
void expectSameAsPlain(const Session& session, Size size, const std::function<void(gfx::Context&)>& plain,
                       const std::string& what) {
    for (double scale : {1.0, 2.0}) {
        // On a clear surface the alpha bytes are compared as well; on opaque black it is the
        // blended colours that count.
        for (bool black : {false, true}) {
            const auto expected = pixels(size, scale, black, plain);
            for (int pass = 0; pass < 2; ++pass) {
                const auto got = pixels(size, scale, black, [&](gfx::Context& c) { session.draw(c, size); });
                // The loop below indexes both arrays by the length of the first, so unequal sizes
                // have to stop here.
                ASSERT_EQ(got.size(), expected.size());
                std::size_t differing = 0;
                // Counting the differences makes a failure report one number instead of two long
                // byte arrays.
                for (std::size_t i = 0; i < got.size(); ++i) differing += got[i] != expected[i];
                EXPECT_EQ(differing, 0u) << what << " at scale " << scale << (black ? " on black" : " on clear")
                                         << " pass " << pass;
            }
        }
    }
}

TEST_F(CourtPictures, KeptPictureIsReusedOnlyWhereItLandsOnWholePixels) {
    // Keyed by a plain int, so the test decides when the key changes. paints() counts fills of the
    // kept picture, while draws counts calls of the drawing function for any reason.
    gfx::KeptPictures<int> picture{1, gfx::KeptLanding::wholePixels};
    int draws = 0;
    auto square = [&](gfx::Context& c) {
        ++draws;
        c.fillRect(Rect(2, 2, 6, 6), gfx::Color::rgb(0.2, 0.6, 0.9));
    };
    gfx::ImageSurface surface(Size{40, 20}, 2);
    auto drawAt = [&](double dx, int key, double alpha = 1) {
        gfx::Context context = surface.context();
        context.translate(dx, 3);
        context.setGlobalAlpha(alpha);
        picture.draw(context, Rect(0, 0, 10, 10), key, square);
    };
    // The first call paints and keeps the picture, the second copies it 5 points further on, which
    // is 10 whole device pixels at scale 2.
    drawAt(0, 1);
    drawAt(5, 1);
    EXPECT_EQ(picture.paints(), 1) << "the same key at another whole-pixel place";
    EXPECT_EQ(draws, 1);
    drawAt(5, 2);
    EXPECT_EQ(picture.paints(), 2) << "a new key paints afresh";
    // A shift of 5.25 points is 10.5 device pixels, where a copy would be blurred. This call and
    // the faded one run the drawing function directly, which takes draws from 2 to 4 and leaves
    // paints at 2.
    drawAt(5.25, 2);
    drawAt(5, 2, 0.5);
    EXPECT_EQ(picture.paints(), 2);
    EXPECT_EQ(draws, 4) << "off the pixel grid or faded, drawn straight";
    // The copy sits where the square would: device x = 2 × (5 + 2) … 2 × (5 + 8).
    surface = gfx::ImageSurface(Size{40, 20}, 2);
    drawAt(5, 2);
    // The probes sit on both sides of opposite corners: device column 14 is the first lit one and
    // 13 is clear; column 25 is the last lit one and 26 is clear.
    EXPECT_EQ(surface.pixelAt(Point{7.25, 5.25}).alpha, 255);
    EXPECT_EQ(surface.pixelAt(Point{6.75, 5.25}).alpha, 0);
    EXPECT_EQ(surface.pixelAt(Point{12.75, 10.75}).alpha, 255);
    EXPECT_EQ(surface.pixelAt(Point{13.25, 10.75}).alpha, 0);
}

TEST_F(CourtPictures, PongKeptPicturesMatchThePlainDrawing) {
    // The odd width puts the court's middle at 160.5, between pixels at scale 1 and on a pixel
    // edge at scale 2, so both kinds of landing are compared.
    for (double courtWidth : {320.0, 321.0}) {
        PongSession pong(5);
        pong.setLayoutWidth(courtWidth);
        pong.tick(1.0 / 60, true);
        Size size{courtWidth + 120, PongSession::contentHeight};
        // Captures by reference, so each comparison draws the size, model, buddy position and
        // colours as they are at that moment.
        auto plain = [&](gfx::Context& c) {
            drawPong(c, pong.game(), PongScene{size.width, 32, pong.buddyY()}, pong.appearance);
        };
        const std::string width = " in a court " + std::to_string(courtWidth) + " wide";
        expectSameAsPlain(pong, size, plain, "ready" + width);
        // The model is changed directly and no tick follows, so the drawing itself has to notice
        // that its kept picture is out of date. The steps below build on one another.
        pong.game().lives = 1;
        expectSameAsPlain(pong, size, plain, "one life" + width);
        RunnerAppearance look;
        look.bodyColor = gfx::Color::rgb(0.2, 0.4, 0.9);
        pong.setAppearance(look);
        expectSameAsPlain(pong, size, plain, "another colour" + width);
        pong.setLayoutWidth(courtWidth + 40);
        pong.tick(1.0 / 60, true);
        // The view grows with the court, which keeps the margin of 60 points on either side.
        size.width += 40;
        expectSameAsPlain(pong, size, plain, "a wider court" + width);
    }
}

TEST_F(CourtPictures, BreakoutKeptPicturesMatchThePlainDrawing) {
    for (double courtWidth : {320.0, 333.0}) {
        BreakoutSession breakout(6);
        breakout.setLayoutWidth(courtWidth);
        breakout.perform(GameControlAction::start);
        breakout.tick(1.0 / 60, true);
        const Size size{courtWidth + 120, BreakoutSession::contentHeight};
        auto plain = [&](gfx::Context& c) {
            drawBreakout(c, breakout.game(), size.width, breakout.appearance.bodyColor);
        };
        const std::string width = " in a court " + std::to_string(courtWidth) + " wide";
        BreakoutGame& game = breakout.game();
        expectSameAsPlain(breakout, size, plain, "a fresh wall" + width);
        // Needs a wall with at least one brick, which the start above provides.
        game.bricks.erase(game.bricks.begin());
        expectSameAsPlain(breakout, size, plain, "a brick gone" + width);
        game.boardsCleared = 3;
        game.bricks = BreakoutGame::layout(3);
        // The counts are made from the bricks just laid out, so the two must be replaced together
        // and in this order.
        game.hits = BreakoutGame::toughHits(3, game.bricks);
        expectSameAsPlain(breakout, size, plain, "a tough board" + width);
        // Neither the bricks nor the number of counts changes, just one value, so a kept wall has
        // to depend on the counts themselves. Board 3 must have a tough brick, as the first entry
        // is used without a check.
        game.hits.begin()->second = 1;
        expectSameAsPlain(breakout, size, plain, "a cracked brick" + width);
        game.lives = 2;
        expectSameAsPlain(breakout, size, plain, "a life lost" + width);
        // Changes nothing in the model: the heart colour belongs to the session and must renew the
        // picture too.
        breakout.appearance.bodyColor = gfx::Color::rgb(0.1, 0.8, 0.3);
        expectSameAsPlain(breakout, size, plain, "another heart colour" + width);
    }
}

TEST_F(CourtPictures, BlocksKeptPicturesMatchThePlainDrawing) {
    // The band's height reaches the plain drawing through headerInset(), so both drawings work
    // from the same inset.
    for (double notch : {32.0, 33.0}) {
        BlocksSession blocks(7);
        blocks.setNotchHeight(notch);
        blocks.perform(GameControlAction::start);
        blocks.tick(1.0 / 60, true);
        const Size size{320, BlocksSession::contentHeight};
        BlocksGame& game = blocks.game();
        auto plain = [&](gfx::Context& c) { drawBlocks(c, game, size.width, blocks.headerInset()); };
        const std::string band = " under a band " + std::to_string(notch) + " high";
        expectSameAsPlain(blocks, size, plain, "an empty well" + band);
        for (std::int64_t x = 0; x < 9; ++x) game.well[BlocksGame::Cell{x, 0}] = Tetromino::s;
        game.well[BlocksGame::Cell{3, 1}] = Tetromino::t;
        expectSameAsPlain(blocks, size, plain, "settled cells" + band);
        // One cell goes and one of the same colour comes, so the number of cells and their colours
        // stay equal; a kept picture that compared no more than those would be stale.
        game.well.erase(BlocksGame::Cell{3, 1});
        game.well[BlocksGame::Cell{4, 1}] = Tetromino::t;
        expectSameAsPlain(blocks, size, plain, "a cell moved" + band);
        // Here the place stays and the colour alone changes.
        game.well[BlocksGame::Cell{4, 1}] = Tetromino::i;
        expectSameAsPlain(blocks, size, plain, "a cell of another colour" + band);
        game.well[BlocksGame::Cell{2, 17}] = Tetromino::j;
        game.well[BlocksGame::Cell{2, 18}] = Tetromino::j;
        expectSameAsPlain(blocks, size, plain, "cells up to the top and above it" + band);
        // Picks a piece that is sure to differ from the current one, whatever the seed dealt.
        game.next = game.next == Tetromino::o ? Tetromino::i : Tetromino::o;
        expectSameAsPlain(blocks, size, plain, "another next piece" + band);
        // The pulse depends on the time, so the same hold is compared at two moments to show that
        // its look is not kept from the first.
        game.holdTimer = 0.5;
        game.time = 0.1;
        expectSameAsPlain(blocks, size, plain, "the hold's pulse" + band);
        game.time = 0.2;
        expectSameAsPlain(blocks, size, plain, "the hold's pulse later" + band);
    }
}

// A session prepared twice the same way: one rests for its whole rest in one tick, as after a planned wake, the
// other takes frames of 1/60 s. The small frames keep the picture until the rest is over (it ends a hair past
// the change), and both end on the same picture.
template <class Session>
void expectRestLandsAsSmallTicks(const std::function<void(Session&)>& prepare, Size size, const std::string& what) {
    // How far a rest reaches past the change it waits for, so that rounding cannot wake the
    // session just before it.
    constexpr double hair = 1e-3;
    // Both have the same seed and the same preparation, so any difference at the end comes from
    // how the time was divided.
    Session restedSession(3), stepped(3);
    prepare(restedSession);
    prepare(stepped);
    const double rest = restedSession.restFor();
    // A rest of one frame or less would leave no quiet frames to check, and an infinite one could
    // not be stepped through.
    ASSERT_GT(rest, 1.0 / 60) << what;
    ASSERT_TRUE(std::isfinite(rest)) << what;
    restedSession.tick(rest, true);
    EXPECT_TRUE(restedSession.needsFrame()) << what << ": the picture changes when the rest ends";
    // Rounded up, so that the last step takes the remainder. A rest of 0.451 s gives 28 frames: 27
    // of 1/60 s, which make 0.45 s, and a last one of 0.001 s.
    const int frames = static_cast<int>(std::ceil(rest * 60));
    bool changed = false;
    for (int i = 1; i <= frames; ++i) {
        stepped.tick(i < frames ? 1.0 / 60 : rest - (frames - 1) / 60.0, true);
        // Just the frames that end before the change have to be quiet. For a rest of 0.451 s the
        // change is at 0.45 s, so frames 1 to 26 are checked and the 27th, which lands on it, may
        // go either way.
        if (i / 60.0 < rest - hair - 1e-9) {
            EXPECT_FALSE(stepped.needsFrame()) << what << ": frame " << i << " of " << frames;
        }
        // The change may show up in either of the last frames, so it is gathered over the whole
        // run.
        changed = changed || stepped.needsFrame();
    }
    EXPECT_TRUE(changed) << what;
    for (double scale : {1.0, 2.0}) {
        EXPECT_EQ(pixels(size, scale, true, [&](gfx::Context& c) { restedSession.draw(c, size); }),
                  pixels(size, scale, true, [&](gfx::Context& c) { stepped.draw(c, size); }))
            << what << " at scale " << scale;
    }
}

// A rest of that many seconds; infinity compares whole.
void expectRest(double got, double expected, const std::string& what) {
    // Infinity minus infinity is NaN, which would fail the comparison with a tolerance even for
    // equal values.
    if (std::isinf(expected)) {
        EXPECT_EQ(got, expected) << what;
    } else {
        EXPECT_NEAR(got, expected, 1e-9) << what;
    }
}

// Settles a session: a second of frames, so the squash, a squint and the buddy's easing have ended.
template <class Session>
void settle(Session& session) {
    for (int i = 0; i < 60; ++i) session.tick(1.0 / 60, true);
}

TEST_F(CourtPictures, PongRestsUntilTheEyesChange) {
    const Size size{440, PongSession::contentHeight};
    auto readyAt = [](double blink) {
        // The blink time is captured by value, because the returned function is used after this
        // call has ended.
        return [blink](PongSession& s) {
            s.tick(1.0 / 60, true);
            settle(s);
            // Set after settling, since that second of frames would move the blink along. The eyes
            // shut at 3.0 s and the cycle starts again at 3.2 s, so 0.4 rests for about 2.6 s and
            // 3.05 for about 0.13 s.
            s.game().buddy.blink = blink;
            s.tick(1.0 / 60, true);
        };
    };
    expectRestLandsAsSmallTicks<PongSession>(readyAt(0.4), size, "open eyes shut");
    expectRestLandsAsSmallTicks<PongSession>(readyAt(3.05), size, "shut eyes open");
    expectRestLandsAsSmallTicks<PongSession>(
        [](PongSession& s) {
            s.perform(GameControlAction::start);
            settle(s);
            s.game().lives = 1;
            s.game().longRallyAge = 0.5;
            // The banner holds until 0.95 s. That comes long before the eyes shut, as the blink
            // stands at 0.1 s, so it is the banner that ends this rest.
            s.game().phaseBannerAge = 0.2;
            s.game().buddy.blink = 0.1;
            s.perform(GameControlAction::pause);
            s.tick(1.0 / 60, true);
        },
        size, "paused under a banner");
    expectRestLandsAsSmallTicks<PongSession>(
        [](PongSession& s) {
            s.perform(GameControlAction::start);
            settle(s);
            s.game().lives = 1;
            // Keeps the eyes from shutting for another 1.5 s, so that blink stays well away from
            // the end of the squint.
            s.game().buddy.blink = 1.5;
            s.game().buddy.squint = 0;
            // Beyond the player's edge with one life left, so the next tick loses the last ball
            // and ends the game. The assertion makes sure of that before the rest is measured.
            s.game().ballCenter.x = -20;
            s.tick(1.0 / 60, true);
            ASSERT_EQ(s.state(), GameState::dead);
            s.tick(1.0 / 60, true);
        },
        size, "squinting after the last ball");
}

TEST_F(CourtPictures, PongFramesAndRests) {
    PongSession pong(4);
    pong.tick(1.0 / 60, true);
    EXPECT_TRUE(pong.needsFrame()) << "the first frame";
    settle(pong);
    pong.game().buddy.blink = 1.0;
    pong.tick(1.0 / 60, true);
    EXPECT_FALSE(pong.needsFrame()) << "a ready court where nothing moves";
    // The blink was set to 1.0 s and the tick added 1/60 s; what remains until 3.0 s, plus the
    // hair, is the rest.
    EXPECT_NEAR(pong.restFor(), 2.0 - 1.0 / 60 + 1e-3, 1e-9) << "until the eyes shut at 3.0 s";
    pong.game().buddy.blink = 3.0;
    // Takes the blink to 3.05 s, which leaves 0.15 s of the 0.2 s with shut eyes.
    pong.tick(0.05, true);
    EXPECT_TRUE(pong.needsFrame()) << "the eyes shut";
    EXPECT_NEAR(pong.restFor(), 0.15 + 1e-3, 1e-9) << "until the cycle starts again";

    struct Case {
        const char* name;
        std::function<void(PongGame&)> change;
        double rest;
    };
    // A rest of 0 means that something moves on each frame. With the blink at 1.0 s the eyes alone
    // would allow 2.001 s, so a shorter rest comes from the case itself: a squint of 0.5 s ends
    // after 0.501, and a banner aged 0.5 s starts to fade after 0.451. The banner that has ended
    // falls back to the eyes.
    for (const Case& c : {
             Case{"running", [](PongGame& g) { g.newGame(); }, 0},
             Case{"a hop", [](PongGame& g) { g.buddy.hop = 0.1; }, 0},
             Case{"a squash", [](PongGame& g) { g.buddy.squash = 0.2; }, 0},
             Case{"the paddle moved away from the buddy", [](PongGame& g) { g.playerY = 20; }, 0},
             Case{"a squint", [](PongGame& g) { g.buddy.squint = 0.5; }, 0.501},
             Case{"a banner fading in", [](PongGame& g) { g.phaseBannerAge = 0.05; }, 0},
             Case{"a banner holding", [](PongGame& g) { g.phaseBannerAge = 0.5; }, 0.451},
             Case{"a banner fading out", [](PongGame& g) { g.phaseBannerAge = 1.2; }, 0},
             Case{"a banner that has ended", [](PongGame& g) { g.phaseBannerAge = 3.0; }, 2.001},
         }) {
        PongSession s(4);
        settle(s);
        // Follows the settling, which would have moved the blink on by a second.
        s.game().buddy.blink = 1.0;
        c.change(s.game());
        // A frame of no time, as after input, leaves the values as they were set.
        s.tick(0, true);
        expectRest(s.restFor(), c.rest, c.name);
    }

    PongSession running(4);
    running.perform(GameControlAction::start);
    // Two seconds of play from the start, taking in the wait for the serve as well as the first
    // flight of the ball.
    for (int i = 0; i < 120; ++i) {
        running.tick(1.0 / 60, true);
        ASSERT_TRUE(running.needsFrame()) << "the ball or the serve pulse moves, frame " << i;
    }
}

TEST_F(CourtPictures, BreakoutAndBlocksRestUntilInput) {
    BreakoutSession breakout(4);
    breakout.tick(1.0 / 60, true);
    EXPECT_TRUE(breakout.needsFrame());
    breakout.tick(1.0 / 60, true);
    EXPECT_FALSE(breakout.needsFrame()) << "the ready wall";
    EXPECT_EQ(breakout.restFor(), inf) << "the buddy's blink is not on this picture";
    // Jumps into the part of the cycle where the eyes are shut. In pong that asks for a frame;
    // here the picture must not care.
    breakout.game().buddy.blink = 3.05;
    breakout.tick(0.1, true);
    EXPECT_FALSE(breakout.needsFrame());

    BlocksSession blocks(4);
    blocks.tick(1.0 / 60, true);
    blocks.tick(1.0 / 60, true);
    EXPECT_FALSE(blocks.needsFrame()) << "the ready well";
    EXPECT_EQ(blocks.restFor(), inf);

    struct Case {
        const char* name;
        GameState state;
        bool pop;
        std::optional<double> bannerAge;
        double rest;
    };
    // The table serves both games, since they share the rule: running play and fading things rest
    // for 0, a holding banner until 0.95 s, and a still picture without end. An age of 0.35 s
    // therefore gives 0.6 s and the hair.
    for (const Case& c : {
             Case{"ready", GameState::idle, false, std::nullopt, inf},
             Case{"running", GameState::running, false, std::nullopt, 0},
             Case{"paused", GameState::paused, false, std::nullopt, inf},
             Case{"over", GameState::dead, false, std::nullopt, inf},
             Case{"a flash", GameState::paused, true, std::nullopt, 0},
             Case{"a holding banner", GameState::dead, false, 0.35, 0.601},
             Case{"a fading banner", GameState::dead, false, 1.0, 0},
         }) {
        // No tick comes between the changes and restFor(), so the answer has to be worked out from
        // the model as it stands.
        BreakoutSession b(4);
        b.game().state = c.state;
        b.game().phaseBannerAge = c.bannerAge;
        if (c.pop) b.game().pops.push_back({Rect(10, 10, 20, 8), 0, 0.02});
        expectRest(b.restFor(), c.rest, std::string("breakout ") + c.name);
        BlocksSession k(4);
        k.game().state = c.state;
        k.game().phaseBannerAge = c.bannerAge;
        if (c.pop) k.game().pops.push_back({0, 0.02});
        expectRest(k.restFor(), c.rest, std::string("blocks ") + c.name);
    }

    expectRestLandsAsSmallTicks<BreakoutSession>(
        [](BreakoutSession& s) {
            s.perform(GameControlAction::start);
            // Set after the start and before the pause. One frame later about 0.633 s of the hold
            // remain, so the small ticks take 38 full frames and a short last one.
            s.game().phaseBannerAge = 0.3;
            s.perform(GameControlAction::pause);
            s.tick(1.0 / 60, true);
        },
        Size{440, BreakoutSession::contentHeight}, "breakout paused under a banner");
    expectRestLandsAsSmallTicks<BlocksSession>(
        [](BlocksSession& s) {
            s.perform(GameControlAction::start);
            s.game().phaseBannerAge = 0.3;
            s.perform(GameControlAction::pause);
            s.tick(1.0 / 60, true);
        },
        Size{320, BlocksSession::contentHeight}, "blocks paused under a banner");
}

TEST_F(CourtPictures, RunningBlocksAskForAFrameOnlyWhenThePieceMoves) {
    BlocksSession blocks(9);
    blocks.perform(GameControlAction::start);
    blocks.tick(1.0 / 60, true);
    int frames = 0, rests = 0;
    for (int i = 0; i < 180; ++i) {
        // A copy taken before the tick, so the comparison shows whether the piece moved during
        // this one frame.
        const auto before = blocks.game().piece;
        blocks.tick(1.0 / 60, true);
        EXPECT_EQ(blocks.needsFrame(), blocks.game().piece != before) << "frame " << i;
        (blocks.needsFrame() ? frames : rests) += 1;
        // Checked on quiet frames as well: a running game may skip drawing, but it must still be
        // ticked or the piece would not fall.
        EXPECT_EQ(blocks.restFor(), 0) << "play moves by itself";
    }
    // Three seconds at 1.2 rows a second make three or four moves in 180 frames, which leaves
    // ample room under both limits.
    EXPECT_GT(frames, 2);
    EXPECT_GT(rests, 150) << "at 1.2 rows a second most frames show the same picture";
}

}  // namespace
}  // namespace lumetto
