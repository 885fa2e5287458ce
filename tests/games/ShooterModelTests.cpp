/*
 * Drives the shooter's game model without a screen: tests write its fields directly, call
 * advance() in steps of 1/240 s and read the same fields back. Most start from playing(), then set
 * the timers of unrelated mechanisms to 100 so that only the one under test can act, while a timer
 * at or near 0 makes its event fall in the next step. In the court y grows upwards, row 0 is the
 * lowest enemy row, player shots have positive speeds and enemy shots negative ones. Writing
 * wavesCleared changes the difficulty but leaves the enemies standing as they were, so a test that
 * needs another wave's formation assigns it too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "games/arcade/shooter/ShooterGame.h"

namespace lumetto {
namespace {

using State = ShooterGame::State;

// A running game past the opening freeze, with nothing in flight.
ShooterGame playing(std::uint64_t seed = 7) {
    ShooterGame g(seed);
    g.newGame();
    while (g.spawnTimer > 0) g.advance(1.0 / 240);
    g.enemyShots.clear();
    g.playerShots.clear();
    return g;
}

// Rounds to whole steps, because a product such as 0.05 * 240 may land a hair under 12 and a bare
// cast would then lose a step. Durations between steps are rounded too: 0.91 s is 218.4 steps and
// runs 218.
void runSeconds(ShooterGame& g, double seconds) {
    for (int i = 0; i < static_cast<int>(std::lround(seconds * 240)); ++i) g.advance(1.0 / 240);
}

TEST(ShooterModel, FormationsByWave) {
    struct Case {
        std::int64_t wave, rows;
        std::size_t enemies;
        std::map<std::int64_t, int> perRow;
    };
    // The formation grows from three rows to five. Each total is the sum of its per-row counts, as
    // in wave 2: 2 + 4 + 8 + 8 = 22.
    const Case cases[] = {
        {0, 3, 24, {{0, 8}, {1, 8}, {2, 8}}},
        {1, 3, 16, {{0, 4}, {1, 4}, {2, 8}}},
        {2, 4, 22, {{0, 2}, {1, 4}, {2, 8}, {3, 8}}},
        {3, 4, 32, {{0, 8}, {1, 8}, {2, 8}, {3, 8}}},
        {4, 5, 24, {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 8}}},
        {5, 5, 30, {{0, 2}, {1, 4}, {2, 8}, {3, 8}, {4, 8}}},
        {12, 5, 40, {{0, 8}, {1, 8}, {2, 8}, {3, 8}, {4, 8}}},
    };
    for (const Case& c : cases) {
        ShooterGame g;
        // rowCount() reads the game's own wave, while formation() is static and takes the wave as
        // an argument, so the two are checked against the same table row separately.
        g.wavesCleared = c.wave;
        EXPECT_EQ(g.rowCount(), c.rows) << c.wave;
        const auto slots = ShooterGame::formation(c.wave);
        EXPECT_EQ(slots.size(), c.enemies) << c.wave;
        std::map<std::int64_t, int> perRow;
        for (const auto& e : slots) ++perRow[e.row];
        // Comparing whole maps also fails on a row that should be empty, since such a row would
        // add a key.
        EXPECT_EQ(perRow, c.perRow) << c.wave;
    }
    // The funnel's bottom row is the middle two columns.
    const auto funnel = ShooterGame::formation(2);
    EXPECT_TRUE(funnel.contains({3, 0}) && funnel.contains({4, 0}) && !funnel.contains({2, 0}));
    // The checkerboard keeps the even columns of the bottom row.
    const auto checker = ShooterGame::formation(1);
    EXPECT_TRUE(checker.contains({0, 0}) && !checker.contains({1, 0}) && checker.contains({1, 1}));
}

TEST(ShooterModel, CurvesByWave) {
    struct Case {
        std::int64_t wave;
        double march, volley, dive, shotSpeed;
        std::int64_t perVolley;
    };
    // The expected values follow straight lines that bend at wave 10 and end in a limit. The march
    // interval loses 0.03 a wave down to 0.25 at wave 10, then 0.004 a wave: wave 32 gives 0.25 -
    // 22 * 0.004 = 0.162, and wave 60 would give 0.05 but stops at 0.16. The shot speed gains 6 a
    // wave, then 3, up to 260. A negative wave counts as wave 0.
    const Case cases[] = {
        {0, 0.55, 1.6, 5, 110, 1},          {-3, 0.55, 1.6, 5, 110, 1},
        {5, 0.40, 1.15, 5, 140, 1},         {9, 0.28, 0.79, 5, 164, 1},
        {10, 0.25, 0.7, 5, 170, 2},         {20, 0.21, 0.6, 4, 200, 2},
        {32, 0.162, 0.48, 2.8, 236, 2},     {60, 0.16, 0.35, 2.5, 260, 2},
    };
    for (const Case& c : cases) {
        ShooterGame g;
        g.wavesCleared = c.wave;
        EXPECT_NEAR(g.marchInterval(), c.march, 1e-12) << c.wave;
        EXPECT_NEAR(g.volleyInterval(), c.volley, 1e-12) << c.wave;
        EXPECT_NEAR(g.diveInterval(), c.dive, 1e-12) << c.wave;
        EXPECT_NEAR(g.enemyShotSpeed(), c.shotSpeed, 1e-12) << c.wave;
        EXPECT_EQ(g.shotsPerVolley(), c.perVolley) << c.wave;
    }
}

TEST(ShooterModel, MarchSpeedsUpAsTheFormationThins) {
    struct Case {
        std::size_t alive;
        double reload;
    };
    // The reload is the wave's interval times 0.6 * alive / 24 + 0.4. A full formation gets the
    // factor 1, half of it 0.7, and a single enemy 0.425, so the interval never shrinks below 0.4
    // of its value however few are left.
    for (const Case& c : {Case{24, 0.55}, Case{12, 0.55 * (0.3 + 0.4)}, Case{1, 0.55 * (0.6 / 24 + 0.4)}}) {
        ShooterGame g = playing();
        while (g.enemies.size() > c.alive) g.enemies.erase(std::prev(g.enemies.end()));
        g.marchTimer = 0.5 / 240;  // runs out within the next step
        const double x = g.formationOffset.x;
        const std::int64_t frame = g.marchFrame;
        g.fireTimer = g.saucerTimer = 100;
        g.advance(1.0 / 240);
        // The reload is added to the overrun instead of replacing it, so the march keeps its
        // average pace whatever the step length. Here the timer ends half a step short of the full
        // reload.
        EXPECT_NEAR(g.marchTimer, 0.5 / 240 - 1.0 / 240 + c.reload, 1e-12) << c.alive;
        EXPECT_EQ(g.marchFrame, 1 - frame);
        EXPECT_EQ(g.formationOffset.x, x + 6);
    }
    EXPECT_NEAR(0.55 * (0.6 / 24 + 0.4), 0.234, 0.001);
}

TEST(ShooterModel, MarchTurnsAtTheEdgesAndInvades) {
    ShooterGame g = playing();
    g.fireTimer = g.saucerTimer = 100;
    // 180 points wide in a 320 court: 70 points of room, so 11 steps right, then down and back.
    int steps = 0;
    // Zeroing the timer forces one march step per advance. Eleven steps of 6 reach x = 66; a
    // twelfth would reach 72, past the 70 points of room, so it goes down by 8 and turns, leaving
    // x at 66. The limit of 100 ends the loop if the formation never descends.
    while (g.formationOffset.y == 0 && steps < 100) {
        g.marchTimer = 0;
        g.advance(1.0 / 240);
        ++steps;
    }
    EXPECT_EQ(steps, 12);
    EXPECT_EQ(g.formationOffset.x, 66);
    EXPECT_EQ(g.formationOffset.y, -8);
    EXPECT_EQ(g.marchDirection, -1);
    // Lower the formation until its step down reaches the ship's top.
    g.formationOffset = Point{-70, -64};  // lowest edge at 120 − 9 − 39 − 64 = 8 + 0; minY − 8 ≤ 16
    // With x at -70 there is no room left on this side, so the next march step has to be the one
    // down.
    g.marchDirection = -1;
    g.enemyShots.clear();
    g.marchTimer = 0;
    g.advance(1.0 / 240);
    EXPECT_EQ(g.state, State::dead);
    EXPECT_EQ(g.lives, 0);
    // An invasion ends the run at once, whatever lives were left, and also puts the formation back
    // at its starting place, heading right.
    EXPECT_EQ(g.formationOffset, (Point{0, 0}));
    EXPECT_EQ(g.marchDirection, 1);
    EXPECT_EQ(g.buddy.squint, 0.7);
    EXPECT_TRUE(g.enemyShots.empty());
}

TEST(ShooterModel, OpeningFreeze) {
    ShooterGame g(3);
    g.newGame();
    EXPECT_EQ(g.spawnTimer, 0.7);
    EXPECT_EQ(g.shipX, 160);
    const Point offset = g.formationOffset;
    const double march = g.marchTimer, saucer = g.saucerTimer;
    g.moveDirection = 1;
    g.fire();
    EXPECT_TRUE(g.playerShots.empty()) << "fire is refused while frozen";
    // 165 steps are 0.6875 s, just short of the 0.7 s freeze. The game's clock runs on meanwhile,
    // but the ship, the march and the saucer timer must stand still.
    for (int i = 0; i < 165; ++i) g.advance(1.0 / 240);
    EXPECT_EQ(g.formationOffset, offset);
    EXPECT_EQ(g.marchTimer, march);
    EXPECT_EQ(g.saucerTimer, saucer);
    EXPECT_EQ(g.shipX, 160);
    EXPECT_NEAR(g.time, 165.0 / 240, 1e-9);
    // Twelve more steps reach 0.7375 s. The direction set during the freeze is still held, so the
    // ship starts moving without a new key press.
    runSeconds(g, 0.05);
    EXPECT_GT(g.shipX, 160);
    EXPECT_LT(g.marchTimer, march);
}

TEST(ShooterModel, ThreeShotsAndAutoFire) {
    ShooterGame g = playing();
    g.fireTimer = 100;
    // The fourth call must do nothing, as three shots are the most that may be in flight.
    for (int i = 0; i < 4; ++i) g.fire();
    ASSERT_EQ(g.playerShots.size(), 3u);
    EXPECT_EQ(g.playerShots[0].rect, Rect(g.shipX - 1, 16, 2, 6));
    EXPECT_EQ(g.buddy.squash, 0.2);
    EXPECT_EQ(g.autoFireTimer, 0.32);

    // Held fire: one shot as soon as the timer runs out, then every 0.32 s.
    ShooterGame h = playing();
    h.fireTimer = h.saucerTimer = 100;
    // The middle bunker covers x 150 to 171, right above the ship at 160, and would swallow the
    // shots being counted.
    h.bunkerCells.clear();
    h.enemies.clear();
    h.enemies.insert({0, 4});  // keep the wave from clearing, away from the shots
    h.isFiring = true;
    h.advance(1.0 / 240);
    EXPECT_EQ(h.playerShots.size(), 1u);
    int fired = 1;
    std::size_t before = 1;
    for (int i = 0; i < 240; ++i) {
        h.advance(1.0 / 240);
        // A shot is noticed only by the count growing, so one fired in the very step in which
        // another leaves would be missed.
        if (h.playerShots.size() > before) ++fired;
        before = h.playerShots.size();
    }
    EXPECT_EQ(fired, 4) << "at 0, 0.32, 0.64 and 0.96 s";
}

TEST(ShooterModel, ShipMovesByKeysOrPointer) {
    ShooterGame g = playing();
    g.fireTimer = g.marchTimer = 100;
    g.pointerTarget = 400;
    g.advance(1.0 / 240);
    // The pointer places the ship in a single step, without the speed limit of the keys, and the
    // ship's centre stays within 7 and 313.
    EXPECT_EQ(g.shipX, 313) << "a pointer beyond the court parks the ship at its limit";
    g.pointerTarget = 100;
    g.moveDirection = -1;
    g.advance(1.0 / 240);
    EXPECT_FALSE(g.pointerTarget) << "a move key takes over from the pointer";
    // Keys move the ship at 200 points a second from where it stands; the pointer target of 100
    // set just before is dropped unused.
    EXPECT_NEAR(g.shipX, 313 - 200.0 / 240, 1e-9);
    g.moveDirection = 0;
    g.pointerTarget = -20;
    g.advance(1.0 / 240);
    EXPECT_EQ(g.shipX, 7);
}

TEST(ShooterModel, ShotsScoreAndClearTheWave) {
    ShooterGame g = playing();
    g.fireTimer = g.marchTimer = g.saucerTimer = 100;
    g.bunkerCells.clear();
    // One enemy left in the bottom row; a shot right under it.
    g.enemies = {ShooterGame::Enemy{2, 0}};
    const Rect target = g.displayedRect({2, 0});
    g.wavesCleared = 3;
    // The second enemy keeps the wave from clearing, so the first hit can be checked alone.
    g.enemies = {ShooterGame::Enemy{2, 0}, ShooterGame::Enemy{5, 1}};
    g.playerShots = {ShooterGame::Shot{Rect(target.midX() - 1, target.minY() - 6.5, 2, 6), 280}};
    // Placed far from everything, this shot survives the first step and is there to show that
    // clearing the wave removes enemy shots as well.
    g.enemyShots = {ShooterGame::Shot{Rect(300, 100, 2, 5), -110}};
    const std::int64_t score = g.score;
    g.advance(1.0 / 240);
    // A hit is worth the enemy's row plus one plus the waves cleared, here 0 + 1 + 3 = 4.
    EXPECT_EQ(g.score, score + 0 + 1 + 3);
    ASSERT_EQ(g.pops.size(), 1u);
    EXPECT_EQ(g.pops[0].row, 0);
    EXPECT_EQ(g.enemies.size(), 1u);
    EXPECT_TRUE(g.playerShots.empty());

    // The last enemy: the next wave starts in the same step, with the banner and no shots.
    const Rect last = g.displayedRect({5, 1});
    // The shot's top lies half a point below the enemy. One step lifts it 280 / 240, about 1.17
    // points, so it hits within that step. The second shot hits nothing and must vanish with the
    // wave.
    g.playerShots = {ShooterGame::Shot{Rect(last.midX() - 1, last.minY() - 6.5, 2, 6), 280},
                     ShooterGame::Shot{Rect(20, 20, 2, 6), 280}};
    g.advance(1.0 / 240);
    EXPECT_EQ(g.wavesCleared, 4);
    // The last enemy is scored with the old wave number, 3, although wavesCleared already reads 4
    // after the step.
    EXPECT_EQ(g.score, score + 4 + (1 + 1 + 3));
    EXPECT_EQ(g.phaseBannerAge, 0.0);
    EXPECT_EQ(g.buddy.hop, 0.0);
    EXPECT_TRUE(g.playerShots.empty());
    EXPECT_TRUE(g.enemyShots.empty());
    EXPECT_EQ(g.enemies.size(), 24u);
    // The bunkers were emptied above, so the full count shows that a new wave rebuilds them.
    EXPECT_EQ(g.bunkerCells.size(), 69u);
    EXPECT_EQ(g.state, State::running);
}

TEST(ShooterModel, BunkersStandAtQuartersAndSoakShots) {
    ShooterGame g;
    // Three bunkers of 23 cells each. A cell is 3 points square, so cell (23, 10) covers x 69 to
    // 72 and y 30 to 33.
    ASSERT_EQ(g.bunkerCells.size(), 69u);
    std::map<std::int64_t, int> leftColumns;
    std::int64_t minY = 99, maxY = -99;
    for (const auto& c : g.bunkerCells) {
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    EXPECT_EQ(minY, 8);
    EXPECT_EQ(maxY, 11);
    // Left cells of the rows "XXXXXXX": round(69.5 / 3) = 23, round(149.5 / 3) = 50, round(229.5 / 3) = 77.
    for (std::int64_t left : {23, 50, 77}) {
        EXPECT_TRUE(g.bunkerCells.contains({left, 10})) << left;
        EXPECT_FALSE(g.bunkerCells.contains({left - 1, 10})) << left;
        EXPECT_FALSE(g.bunkerCells.contains({left, 11})) << "the top row starts one cell in";
        EXPECT_FALSE(g.bunkerCells.contains({left + 3, 8})) << "the arch";
    }

    // A shot that covers two cells takes both and stops; one that only touches an edge takes none.
    ShooterGame s = playing();
    s.fireTimer = s.marchTimer = s.saucerTimer = 100;
    const std::size_t cells = s.bunkerCells.size();
    // The shot spans x 74 to 76 and so straddles the border at 75 between columns 24 and 25. Its
    // bottom is inside the top row, which covers y 33 to 36.
    s.enemyShots = {ShooterGame::Shot{Rect(3 * 25 - 1, 35.5, 2, 5), -110}};
    s.advance(1.0 / 240);
    EXPECT_TRUE(s.enemyShots.empty());
    EXPECT_EQ(s.bunkerCells.size(), cells - 2);
    // The right edge is at 67 + 2 = 69, exactly where column 23 begins. Touching is not
    // overlapping, so the shot lives on; the tiny speed keeps it in place.
    s.enemyShots = {ShooterGame::Shot{Rect(3 * 23 - 2, 30.5, 2, 5), -0.0001}};
    s.advance(1.0 / 240);
    EXPECT_EQ(s.enemyShots.size(), 1u);
}

TEST(ShooterModel, EnemyVolleys) {
    ShooterGame g = playing(11);
    g.marchTimer = g.saucerTimer = 100;
    g.fireTimer = 0.1 / 240;
    g.advance(1.0 / 240);
    ASSERT_EQ(g.enemyShots.size(), 1u);
    EXPECT_EQ(g.enemyShots[0].speed, -110);
    EXPECT_EQ(g.enemyShots[0].rect.height(), 5);
    // Fired from the bottom of a lowest-row enemy.
    bool fromShooter = false;
    for (std::int64_t c = 0; c < 8; ++c) {
        const Rect r = g.displayedRect({c, 0});
        // The shot may already have fallen by one step, 110 / 240 or about 0.46 points, hence the
        // tolerance of 1 in height, while x must match exactly.
        fromShooter |= g.enemyShots[0].rect.x() == r.midX() - 1 && std::abs(g.enemyShots[0].rect.maxY() - r.minY()) < 1;
    }
    EXPECT_TRUE(fromShooter);
    EXPECT_NEAR(g.fireTimer, 0.1 / 240 - 1.0 / 240 + 1.6, 1e-12);

    // With four in flight the volley is skipped but the timer reloads.
    g.enemyShots.assign(4, ShooterGame::Shot{Rect(300, 100, 2, 5), -1});
    // Comparing the generator's state before and after shows whether a random number was used. A
    // skipped volley must not shift the sequence that later events draw from.
    const SplitMix64 rng = g.rng;
    g.fireTimer = 0;
    g.advance(1.0 / 240);
    EXPECT_EQ(g.enemyShots.size(), 4u);
    EXPECT_EQ(g.rng, rng) << "no draw";
    EXPECT_GT(g.fireTimer, 1);

    // From wave 10 on, two shots 7 points apart.
    ShooterGame h = playing();
    h.wavesCleared = 10;
    h.marchTimer = h.saucerTimer = h.diveTimer = 100;
    h.fireTimer = 0;
    h.advance(1.0 / 240);
    ASSERT_EQ(h.enemyShots.size(), 2u);
    EXPECT_NEAR(h.enemyShots[1].rect.y() - h.enemyShots[0].rect.y(), 7, 1e-9);

    // A shot that reaches the ship ends the run.
    ShooterGame k = playing();
    k.marchTimer = k.saucerTimer = k.fireTimer = 100;
    // One step drops the shot by about 0.46 points, from 16.2 to 15.74, just under the ship's top
    // at 16.
    k.enemyShots = {ShooterGame::Shot{Rect(k.shipX, 16.2, 2, 5), -110}};
    k.advance(1.0 / 240);
    EXPECT_EQ(k.state, State::dead);
    EXPECT_TRUE(k.enemyShots.empty());
}

TEST(ShooterModel, SaucerOncePerWave) {
    for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        ShooterGame g(seed);
        g.newGame();
        EXPECT_GE(g.saucerTimer, 4);
        EXPECT_LE(g.saucerTimer, 10);
    }
    struct Case {
        std::int64_t wave, points;
    };
    for (const Case& c : {Case{0, 10}, Case{3, 40}}) {
        ShooterGame g = playing(5);
        g.wavesCleared = c.wave;
        g.marchTimer = g.fireTimer = g.diveTimer = 100;
        g.saucerTimer = 0;
        g.advance(1.0 / 240);
        ASSERT_TRUE(g.saucer);
        EXPECT_EQ(g.saucer->y(), 112);
        // The saucer enters just outside either side: its width is 14, so it starts at -14 or at
        // 320. It has not moved yet in the step in which it appears.
        EXPECT_TRUE(g.saucer->x() == -14 + 70.0 / 240 * 0 || g.saucer->x() == 320) << g.saucer->x();
        const Rect s = *g.saucer;
        // Aimed where the saucer will be after the next step, 70 / 240 points further on in its
        // direction.
        g.playerShots = {ShooterGame::Shot{Rect(s.midX() + g.saucerDirection * 70.0 / 240, s.minY() - 6.5, 2, 6), 280}};
        const std::int64_t score = g.score;
        g.advance(1.0 / 240);
        EXPECT_FALSE(g.saucer);
        EXPECT_TRUE(g.saucerDone);
        EXPECT_EQ(g.score, score + c.points);
        ASSERT_EQ(g.pops.size(), 1u);
        EXPECT_EQ(g.pops[0].row, -1);
        // No second saucer this wave.
        runSeconds(g, 11);
        EXPECT_FALSE(g.saucer);
    }
    // A saucer that crosses the whole court leaves and counts as done.
    ShooterGame g = playing(9);
    g.marchTimer = g.fireTimer = 100;
    g.saucer = Rect(310, 112, 14, 6);
    g.saucerDirection = 1;
    // At 70 points a second the saucer covers 14 points in 0.2 s, from 310 to 324, and so passes
    // the right edge at 320.
    runSeconds(g, 0.2);
    EXPECT_FALSE(g.saucer);
    EXPECT_TRUE(g.saucerDone);
}

TEST(ShooterModel, DivesFromTheSixthWave) {
    ShooterGame early = playing();
    early.wavesCleared = 4;
    early.marchTimer = early.fireTimer = early.saucerTimer = 100;
    early.diveTimer = 0;
    runSeconds(early, 1);
    EXPECT_FALSE(early.dive);
    EXPECT_EQ(early.diveTimer, 0) << "the dive timer does not run before wave 5";

    ShooterGame g = playing(13);
    g.wavesCleared = 5;
    // The game was started at wave 0, so the enemies must be replaced by hand to match the wave
    // set above.
    g.enemies = ShooterGame::formation(5);
    g.marchTimer = g.fireTimer = g.saucerTimer = 100;
    g.bunkerCells.clear();
    g.diveTimer = 0.1 / 240;
    g.shipX = 40;
    g.advance(1.0 / 240);
    ASSERT_TRUE(g.dive);
    // enemyRect() gives the diver's place in the formation, from which the dive is measured;
    // displayedRect(), used further down, includes the dive's movement.
    const Rect r = g.enemyRect(g.dive->enemy);
    for (const auto& e : g.enemies)
        EXPECT_FALSE(e.column == g.dive->enemy.column && e.row < g.dive->enemy.row) << "the lowest of a column dives";
    // The target is taken from the ship's place when the dive begins. Moving the ship afterwards
    // does not bend the path, which the next steps rely on.
    EXPECT_EQ(g.dive->dx, 40 - r.midX());
    EXPECT_EQ(g.dive->dy, r.minY() - 6);
    // At the midpoint the diver is over the ship's x with its bottom at 6: the ship is hit.
    g.shipX = 300;  // out of the way, so the dive runs its course
    runSeconds(g, 0.9);
    const Rect mid = g.displayedRect(g.dive->enemy);
    EXPECT_NEAR(mid.midX(), 40, 0.05);
    EXPECT_NEAR(mid.minY(), 6, 0.05);
    runSeconds(g, 0.91);
    EXPECT_FALSE(g.dive);
    // 0.9 s and 0.91 s together make 434 steps, two more than 1.8 s. The tolerance of 0.01 leaves
    // room for the timer having run for those two, about 0.0083 s.
    EXPECT_NEAR(g.diveTimer, 5 - 1.0 / 240 * 0, 0.01) << "reloaded when the dive ran its course";

    // A diver that meets the ship ends the run.
    ShooterGame hit = playing(13);
    hit.wavesCleared = 5;
    hit.enemies = ShooterGame::formation(5);
    hit.marchTimer = hit.fireTimer = hit.saucerTimer = 100;
    hit.bunkerCells.clear();
    hit.diveTimer = 0;
    hit.advance(1.0 / 240);
    ASSERT_TRUE(hit.dive);
    // The ship stays at the spot the dive aims for, and one second is enough to include the low
    // point at 0.9 s.
    runSeconds(hit, 1.0);
    EXPECT_EQ(hit.state, State::dead);
    EXPECT_FALSE(hit.dive);

    // Shooting the diver ends the dive without reloading: the next starts at once.
    ShooterGame shot = playing(13);
    shot.wavesCleared = 5;
    shot.enemies = ShooterGame::formation(5);
    shot.marchTimer = shot.fireTimer = shot.saucerTimer = 100;
    shot.bunkerCells.clear();
    shot.shipX = 300;
    shot.diveTimer = 0;
    shot.advance(1.0 / 240);
    ASSERT_TRUE(shot.dive);
    const ShooterGame::Enemy diver = shot.dive->enemy;
    const Rect at = shot.displayedRect(diver);
    shot.playerShots = {ShooterGame::Shot{Rect(at.midX() - 1, at.minY() - 6.5, 2, 6), 280}};
    shot.advance(1.0 / 240);
    EXPECT_FALSE(shot.enemies.contains(diver));
    EXPECT_FALSE(shot.dive);
    // The timer is still run out because only a completed dive reloads it, so the following step
    // launches another enemy.
    EXPECT_LE(shot.diveTimer, 0);
    shot.advance(1.0 / 240);
    EXPECT_TRUE(shot.dive);
}

TEST(ShooterModel, NewGameResetAndPause) {
    ShooterGame g = playing();
    g.score = 30;
    g.wavesCleared = 3;
    g.best = 12;
    g.pause();
    EXPECT_EQ(g.state, State::paused);
    // The encoded copy serves as a snapshot: its decoded time is compared with the game's after
    // the step.
    const std::string paused = g.encode();
    g.advance(0.5);
    EXPECT_EQ(g.time, ShooterGame::decode(paused).time) << "a paused game's step time stands";
    g.resume();
    EXPECT_EQ(g.state, State::running);
    g.resetToReady();
    EXPECT_EQ(g.state, State::idle);
    EXPECT_EQ(g.spawnTimer, 0);
    EXPECT_EQ(g.score, 0);
    EXPECT_EQ(g.wavesCleared, 0);
    EXPECT_EQ(g.best, 12);
    EXPECT_EQ(g.enemies.size(), 24u);
    // Only a running game can be paused; at the ready screen the call leaves the state alone.
    g.pause();
    EXPECT_EQ(g.state, State::idle);
}

TEST(ShooterModel, EndOfRunRecordsTheBest) {
    struct Case {
        std::int64_t score, best;
        bool beats;
    };
    // Equalling the best is not beating it, so 10 against 10 must neither set didBeatBest nor call
    // onNewBest.
    for (const Case& c : {Case{10, 10, false}, Case{11, 10, true}}) {
        ShooterGame g = playing();
        g.marchTimer = g.fireTimer = g.saucerTimer = 100;
        g.score = c.score;
        g.best = c.best;
        int told = 0;
        g.onNewBest = [&](std::int64_t b) {
            ++told;
            EXPECT_EQ(b, c.score);
        };
        g.enemyShots = {ShooterGame::Shot{Rect(g.shipX, 17, 2, 5), -280}};
        // The first step already brings the shot from 17 to about 15.8 and ends the run. The
        // remaining eleven show that the callback is not repeated once the game is over.
        runSeconds(g, 0.05);
        EXPECT_EQ(g.state, State::dead);
        EXPECT_EQ(g.didBeatBest, c.beats);
        EXPECT_EQ(told, c.beats ? 1 : 0);
        EXPECT_EQ(g.best, std::max(c.score, c.best));
    }
}

}  // namespace
}  // namespace lumetto
