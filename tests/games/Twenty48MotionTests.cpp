/*
 * Drives the 2048 tile animation directly and through the game, and checks the springs, opacities
 * and tile groups that come out. A motion holds one group per occupied cell, in ascending cell
 * order, and a group holds the tiles heading for that cell: two during a merge, otherwise one.
 * rebuild places tiles at rest, update retargets them from a list of cell moves and the new board,
 * and step advances time, so the tests call them in that order. The last tests watch needsFrame
 * and restFor, which tell whether a tick changed the picture and how long the game can idle.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "motion/Motion.h"
#include "games/puzzle/twenty48/Twenty48Game.h"
#include "games/puzzle/twenty48/Twenty48Motion.h"

namespace lumetto {
namespace {

using Board = std::array<std::int64_t, 16>;
using Tile = Twenty48Motion::Tile;

// Uses exact equality, not a tolerance, so even the smallest movement counts as a difference. A
// NaN in a field makes a spring unequal even to itself, so a NaN frame time that leaked into a
// spring would be noticed.
bool sameSpring(const ResponseSpring& a, const ResponseSpring& b) {
    return a.value == b.value && a.velocity == b.velocity && a.target == b.target && a.duration == b.duration &&
           a.bounce == b.bounce;
}

// Groups and tiles are matched by position, so their order matters too. The sizes are compared
// before the elements, which keeps the indexing into b within bounds.
bool sameMotion(const Twenty48Motion& a, const Twenty48Motion& b) {
    if (a.groups.size() != b.groups.size()) return false;
    for (std::size_t g = 0; g < a.groups.size(); ++g) {
        const auto& ga = a.groups[g];
        const auto& gb = b.groups[g];
        if (ga.index != gb.index || ga.value != gb.value || ga.tiles.size() != gb.tiles.size()) return false;
        for (std::size_t t = 0; t < ga.tiles.size(); ++t) {
            const Tile& ta = ga.tiles[t];
            const Tile& tb = gb.tiles[t];
            if (ta.value != tb.value || ta.opacity != tb.opacity || !sameSpring(ta.x, tb.x) ||
                !sameSpring(ta.y, tb.y) || !sameSpring(ta.scale, tb.scale)) {
                return false;
            }
        }
    }
    return true;
}

// Row [2, 2, 0, 0] slid left: both tiles head for cell 0, and a new 2 appears in cell 9.
Twenty48Motion mergingMotion() {
    // The rebuild must come first, since update moves tiles that already exist. Its pairs read old
    // cell, new cell. Cell 9 is occupied on the new board but no pair leads there, which makes its
    // tile a new one. The tests below rely on group 0 being the merge and group 1 the new tile.
    Twenty48Motion motion;
    motion.rebuild({2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    motion.update({{0, 0}, {1, 0}}, {4, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0});
    return motion;
}

TEST(Twenty48Motion, RebuildPlacesOneRestingTilePerOccupiedCell) {
    Twenty48Motion motion;
    motion.rebuild({0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0});
    // Empty cells get no group, so the position in groups is not the cell number: cell 14 is found
    // at position 1. Cells count row by row, so 14 = 3 * 4 + 2 lies in column 2, row 3.
    ASSERT_EQ(motion.groups.size(), 2u);
    EXPECT_EQ(motion.groups[0].index, 1);
    EXPECT_EQ(motion.groups[1].index, 14);
    const Tile& tile = motion.groups[1].tiles.at(0);
    EXPECT_EQ(tile.value, 8);
    EXPECT_EQ(tile.x.value, 2);
    EXPECT_EQ(tile.x.target, 2);
    EXPECT_EQ(tile.y.value, 3);
    EXPECT_EQ(tile.x.duration, 0.22);
    EXPECT_EQ(tile.x.bounce, 0.12);
    EXPECT_EQ(tile.scale.value, 1);
    EXPECT_EQ(tile.scale.duration, 0.26);
    EXPECT_EQ(tile.scale.bounce, 0.25);
    EXPECT_EQ(tile.opacity, 1);

    // A rebuild replaces the earlier tiles instead of adding to them, so an empty board leaves
    // nothing behind.
    motion.rebuild(Board{});
    EXPECT_TRUE(motion.groups.empty());
}

TEST(Twenty48Motion, TilesAreCreatedWithTheirSprings) {
    struct Case {
        const char* name;
        Tile tile;
        // Given as value, velocity, target, duration, bounce. A merged tile already has its target
        // size but starts with velocity 2.2, so it swells past 1 and springs back. With reduce
        // motion that velocity is 0 and it stays still.
        ResponseSpring scale;
        double opacity;
    };
    // Cell 6: column 2, row 1.
    const Case cases[] = {
        {"resting", Twenty48Motion::restingTile(8, 6), {1.0, 0, 1.0, 0.26, 0.25}, 1},
        {"appearing", Twenty48Motion::appearingTile(8, 6), {0.94, 0, 1.0, 0.26, 0.25}, 0},
        {"merged", Twenty48Motion::mergedTile(8, 6, false), {1.0, 2.2, 1.0, 0.26, 0.25}, 1},
        {"merged, reduce motion", Twenty48Motion::mergedTile(8, 6, true), {1.0, 0, 1.0, 0.26, 0.25}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.tile.value, 8) << c.name;
        EXPECT_TRUE(sameSpring(c.tile.x, {2, 0, 2, 0.22, 0.12})) << c.name;
        EXPECT_TRUE(sameSpring(c.tile.y, {1, 0, 1, 0.22, 0.12})) << c.name;
        EXPECT_TRUE(sameSpring(c.tile.scale, c.scale)) << c.name;
        EXPECT_EQ(c.tile.opacity, c.opacity) << c.name;
    }
}

// Each group of a move lists where its tiles came from (column, row, value) and whether it is a new tile.
TEST(Twenty48Motion, EachDirectionReportsWhereEveryTileCameFrom) {
    using Source = std::tuple<double, double, std::int64_t>;
    struct Expected {
        std::int64_t index, value;
        std::vector<Source> sources;  // empty for the new tile
    };
    struct Case {
        Twenty48Game::Direction direction;
        Board board;
        // Must be in ascending cell order, because the loop below walks this list and the motion's
        // groups side by side.
        std::vector<Expected> groups;  // the spawned tile left out
    };
    using D = Twenty48Game::Direction;
    const Case cases[] = {
        // Pairs from the leading edge, a tile that stays in place keeps its own tile.
        {D::left,
         {2, 2, 2, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {{0, 4, {{0, 0, 2}, {1, 0, 2}}}, {1, 4, {{2, 0, 2}, {3, 0, 2}}}, {4, 4, {{0, 1, 4}}}}},
        // The merging tiles keep the order of their old cells, not of the pairing.
        {D::right,
         {2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {{2, 2, {{0, 0, 2}}}, {3, 4, {{1, 0, 2}, {2, 0, 2}}}}},
        {D::up, {0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 8, 0}, {{2, 16, {{2, 1, 8}, {2, 3, 8}}}}},
        {D::down,
         {0, 4, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0},
         {{5, 4, {{1, 0, 4}}}, {9, 2, {{1, 1, 2}}}, {13, 4, {{1, 3, 4}}}}},
    };
    for (const auto& c : cases) {
        Twenty48Game game(21);
        const std::int64_t highest = *std::max_element(c.board.begin(), c.board.end());
        // The board is brought in as a saved game, with score and best both set to its highest
        // tile, 8 in the case for up. The fixed random state makes the spawned tile the same on
        // each run.
        nlohmann::ordered_json j{{"version", 2},       {"board", c.board},  {"score", highest},    {"best", highest},
                                 {"state", "running"}, {"randomState", 21}, {"didBeatBest", false}};
        const std::string text = j.dump();
        game.restore(files::Bytes(text.begin(), text.end()));
        ASSERT_TRUE(game.move(c.direction));

        // Counts the expected groups met so far and is also the index of the next one. The spawned
        // tile sits in a cell that is empty after the slide, so its group can never be taken for
        // an expected one.
        std::size_t expected = 0;
        int spawned = 0;
        for (const auto& group : game.motion().groups) {
            EXPECT_EQ(group.value, game.board()[static_cast<std::size_t>(group.index)]);
            if (expected < c.groups.size() && group.index == c.groups[expected].index) {
                const Expected& e = c.groups[expected++];
                EXPECT_EQ(group.value, e.value) << group.index;
                std::vector<Source> sources;
                for (const Tile& tile : group.tiles) {
                    // No time has passed since the move, so the springs' values still give the old
                    // cell while their targets give the new one. A merging tile also keeps its old
                    // value: in the case for up, two 8s sit in a group whose value is 16.
                    sources.emplace_back(tile.x.value, tile.y.value, tile.value);
                    EXPECT_EQ(tile.x.target, static_cast<double>(group.index % 4));
                    EXPECT_EQ(tile.y.target, static_cast<double>(group.index / 4));
                    EXPECT_EQ(tile.opacity, 1);
                }
                EXPECT_EQ(sources, e.sources) << "cell " << group.index;
            } else {
                // A group other than the next expected one is taken for the spawned tile, which
                // starts out invisible. A missing or misplaced group also ends up here or leaves
                // the expected count short, so the two totals after the loop catch it.
                ++spawned;
                ASSERT_EQ(group.tiles.size(), 1u);
                EXPECT_EQ(group.tiles[0].opacity, 0) << "cell " << group.index;
            }
        }
        EXPECT_EQ(expected, c.groups.size());
        EXPECT_EQ(spawned, 1);
    }
}

TEST(Twenty48Motion, AMergeSlidesTwoTilesThenPopsIntoOne) {
    Twenty48Motion motion = mergingMotion();
    ASSERT_EQ(motion.groups.size(), 2u);
    const auto& merge = motion.groups[0];
    ASSERT_EQ(merge.tiles.size(), 2u);
    // The group carries the merged value from the start, while its two tiles still show 2 until
    // they arrive.
    EXPECT_EQ(merge.value, 4);
    EXPECT_EQ(merge.tiles[0].value, 2);
    EXPECT_EQ(merge.tiles[1].value, 2);
    EXPECT_EQ(merge.tiles[1].x.value, 1);  // travels from where it was
    EXPECT_EQ(merge.tiles[1].x.target, 0);

    double maxScale = 0;
    bool popped = false;
    // 240 frames make four seconds, enough for the slide, the pop and the settling that is checked
    // after the loop.
    for (int frame = 0; frame < 240; ++frame) {
        motion.step(false, 1.0 / 60);
        // Looked up again after each step, because the end of the slide swaps the two tiles for a
        // single merged one.
        const auto& group = motion.groups[0];
        if (group.tiles.size() == 1) {
            if (!popped) {
                EXPECT_EQ(group.tiles[0].value, 4);
                EXPECT_EQ(group.tiles[0].x.value, 0);
                // Frames count from 0, so the merge may complete in the fifth step at the
                // earliest.
                EXPECT_GT(frame, 3);  // the slide takes a few frames
                popped = true;
            }
            maxScale = std::max(maxScale, group.tiles[0].scale.value);
        }
    }
    ASSERT_TRUE(popped);
    // The merged tile starts at scale 1, so a larger maximum proves that it really popped.
    EXPECT_GT(maxScale, 1.01);
    // Exact values: a spring that has come to rest sits on its target and does not merely hover
    // near it.
    EXPECT_EQ(motion.groups[0].tiles[0].scale.value, 1);
    EXPECT_EQ(motion.groups[0].tiles[0].scale.velocity, 0);
}

TEST(Twenty48Motion, ANewTileGrowsAndFadesInOver012Seconds) {
    // Fading does not count as movement here, so opacity follows the same course with and without
    // reduce motion.
    for (bool reduce : {false, true}) {
        Twenty48Motion motion = mergingMotion();
        const Tile& fresh = motion.groups[1].tiles.at(0);
        EXPECT_EQ(motion.groups[1].index, 9);
        EXPECT_EQ(fresh.scale.value, 0.94);
        EXPECT_EQ(fresh.scale.target, 1);
        EXPECT_EQ(fresh.opacity, 0);
        // Opacity rises by the elapsed time over 0.12, so 0.06 seconds give 0.5 and another 0.06
        // give 1, up to rounding.
        motion.step(reduce, 0.06);
        EXPECT_NEAR(motion.groups[1].tiles[0].opacity, 0.5, 1e-12) << reduce;
        motion.step(reduce, 0.06);
        EXPECT_NEAR(motion.groups[1].tiles[0].opacity, 1, 1e-12) << reduce;
        // A third step would reach 1.5 if opacity were not capped, and the cap makes the value
        // exactly 1.
        motion.step(reduce, 0.06);
        EXPECT_EQ(motion.groups[1].tiles[0].opacity, 1) << reduce;
    }
}

TEST(Twenty48Motion, ReduceMotionJumpsAndCompletesTheMergeWithoutAPop) {
    Twenty48Motion motion = mergingMotion();
    // One frame is enough: the tiles jump to cell 0 and the merge completes in the same step.
    motion.step(true, 1.0 / 60);
    const auto& merge = motion.groups[0];
    ASSERT_EQ(merge.tiles.size(), 1u);
    EXPECT_EQ(merge.tiles[0].value, 4);
    EXPECT_EQ(merge.tiles[0].scale.velocity, 0);
    // The new tile skips its growth from 0.94 as well.
    EXPECT_EQ(motion.groups[1].tiles[0].scale.value, 1);
}

TEST(Twenty48Motion, UnusableFrameTimesChangeNothing) {
    for (double dt : {0.0, -0.016, std::nan(""), std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity()}) {
        for (bool reduce : {false, true}) {
            Twenty48Motion motion = mergingMotion();
            // A full copy taken before the step. Zero, negative, NaN and infinite times must leave
            // positions, velocities, opacities and the number of tiles as they were.
            const Twenty48Motion before = motion;
            motion.step(reduce, dt);
            EXPECT_TRUE(sameMotion(motion, before)) << dt << " " << reduce;
        }
    }
}

TEST(Twenty48Motion, ALongFrameAdvancesOnlyATenthOfASecond) {
    Twenty48Motion stalled = mergingMotion();
    Twenty48Motion tenth = mergingMotion();
    // Five seconds count as 0.1, so after a stall the tiles still visibly slide instead of landing
    // at once.
    stalled.step(false, 5);
    tenth.step(false, 0.1);
    EXPECT_TRUE(sameMotion(stalled, tenth));
    // Without this the comparison above would also pass if neither motion had moved.
    EXPECT_FALSE(sameMotion(stalled, mergingMotion()));
}

TEST(Twenty48Motion, ASecondMoveContinuesFromTheCurrentPositions) {
    Twenty48Motion motion;
    motion.rebuild({0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    motion.update({{3, 0}}, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    motion.step(false, 0.05);
    const double x = motion.groups[0].tiles[0].x.value;
    const double velocity = motion.groups[0].tiles[0].x.velocity;
    // Makes sure the tile is caught between columns 3 and 0. If it were at either end, the checks
    // below would not show that a moving tile keeps its place and speed.
    ASSERT_GT(x, 0.1);
    ASSERT_LT(x, 2.9);

    // Down: cell 0 moves to cell 12 while still sliding left.
    motion.update({{0, 12}}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0});
    ASSERT_EQ(motion.groups.size(), 1u);
    const Tile& tile = motion.groups[0].tiles.at(0);
    EXPECT_EQ(motion.groups[0].index, 12);
    // The second update changes targets but not the current value or velocity, so the tile curves
    // towards cell 12 without a jump. Column 0 stays the x target, while y now runs from 0 to 3.
    EXPECT_EQ(tile.x.value, x);
    EXPECT_EQ(tile.x.velocity, velocity);
    EXPECT_EQ(tile.x.target, 0);
    EXPECT_EQ(tile.y.value, 0);
    EXPECT_EQ(tile.y.target, 3);
    EXPECT_EQ(tile.opacity, 1);
}

TEST(Twenty48Motion, TheGameReportsItsMovesToTheMotion) {
    Twenty48Game game(0);
    game.start();  // 2s in cells 14 and 15
    ASSERT_TRUE(game.move(Twenty48Game::Direction::left));
    const auto& groups = game.motion().groups;
    ASSERT_EQ(groups.size(), 2u);
    // Cell 10 holds the spawned tile, cell 12 the merge of the two 2s.
    EXPECT_EQ(groups[0].index, 10);
    EXPECT_EQ(groups[0].tiles.size(), 1u);
    EXPECT_EQ(groups[0].tiles[0].opacity, 0);
    EXPECT_EQ(groups[1].index, 12);
    EXPECT_EQ(groups[1].value, 4);
    ASSERT_EQ(groups[1].tiles.size(), 2u);
    // The merging 2s start from columns 2 and 3 of the bottom row, cells 14 and 15.
    EXPECT_EQ(groups[1].tiles[0].x.value, 2);
    EXPECT_EQ(groups[1].tiles[1].x.value, 3);

    // The wish is read through this callback, so setting it after the move still affects the next
    // tick. That tick completes the merge, leaving one merged tile and one spawned tile.
    game.reducesMotion = [] { return true; };
    game.tick(1.0 / 60);
    EXPECT_EQ(game.motion().groups[1].tiles.size(), 1u);
    EXPECT_EQ(game.motion().allTiles().size(), 2u);
}

// Ticks of one frame until the tiles rest; the number of ticks that changed the picture.
int ticksUntilRest(Twenty48Game& game, int limit = 240) {
    // A restFor of 0 means that tiles are still moving. The limit stops the loop if they never
    // settle, and the callers then notice that the game is not at rest.
    int changing = 0;
    for (int i = 0; i < limit && game.restFor() == 0; ++i) {
        game.tick(1.0 / 60);
        if (game.needsFrame()) ++changing;
    }
    return changing;
}

TEST(Twenty48Frames, TilesAtRestNeedNoFrameAndRestUntilAMove) {
    Twenty48Game game(0);
    int asked = 0;
    // Counts how often the game asks, and always answers that full motion is wanted.
    game.reducesMotion = [&] { return ++asked, false; };
    game.start();
    game.tick(1.0 / 60);
    // The two opening tiles are placed at rest, so a start leaves nothing to animate.
    EXPECT_FALSE(game.needsFrame());
    EXPECT_EQ(game.restFor(), std::numeric_limits<double>::infinity());

    ASSERT_TRUE(game.move(Twenty48Game::Direction::left));
    EXPECT_EQ(game.restFor(), 0);
    game.tick(1.0 / 60);
    EXPECT_TRUE(game.needsFrame());
    const int changing = ticksUntilRest(game);
    // The tick before the helper is not counted. The bounds say that the slide lasts several
    // frames but less than a second.
    EXPECT_GT(changing, 5);
    EXPECT_LT(changing, 60);
    EXPECT_TRUE(game.motion().isSettled());
    EXPECT_EQ(game.restFor(), std::numeric_limits<double>::infinity());
    game.tick(1.0 / 60);
    EXPECT_FALSE(game.needsFrame());

    // At rest neither ticks nor the picture ask for the motion wish.
    asked = 0;
    for (int i = 0; i < 30; ++i) game.tick(1.0 / 60);
    EXPECT_EQ(asked, 0);
}

// A wake by input ticks with no time: the slide it began goes on afterwards.
TEST(Twenty48Frames, ATickOfNoTimeRightAfterAMoveDoesNotStopTheSlide) {
    Twenty48Game game(0);
    game.reducesMotion = [] { return false; };
    game.start();
    ASSERT_TRUE(game.move(Twenty48Game::Direction::left));
    game.tick(0);
    // No time means no movement and so no new picture, but restFor must stay 0. Otherwise a host
    // that sleeps while the game rests would leave the tiles stuck halfway.
    EXPECT_FALSE(game.needsFrame());
    EXPECT_EQ(game.restFor(), 0);
    EXPECT_GT(ticksUntilRest(game), 5);
    EXPECT_TRUE(game.motion().isSettled());
    for (const auto& group : game.motion().groups) {
        EXPECT_EQ(group.tiles[0].x.value, static_cast<double>(group.index % 4));
        EXPECT_EQ(group.tiles[0].y.value, static_cast<double>(group.index / 4));
    }
}

TEST(Twenty48Frames, ALongRestLandsWhereFrameByFrameTicksDo) {
    for (bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        // The same seed gives both games the same opening tiles and the same spawned tile, so a
        // difference at the end can come only from how they were ticked.
        Twenty48Game rested(5), stepped(5);
        for (auto* game : {&rested, &stepped}) {
            game->reducesMotion = [reduced] { return reduced; };
            game->start();
            ASSERT_TRUE(game->move(Twenty48Game::Direction::up));
            ticksUntilRest(*game);
            ASSERT_EQ(game->restFor(), std::numeric_limits<double>::infinity());
        }
        // One tick of an hour against a second of single frames: at rest, both must leave the
        // tiles and the board unchanged.
        rested.tick(3600);
        for (int i = 0; i < 60; ++i) stepped.tick(1.0 / 60);
        EXPECT_FALSE(rested.needsFrame());
        EXPECT_TRUE(sameMotion(rested.motion(), stepped.motion()));
        EXPECT_EQ(rested.board(), stepped.board());
    }
}

}  // namespace
}  // namespace lumetto
