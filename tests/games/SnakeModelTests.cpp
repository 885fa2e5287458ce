/*
 * Drives the snake model directly, by setting its public fields and moving time on in slices of
 * 1/240 s. Many tests take a running game from playing(), overwrite its body, heading, food or
 * twist, and then call untilMove() or steps(). tickAccumulator is the lever on time: a large
 * negative value holds off moves so that food ageing can be seen alone, and a full interval makes
 * the next slice a move. Random choices follow from the seed, so tests that need to see several
 * outcomes loop over seeds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "games/arcade/snake/SnakeGame.h"

namespace lumetto {
namespace {

using State = SnakeGame::State;
using Dir = SnakeGame::Direction;
using Cell = SnakeGame::Cell;

// One slice per call lets a count of steps be read as time: 240 steps are one second.
void steps(SnakeGame& g, int count) {
    for (int i = 0; i < count; ++i) g.advance(1.0 / 240);
}

// A running game past the opening hold, the food parked out of the way.
SnakeGame playing(std::uint64_t seed = 5) {
    // newGame() sets the hold, and the snake does not move until it has run out, so the loop ends
    // with the body still in its opening place on row 4.
    SnakeGame g(seed);
    g.newGame();
    while (g.holdTimer > 0) g.advance(1.0 / 240);
    // The seeded food could lie in the snake's way and be eaten by accident; the corner (0, 9) is
    // far from row 4.
    g.food = Cell{0, 9};
    return g;
}

// Runs until the snake has made one more move.
void untilMove(SnakeGame& g) {
    // The head and length are copied first because advance() changes the body in place.
    const Cell head = g.body.front();
    const std::size_t length = g.body.size();
    // A crash leaves the body as it was, so the state must be checked too or a dead snake would
    // use up the whole loop. The limit of 240 slices is one second, well over the slowest interval
    // of 0.22 s, and keeps a stuck model from hanging the test.
    for (int i = 0; i < 240 && g.state == State::running && g.body.front() == head && g.body.size() == length; ++i)
        g.advance(1.0 / 240);
}

TEST(SnakeModel, NewModelAndHold) {
    SnakeGame g(9);
    EXPECT_EQ(g.state, State::idle);
    // The head is the front of the deque and the tail the back; the snake starts three cells long,
    // heading right.
    EXPECT_EQ(g.body, (std::deque<Cell>{{15, 4}, {14, 4}, {13, 4}}));
    ASSERT_TRUE(g.food);
    EXPECT_TRUE(SnakeGame::isInside(*g.food));
    g.newGame();
    EXPECT_EQ(g.holdTimer, 0.7);
    // 0.7 s of hold, then a move every 0.22 s (52.8 steps).
    int held = 0;
    while (g.holdTimer > 0) {
        g.advance(1.0 / 240);
        ++held;
    }
    // 0.7 × 240 is 168. One slice either way is allowed because subtracting 1/240 over and over is
    // not exact in floating point.
    EXPECT_NEAR(held, 168, 1);
    EXPECT_EQ(g.body.front(), (Cell{15, 4}));
    // 52 slices are 0.2167 s, short of the 0.22 s interval; the 53rd brings 0.2208 s and the move.
    steps(g, 52);
    EXPECT_EQ(g.body.front(), (Cell{15, 4}));
    steps(g, 1);
    EXPECT_EQ(g.body.front(), (Cell{16, 4}));
    // Counted from the end of the hold, 105 slices are 0.4375 s and 106 are 0.4417 s, so the
    // second move, due at 0.44 s, also takes 53 slices.
    steps(g, 52);
    EXPECT_EQ(g.body.front(), (Cell{16, 4}));
    steps(g, 1);
    EXPECT_EQ(g.body.front(), (Cell{17, 4}));
    EXPECT_EQ(g.body.size(), 3u);
}

TEST(SnakeModel, CurvesByLevel) {
    struct Case {
        std::int64_t foods;
        double interval, lifetime, goldLifetime;
        std::int64_t value;
    };
    // The interval falls by 0.0026 s per food up to 50 foods (10 foods: 0.22 - 0.026 = 0.194),
    // then by 0.0003, and stops at 0.05: 185 foods would give 0.0495. The lifetime falls by 0.14 s
    // per food, then by 0.02, down to 2.5. The value is 1 plus a tenth of the foods rounded down,
    // so 25 gives 3. A negative count behaves as 0.
    const Case cases[] = {
        {0, 0.22, 15, 2.5, 1},    {-5, 0.22, 15, 2.5, 1},  {10, 0.194, 13.6, 2.5, 2}, {25, 0.155, 11.5, 2.5, 3},
        {50, 0.09, 8, 2.5, 6},    {100, 0.075, 7, 2.5, 11}, {180, 0.051, 5.4, 2.5, 19}, {185, 0.05, 5.3, 2.5, 19},
        {1000, 0.05, 2.5, 2.5, 101},
    };
    for (const Case& c : cases) {
        SnakeGame g;
        g.foodsEaten = c.foods;
        EXPECT_NEAR(g.moveInterval(), c.interval, 1e-12) << c.foods;
        EXPECT_NEAR(g.foodLifetime(), c.lifetime, 1e-12) << c.foods;
        EXPECT_EQ(g.foodValue(), c.value) << c.foods;
        // Gold is switched on for the same model: its lifetime stays at 2.5 s whatever the level,
        // and its value is three times the plain one.
        g.foodIsGold = true;
        EXPECT_NEAR(g.foodLifetime(), c.goldLifetime, 1e-12) << c.foods;
        EXPECT_EQ(g.foodValue(), 3 * c.value) << c.foods;
    }
}

TEST(SnakeModel, TurnQueue) {
    struct Case {
        std::vector<Dir> turns;
        std::vector<Dir> queued;
    };
    // Each game starts out heading right. A turn is compared with the last one queued, or with the
    // heading if the queue is empty, and dropped if it is the same or the reverse. Up then left
    // passes, although left alone would be refused.
    const Case cases[] = {
        {{Dir::right}, {}},                               // the heading itself
        {{Dir::left}, {}},                                // the reverse
        {{Dir::up}, {Dir::up}},
        {{Dir::up, Dir::up}, {Dir::up}},                  // equal to the last queued
        {{Dir::up, Dir::down}, {Dir::up}},                // reverse of the last queued
        {{Dir::up, Dir::left}, {Dir::up, Dir::left}},
        {{Dir::up, Dir::left, Dir::down}, {Dir::up, Dir::left}},  // a third waits for nobody
    };
    for (const Case& c : cases) {
        SnakeGame g = playing();
        for (Dir d : c.turns) g.turn(d);
        EXPECT_EQ(g.turnQueue, c.queued) << c.turns.size();
    }
    // Turns are taken one per move; nothing is queued while not running.
    SnakeGame g = playing();
    // The front of the queue is used first: the head goes from (15, 4) up to (15, 5), then left to
    // (14, 5). pendingHeading() gives the turn the next move will take, not the last one queued.
    g.turn(Dir::up);
    g.turn(Dir::left);
    EXPECT_EQ(g.pendingHeading(), Dir::up);
    untilMove(g);
    EXPECT_EQ(g.body.front(), (Cell{15, 5}));
    untilMove(g);
    EXPECT_EQ(g.body.front(), (Cell{14, 5}));
    EXPECT_TRUE(g.turnQueue.empty());
    // Never started, so it is still idle and the turn must be ignored.
    SnakeGame ready(1);
    ready.turn(Dir::up);
    EXPECT_TRUE(ready.turnQueue.empty());
}

TEST(SnakeModel, SteerTowardAPoint) {
    struct Case {
        std::vector<Dir> queued;
        Point point;
        std::vector<Dir> after;
    };
    // The head is at (15, 4): its centre is (155, 45).
    const Case cases[] = {
        {{}, {155, 51}, {Dir::up}},       {{}, {155, 50}, {}},  // within half a cell
        {{}, {10, 39}, {Dir::down}},      {{}, {300, 45}, {}},  // along the line
        {{Dir::up}, {161, 45}, {Dir::up, Dir::right}},
        {{Dir::up}, {149, 90}, {Dir::up, Dir::left}},
        {{Dir::up}, {152, 0}, {Dir::up}},
    };
    for (const Case& c : cases) {
        SnakeGame g = playing();
        for (Dir d : c.queued) g.turn(d);
        // Only the axis across the pending heading counts, and the point must be more than 5 from
        // the head's centre. Heading right, y 51 is 6 above 45 and turns up, while 50 is exactly 5
        // and does nothing. With up queued, x decides: 161 - 155 = 6 turns right, 149 turns left,
        // and 152 is too near.
        g.steer(c.point);
        EXPECT_EQ(g.turnQueue, c.after) << c.point.x << "," << c.point.y;
    }
}

TEST(SnakeModel, EatingGrowsScoresAndTheTailRule) {
    SnakeGame g = playing();
    // Directly ahead of the head at (15, 4), so the very next move eats it.
    g.food = Cell{16, 4};
    untilMove(g);
    EXPECT_EQ(g.score, 1);
    EXPECT_EQ(g.foodsEaten, 1);
    // Growth is put off: eating only raises the counter, and the move after it keeps the tail and
    // uses the counter up.
    EXPECT_EQ(g.growPending, 1);
    EXPECT_EQ(g.buddy.squash, 0.3);
    EXPECT_NE(g.food, (Cell{16, 4}));
    // The replacement food has a random place, so it is parked again to keep the next move from
    // eating it.
    g.food = Cell{0, 9};
    untilMove(g);
    EXPECT_EQ(g.body.size(), 4u) << "the tail stays one move";
    EXPECT_EQ(g.growPending, 0);

    // Moving into the cell the tail leaves is allowed, unless the snake grows on that move.
    for (bool growing : {false, true}) {
        SnakeGame loop = playing();
        // A closed square with the head at (5, 5) and the tail at (6, 5). The queued right sends
        // the head into the tail's cell. Without growth the tail has left by then; with
        // growPending at 1 it stays and the snake dies.
        loop.body = {{5, 5}, {5, 4}, {6, 4}, {6, 5}};
        loop.heading = Dir::down;
        loop.turnQueue = {Dir::right};
        loop.growPending = growing ? 1 : 0;
        untilMove(loop);
        EXPECT_EQ(loop.state, growing ? State::dead : State::running) << growing;
    }
}

TEST(SnakeModel, CrashesEndTheRun) {
    struct Case {
        std::deque<Cell> body;
        Dir heading;
        std::optional<SnakeGame::Twist> twist;
        // Time left before the narrowed walls turn solid; at 0 they already are.
        double wallTimer;
        bool dies;
    };
    // In the third case the head goes from (5, 2) to (5, 1), which is not the tail's cell, so the
    // tail rule does not save it. In the wall cases it goes from column 28 to 29, still on the
    // grid but on the border: that kills only under narrowWalls with the timer run out. A timer of
    // 1.0 outlasts the 0.22 s until the move.
    const Case cases[] = {
        {{{29, 4}, {28, 4}}, Dir::right, std::nullopt, 0, true},            // off the grid
        {{{5, 0}, {5, 1}}, Dir::down, std::nullopt, 0, true},
        {{{5, 2}, {5, 3}, {4, 3}, {4, 2}, {4, 1}, {5, 1}, {6, 1}}, Dir::down, std::nullopt, 0, true},  // into itself
        {{{28, 4}, {27, 4}}, Dir::right, SnakeGame::Twist::narrowWalls, 0, true},        // the solid wall
        {{{28, 4}, {27, 4}}, Dir::right, SnakeGame::Twist::narrowWalls, 1.0, false},     // not solid yet
        {{{28, 4}, {27, 4}}, Dir::right, SnakeGame::Twist::goldFood, 0, false},
    };
    for (const Case& c : cases) {
        SnakeGame g = playing();
        g.body = c.body;
        g.heading = c.heading;
        g.twist = c.twist;
        g.wallTimer = c.wallTimer;
        g.turn(c.heading == Dir::down ? Dir::left : Dir::up);
        // With the queue empty the move follows c.heading.
        g.turnQueue.clear();
        // A score of 4 against a best of 3 makes the crash settle a record: best becomes 4,
        // didBeatBest is set and the callback runs once.
        g.score = 4;
        g.best = 3;
        int told = 0;
        g.onNewBest = [&](std::int64_t) { ++told; };
        untilMove(g);
        EXPECT_EQ(g.state == State::dead, c.dies) << c.body.front().x << "," << c.body.front().y;
        if (!c.dies) continue;
        EXPECT_EQ(g.lives, 0);
        EXPECT_EQ(g.buddy.squint, 0.7);
        EXPECT_EQ(g.body, c.body) << "the board stays as it was";
        EXPECT_TRUE(g.didBeatBest);
        EXPECT_EQ(g.best, 4);
        EXPECT_EQ(told, 1);
    }
    // Turns queued before a crash are dropped.
    SnakeGame g = playing();
    g.body = {{29, 4}, {28, 4}};
    g.turn(Dir::up);
    g.turn(Dir::right);
    // The first entry takes the head from column 29 off the grid. The second would still be queued
    // afterwards if the crash did not clear the queue.
    g.turnQueue = {Dir::right};
    g.turnQueue.push_back(Dir::up);
    untilMove(g);
    EXPECT_EQ(g.state, State::dead);
    EXPECT_TRUE(g.turnQueue.empty());
}

TEST(SnakeModel, FoodLifetime) {
    struct Case {
        std::int64_t foods;
        bool gold;
        double lifetime;
    };
    for (const Case& c : {Case{0, false, 15}, Case{25, false, 11.5}, Case{50, false, 8}, Case{0, true, 2.5}}) {
        SnakeGame g = playing();
        g.body = {{1, 1}};  // heading right along the bottom, far from the parked food
        g.foodsEaten = c.foods;
        g.food = Cell{29, 9};
        g.foodIsGold = c.gold;
        g.foodAge = 0;
        // A move would need more than 1000 s to build up, and the longest lifetime here is 15 s,
        // so only the food's age changes.
        g.tickAccumulator = -1000;  // no moves in this test
        // The food must last until just before its lifetime and be gone just after. For 11.5 s
        // that is 2760 slices: still there after 2759, replaced by 2761.
        const int whole = static_cast<int>(std::floor(c.lifetime * 240));
        steps(g, whole - 1);
        EXPECT_EQ(g.food, (Cell{29, 9})) << c.foods;
        steps(g, 2);
        EXPECT_NE(g.food, (Cell{29, 9})) << "spoiled and placed again: " << c.foods;
        // The new food starts its own age from zero, so at most the slices since the replacement
        // have been counted.
        EXPECT_LT(g.foodAge, 2.0 / 240);
    }
}

TEST(SnakeModel, FoodIsPlacedOnFreeCells) {
    // The board full but for one cell: the food goes there; with none left there is no food.
    SnakeGame g = playing();
    // Fills 299 of the 300 cells, leaving (7, 3) free.
    std::deque<Cell> body;
    for (std::int64_t y = 0; y < 10; ++y)
        for (std::int64_t x = 0; x < 30; ++x)
            if (!(x == 7 && y == 3)) body.push_back(Cell{x, y});
    g.body = body;
    g.food.reset();
    g.foodAge = 100;
    g.tickAccumulator = -1000;
    g.food = Cell{7, 3};
    // Past the longest lifetime of 15 s, so the next slice spoils the food and places it again.
    // Its own cell is the only free one, so it comes back there.
    g.foodAge = 100;
    g.advance(1.0 / 240);
    EXPECT_EQ(g.food, (Cell{7, 3}));
    // Now no cell is free, and the optional food must end up empty rather than the placement
    // looping or landing on the snake.
    g.body.push_back(Cell{7, 3});
    g.foodAge = 100;
    g.advance(1.0 / 240);
    EXPECT_FALSE(g.food);
    // During the walls twist no food lands on the border.
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        SnakeGame w = playing(seed);
        w.twist = SnakeGame::Twist::narrowWalls;
        // Spoiling the food forces a new placement under the twist; the parked corner is itself a
        // border cell, so food left in place would fail the check.
        w.foodAge = 100;
        w.tickAccumulator = -1000;
        w.advance(1.0 / 240);
        ASSERT_TRUE(w.food);
        EXPECT_FALSE(SnakeGame::isBorder(*w.food)) << seed;
    }
}

TEST(SnakeModel, TwistsEveryFiveFoods) {
    // The optional is stored as it is, so having no twist counts as a value of its own: three
    // twists and none make the four expected below.
    std::set<std::optional<SnakeGame::Twist>> seen;
    for (std::uint64_t seed = 0; seed < 30; ++seed) {
        SnakeGame g = playing(seed);
        std::optional<SnakeGame::Twist> previous = g.twist;
        for (int food = 1; food <= 25; ++food) {
            // Body and food are laid out anew for each food, so the growing snake never reaches a
            // wall or itself in 25 foods.
            g.body = {{10, 5}, {9, 5}};
            g.heading = Dir::right;
            g.food = Cell{11, 5};
            // Clears the 1.5 s left by an earlier walls twist, so that the check below sees only
            // what this food set.
            g.wallTimer = 0;
            // A full interval is already saved up, so one slice makes the move and eats the food.
            // It is read afresh each time because the interval shrinks as foods are eaten.
            g.tickAccumulator = g.moveInterval();
            g.advance(1.0 / 240);
            ASSERT_EQ(g.foodsEaten, food);
            if (food < 5) {
                EXPECT_FALSE(g.twist);
                EXPECT_FALSE(g.phaseBannerAge);
            }
            if (food % 5 == 0) {
                EXPECT_EQ(g.phaseBannerAge, 0.0);
                EXPECT_EQ(g.buddy.hop, 0.0);
                EXPECT_NE(g.twist, previous) << "a new twist is never the old one";
                EXPECT_EQ(g.wallTimer, g.twist == SnakeGame::Twist::narrowWalls ? 1.5 : 0);
                seen.insert(g.twist);
                previous = g.twist;
                g.phaseBannerAge.reset();
            } else {
                EXPECT_EQ(g.twist, previous);
            }
        }
    }
    EXPECT_EQ(seen.size(), 4u) << "every twist, and none, comes up";
}

TEST(SnakeModel, GoldAndJumpyFood) {
    // About one gold food in three during the gold twist, none otherwise.
    int gold = 0, placed = 0;
    for (std::uint64_t seed = 0; seed < 300; ++seed) {
        SnakeGame g = playing(seed);
        g.twist = SnakeGame::Twist::goldFood;
        g.foodAge = 100;
        g.tickAccumulator = -1000;
        g.advance(1.0 / 240);
        gold += g.foodIsGold;
        ++placed;
    }
    // With 300 placements the bounds are 60 and 150, wide enough around the expected 100 for
    // chance to stay inside.
    EXPECT_GT(gold, placed / 5);
    EXPECT_LT(gold, placed / 2);

    // The jumpy food hops to a free neighbour every six moves; with none free it stays and counts again.
    SnakeGame g = playing(3);
    g.twist = SnakeGame::Twist::jumpyFood;
    g.food = Cell{3, 8};
    // The snake runs along row 1, far below the food on row 8, so it neither eats it nor blocks
    // its neighbours.
    g.body = {{1, 1}, {0, 1}};
    for (int move = 1; move <= 5; ++move) untilMove(g);
    EXPECT_EQ(g.food, (Cell{3, 8}));
    EXPECT_EQ(g.foodHopCounter, 5);
    const double age = g.foodAge;
    untilMove(g);
    // A distance of 1 summed over both axes means one step sideways or up or down, never diagonal.
    EXPECT_EQ(std::abs(g.food->x - 3) + std::abs(g.food->y - 8), 1);
    EXPECT_EQ(g.foodHopCounter, 0);
    EXPECT_GT(g.foodAge, age) << "a hop keeps the food's age";

    SnakeGame boxed = playing(3);
    boxed.twist = SnakeGame::Twist::jumpyFood;
    // The middle four cells are the four neighbours of (1, 8). The tail (7, 1) comes last so that
    // the move frees that cell and none of the four.
    boxed.body = {{8, 1}, {0, 8}, {1, 9}, {2, 8}, {1, 7}, {7, 1}};
    boxed.food = Cell{1, 8};
    // The next move is the sixth, so the hop is due at once; the counter goes back to 0 even
    // though the food cannot hop.
    boxed.foodHopCounter = 5;
    untilMove(boxed);
    EXPECT_EQ(boxed.food, (Cell{1, 8}));
    EXPECT_EQ(boxed.foodHopCounter, 0);
}

TEST(SnakeModel, MoveProgress) {
    SnakeGame g(2);
    EXPECT_EQ(g.moveProgress(), 0);
    g.newGame();
    steps(g, 10);
    EXPECT_EQ(g.moveProgress(), 0) << "holding";
    while (g.holdTimer > 0) g.advance(1.0 / 240);
    // Half of the opening interval of 0.22 s, so the progress is 0.5, and pausing keeps it.
    g.tickAccumulator = 0.11;
    EXPECT_NEAR(g.moveProgress(), 0.5, 1e-12);
    g.pause();
    EXPECT_NEAR(g.moveProgress(), 0.5, 1e-12);
    g.state = State::dead;
    g.tickAccumulator = 0;
    // The accumulator is 0 here, so a dead snake's progress is a fixed half and not a share of the
    // interval.
    EXPECT_EQ(g.moveProgress(), 0.5);
}

TEST(SnakeModel, ResetAndPause) {
    SnakeGame g = playing();
    g.score = 5;
    g.best = 9;
    g.pause();
    EXPECT_EQ(g.state, State::paused);
    const Cell head = g.body.front();
    // The three calls add up to 0.3 s, longer than one 0.22 s interval, so an unmoved head shows
    // that paused time is not counted.
    g.advance(0.1);
    g.advance(0.1);
    g.advance(0.1);
    EXPECT_EQ(g.body.front(), head);
    g.resume();
    // The second call finds the game running and must leave it so.
    g.resume();
    EXPECT_EQ(g.state, State::running);
    g.resetToReady();
    EXPECT_EQ(g.state, State::idle);
    EXPECT_EQ(g.holdTimer, 0);
    EXPECT_EQ(g.score, 0);
    EXPECT_EQ(g.best, 9);
    EXPECT_TRUE(g.food);
}

}  // namespace
}  // namespace lumetto
