// Pixel probes of the shooter and snake screens on real cairo surfaces, and the snake's smoothed segments.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "games/RunnerAppearance.h"
#include "games/arcade/shooter/ShooterDrawing.h"
#include "games/arcade/snake/SnakeDrawing.h"
#include "games/arcade/shooter/ShooterSession.h"
#include "games/arcade/snake/SnakeSession.h"
#include "platform/gfx/ImageSurface.h"
#include "support/Fonts.h"
#include "support/SurfaceDifference.h"

namespace lumetto {
namespace {

using Cell = SnakeGame::Cell;
using Dir = SnakeGame::Direction;

constexpr Size content{400, 152};

struct Screen {
    gfx::ImageSurface surface;
    explicit Screen(double scale, Size size = content) : surface(size, scale) {}
    gfx::Pixel at(double x, double y) const { return surface.pixelAt(Point{x, y}); }
};

bool isWhite(const gfx::Pixel& p) { return p.alpha > 240 && p.red > 230 && p.green > 230 && p.blue > 230; }
bool near(const gfx::Pixel& p, int r, int g, int b, int tolerance = 3) {
    return std::abs(p.red - r) <= tolerance && std::abs(p.green - g) <= tolerance && std::abs(p.blue - b) <= tolerance;
}

class ShooterSnakeDrawing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::pinFonts(); }
    RunnerAppearance look;
};

// A running shooter past its freeze with nothing moving; the ship at court x 160, view x 200.
ShooterGame quietShooter() {
    ShooterGame g(1);
    g.newGame();
    g.spawnTimer = 0;
    g.enemies.clear();
    return g;
}

Screen drawn(const ShooterGame& g, const RunnerAppearance& look, double scale) {
    Screen s(scale);
    gfx::Context context = s.surface.context();
    drawShooter(context, content, g, look);
    return s;
}

TEST_F(ShooterSnakeDrawing, ShooterCourtIsCentredWithBunkersAndWholePointShots) {
    for (double scale : {1.0, 2.0}) {
        ShooterGame g = quietShooter();
        g.playerShots = {ShooterGame::Shot{Rect(159.3, 60, 2, 6), 280}};
        const Screen s = drawn(g, look, scale);
        // Bunker cell (23, 10) is court (69…72, 30…33): 40 points in and 6 up.
        EXPECT_TRUE(near(s.at(110.5, 37.5), 107, 158, 107)) << scale;
        EXPECT_EQ(s.at(108.5, 40.5).alpha, 0) << "the top row starts one cell in";
        // A shot at 159.3 of width 2 covers 159…162.
        for (double x : {199.2, 201.8}) EXPECT_TRUE(near(s.at(x, 69), 235, 235, 235)) << x;
        for (double x : {198.8, 202.2}) EXPECT_EQ(s.at(x, 69).alpha, 0) << x;
    }
}

TEST_F(ShooterSnakeDrawing, ShipIsTheBuddyWithACannon) {
    for (double scale : {1.0, 2.0}) {
        const Screen s = drawn(quietShooter(), look, scale);
        const gfx::Pixel body = s.at(200, 13);
        EXPECT_EQ(body.alpha, 255);
        EXPECT_GT(body.red, body.green);
        EXPECT_GT(body.green, body.blue);
        // The cannon above the body, 35 % towards black.
        EXPECT_TRUE(near(s.at(200, 23.5), 146, 55, 25)) << scale;
        EXPECT_EQ(s.at(202, 23.5).alpha, 0) << "3 points wide";
        // Both eyes open, white, above the middle of the body.
        EXPECT_TRUE(isWhite(s.at(198.2, 16.5))) << scale;
        EXPECT_TRUE(isWhite(s.at(202.6, 16.5))) << scale;
        EXPECT_FALSE(isWhite(s.at(200.4, 16.5))) << "between the eyes";
    }
}

TEST_F(ShooterSnakeDrawing, ShipEyesFollowTheLowestDanger) {
    struct Case {
        double shotX;
        bool lookingLeft;
    };
    for (const Case& c : {Case{0, true}, Case{318, false}}) {
        ShooterGame g = quietShooter();
        // A higher shot on the other side loses to the lower one.
        g.enemyShots = {ShooterGame::Shot{Rect(320 - c.shotX, 80, 2, 5), -1},
                        ShooterGame::Shot{Rect(c.shotX, 40, 2, 5), -1}};
        EXPECT_EQ(shooterLookTarget(g).x, c.shotX + 1);
        const Screen s = drawn(g, look, 2);
        // The left eye spans 196.1…198.0 looking left and 198.0…200.0 looking right.
        EXPECT_EQ(isWhite(s.at(196.6, 16.5)), c.lookingLeft) << c.shotX;
        EXPECT_EQ(isWhite(s.at(199.5, 16.5)), !c.lookingLeft) << c.shotX;
    }
    // Without shots the formation holds the eyes; with neither they look up the court.
    ShooterGame g = quietShooter();
    EXPECT_EQ(shooterLookTarget(g), (Point{160, 96}));
    g.enemies = {ShooterGame::Enemy{0, 0}, ShooterGame::Enemy{7, 0}};
    EXPECT_EQ(shooterLookTarget(g), (Point{160, 120 - 9 - 39}));
}

TEST_F(ShooterSnakeDrawing, ShipBlinksAndPulsesWhileWaiting) {
    ShooterGame blinking = quietShooter();
    blinking.buddy.blink = 3.1;
    EXPECT_FALSE(isWhite(drawn(blinking, look, 2).at(198.2, 17.6)));
    EXPECT_TRUE(isWhite(drawn(quietShooter(), look, 2).at(198.2, 17.6)));

    struct Case {
        GameState state;
        double spawnTimer;
        int alpha;
    };
    for (const Case& c : {Case{GameState::idle, 0, 140}, Case{GameState::running, 0.5, 140},
                          Case{GameState::running, 0, 255}, Case{GameState::paused, 0, 255}}) {
        ShooterGame g = quietShooter();
        g.state = c.state;
        g.spawnTimer = c.spawnTimer;
        g.time = 0.25;  // the pulse's low point
        EXPECT_NEAR(drawn(g, look, 1).at(200, 11).alpha, c.alpha, 2) << static_cast<int>(c.state);
    }
}

TEST_F(ShooterSnakeDrawing, EnemyFramesAndFlashes) {
    for (std::int64_t frame : {0, 1}) {
        ShooterGame g = quietShooter();
        g.enemies = {ShooterGame::Enemy{0, 2}};  // court (70…82, 98…106)
        g.marchFrame = frame;
        const Screen s = drawn(g, look, 1);
        // The second sprite row has its outer block only in frame 1, in the top row's colour.
        const gfx::Pixel corner = s.at(110.5, 110.5);
        if (frame == 1) {
            EXPECT_TRUE(near(corner, 242, 209, 77)) << frame;
        } else {
            EXPECT_EQ(corner.alpha, 0) << frame;
        }
        EXPECT_EQ(s.at(112.5, 111.5).alpha, 255) << "the antenna stands in both frames";
    }
    ShooterGame g = quietShooter();
    g.pops = {ShooterGame::Pop{Rect(70, 98, 12, 8), 0, 0}, ShooterGame::Pop{Rect(200, 112, 14, 6), -1, 0.06}};
    const Screen s = drawn(g, look, 1);
    EXPECT_TRUE(isWhite(s.at(110.5, 107.5))) << "a fresh enemy flash is opaque white";
    const gfx::Pixel saucer = s.at(246.5, 120.5);
    EXPECT_NEAR(saucer.alpha, 128, 3) << "half faded";
}

// Where a session's screen is drawn: the device scale, the area's width (401 centres the court half a point off
// the pixel grid) and a zoom of the whole drawing (which takes it off the grid altogether).
struct Placing {
    double scale;
    double width;
    double zoom;
};
constexpr Placing placings[] = {{1, 400, 1}, {2, 400, 1}, {1, 401, 1}, {2, 401, 1}, {1, 400, 1.25}};

template <class Session>
using Changes = std::vector<std::pair<const char*, std::function<void(Session&)>>>;

// Makes the changes in turn at each placing; after each, drawing through the session's kept pictures (a second
// time, so the copy is the one kept from the first) agrees with painting the same model afresh.
template <class Session, class Make, class PaintFresh>
void expectKeptPicturesFollow(const Changes<Session>& changes, double height, Make make, PaintFresh paintFresh) {
    for (const Placing& placing : placings) {
        const auto session = make();
        const Size area{placing.width, height};
        auto drawInto = [&](Screen& screen, auto&& body) {
            gfx::Context context = screen.surface.context();
            context.scale(placing.zoom, placing.zoom);
            body(context);
        };
        for (const auto& [name, change] : changes) {
            change(*session);
            Screen first(placing.scale, area), kept(placing.scale, area), fresh(placing.scale, area);
            drawInto(first, [&](gfx::Context& c) { session->draw(c, area); });
            drawInto(kept, [&](gfx::Context& c) { session->draw(c, area); });
            drawInto(fresh, [&](gfx::Context& c) { paintFresh(*session, c, area); });
            EXPECT_LE(testing::largestDifference(kept.surface, fresh.surface), 1)
                << name << " at scale " << placing.scale << ", width " << placing.width << ", zoom " << placing.zoom;
        }
    }
}

TEST_F(ShooterSnakeDrawing, ShooterKeptPicturesFollowEveryChange) {
    const Changes<ShooterSession> changes{
        {"ready", [](ShooterSession&) {}},
        {"blinking", [](ShooterSession& s) { s.game().buddy.blink = 3.1; }},
        {"eyes open", [](ShooterSession& s) { s.game().buddy.blink = 0.5; }},
        {"an enemy shot down", [](ShooterSession& s) { s.game().enemies.erase(s.game().enemies.begin()); }},
        {"the other march frame", [](ShooterSession& s) { s.game().marchFrame = 1; }},
        {"a march step", [](ShooterSession& s) { s.game().formationOffset.x += 6; }},
        {"a march down", [](ShooterSession& s) { s.game().formationOffset.y -= 8; }},
        {"a bunker hit", [](ShooterSession& s) { s.game().bunkerCells.erase(s.game().bunkerCells.begin()); }},
        // Two steps within a pixel: the second picture is as wide as the first but must not be its copy.
        {"the ship a quarter point on", [](ShooterSession& s) { s.game().shipX += 0.25; }},
        {"the ship another quarter point on", [](ShooterSession& s) { s.game().shipX += 0.25; }},
        {"squashed", [](ShooterSession& s) { s.game().buddy.squash = 0.2; }},
        {"hopping", [](ShooterSession& s) { s.game().buddy.hop = 0.1; }},
        {"running, opaque", [](ShooterSession& s) {
             s.perform(GameControlAction::start);
             s.game().spawnTimer = 0;
         }},
        {"a shot to look at", [](ShooterSession& s) {
             s.game().enemyShots = {ShooterGame::Shot{Rect(20, 50, 2, 5), -100}};
         }},
        {"a dive clear of the rest", [](ShooterSession& s) {
             s.game().dive = ShooterGame::Dive{ShooterGame::Enemy{3, 0}, 30, 40, 0.9};
         }},
        {"a dive across a neighbour", [](ShooterSession& s) {
             s.game().dive = ShooterGame::Dive{ShooterGame::Enemy{3, 0}, 17.5, 0, 0.9};
         }},
        {"another body colour", [](ShooterSession& s) { s.appearance.bodyColor = gfx::Color::rgb(0.2, 0.5, 0.9); }},
        {"another layout width", [](ShooterSession& s) {
             s.setLayoutWidth(288);
             s.tick(0, true);
         }},
    };
    expectKeptPicturesFollow(
        changes, ShooterSession::contentHeight,
        [] {
            auto session = std::make_unique<ShooterSession>(3);
            session->setLayoutWidth(300);
            session->tick(1.0 / 60, true);
            return session;
        },
        [](const ShooterSession& s, gfx::Context& c, Size area) { drawShooter(c, area, s.game(), s.appearance); });
}

TEST_F(ShooterSnakeDrawing, SnakeKeptPicturesFollowEveryChange) {
    const Changes<SnakeSession> changes{
        {"ready", [](SnakeSession&) {}},
        {"blinking", [](SnakeSession& s) { s.game().buddy.blink = 3.1; }},
        {"eyes open", [](SnakeSession& s) { s.game().buddy.blink = 0.5; }},
        {"food elsewhere", [](SnakeSession& s) { s.game().food = Cell{2, 8}; }},
        {"squashed", [](SnakeSession& s) { s.game().buddy.squash = 0.3; }},
        {"hopping", [](SnakeSession& s) { s.game().buddy.hop = 0.1; }},
        {"running, pulsing", [](SnakeSession& s) {
             s.perform(GameControlAction::start);
             s.tick(0.1, true);
         }},
        {"moving between cells", [](SnakeSession& s) {
             s.game().holdTimer = 0;
             for (int i = 0; i < 7; ++i) s.tick(1.0 / 60, true);
         }},
        {"turned", [](SnakeSession& s) {
             s.game().turn(Dir::up);
             s.tick(1.0 / 60, true);
         }},
        {"over", [](SnakeSession& s) { s.game().state = GameState::dead; }},
        {"another body colour", [](SnakeSession& s) { s.appearance.bodyColor = gfx::Color::rgb(0.2, 0.5, 0.9); }},
    };
    expectKeptPicturesFollow(
        changes, SnakeSession::contentHeight,
        [] {
            auto session = std::make_unique<SnakeSession>(3);
            session->tick(1.0 / 60, true);
            return session;
        },
        [](const SnakeSession& s, gfx::Context& c, Size area) {
            drawSnake(c, area, s.game(), s.appearance, s.headCatchUp().offset);
        });
}

// A ready snake on a 400-wide area: the board starts 50 points in and 6 up.
Screen drawn(const SnakeGame& g, const RunnerAppearance& look, double scale, Point catchUp = {}) {
    Screen s(scale, Size{400, 132});
    gfx::Context context = s.surface.context();
    drawSnake(context, Size{400, 132}, g, look, catchUp);
    return s;
}

TEST_F(ShooterSnakeDrawing, SnakeHeadIsTheBuddyOnItsCell) {
    for (double scale : {1.0, 2.0}) {
        SnakeGame g(1);
        g.food = Cell{25, 4};  // straight ahead
        const Screen s = drawn(g, look, scale);
        // The head's centre (155, 45) is view (205, 51); its eyes look right towards the food.
        const gfx::Pixel head = s.at(205, 48);
        EXPECT_EQ(head.alpha, 255);
        EXPECT_GT(head.red, head.green);
        EXPECT_TRUE(isWhite(s.at(204.2, 52))) << scale;
        EXPECT_TRUE(isWhite(s.at(207.3, 52))) << scale;
        // The next segment, darker, one cell behind.
        const gfx::Pixel segment = s.at(195, 51);
        EXPECT_EQ(segment.alpha, 255);
        EXPECT_LT(segment.red, head.red);
        EXPECT_EQ(s.at(190.2, 51).alpha, 0) << "a gap between segments";
        // The food, red.
        EXPECT_TRUE(near(s.at(305, 51), 230, 77, 64)) << scale;
    }
    // The catch-up offset moves the drawn head.
    SnakeGame g(1);
    const Screen moved = drawn(g, look, 1, Point{0, 20});
    EXPECT_EQ(moved.at(205, 68).alpha, 255);
    EXPECT_EQ(moved.at(205, 48).alpha, 0);
}

TEST_F(ShooterSnakeDrawing, SnakeWallFoodFlashAndGrowth) {
    SnakeGame g(1);
    g.newGame();
    g.holdTimer = 0;
    g.twist = SnakeGame::Twist::narrowWalls;
    g.wallTimer = 0;
    g.food = Cell{20, 5};
    g.foodAge = g.foodLifetime() - 1.4;
    g.time = 0.1875;  // the low point of the food's flash
    Screen s = drawn(g, look, 1);
    EXPECT_TRUE(near(s.at(55, 11), 77, 77, 77)) << "solid wall at white 0.3";
    EXPECT_NEAR(s.at(255, 61).alpha, 89, 3) << "flashing food";
    g.state = GameState::idle;
    EXPECT_EQ(drawn(g, look, 1).at(255, 61).alpha, 255) << "no flash on a ready board";

    g.state = GameState::running;
    g.wallTimer = 1;
    g.time = 0.25;  // 0.14 + 0.1·(0.5 + 0.5·sin(1.5π)) = 0.14
    EXPECT_TRUE(near(drawn(g, look, 1).at(55, 11), 36, 36, 36));

    // While growing, one more darkest segment sits on the tail cell.
    SnakeGame grow(1);
    grow.food.reset();
    EXPECT_EQ(drawn(grow, look, 1).at(185, 51).alpha, 255);
    grow.body = {{15, 4}, {14, 4}};
    EXPECT_EQ(drawn(grow, look, 1).at(185, 51).alpha, 0);
    grow.growPending = 1;
    EXPECT_EQ(drawn(grow, look, 1).at(195, 51).alpha, 255);
}

TEST(SnakeSegments, StraightCornerEdgeAndProgress) {
    // Straight: exactly one cell apart, the head on its cell when ready.
    SnakeGame g(1);
    const auto straight = snakeSegmentPositions(g);
    ASSERT_EQ(straight.size(), 3u);
    EXPECT_EQ(straight[0], (Point{155, 45}));
    EXPECT_EQ(straight[1], (Point{145, 45}));
    EXPECT_EQ(straight[2], (Point{135, 45}));

    // Halfway when over; near the next cell just before a move.
    g.state = GameState::dead;
    EXPECT_NEAR(snakeSegmentPositions(g)[0].x, 160, 1e-9);
    g.state = GameState::running;
    g.tickAccumulator = 0.2199;
    EXPECT_NEAR(snakeSegmentPositions(g)[0].x, 165, 0.01);
    EXPECT_NEAR(snakeSegmentPositions(g)[2].x, 145, 0.01);

    // At the right edge the head stays on the board.
    g.body = {{29, 4}, {28, 4}};
    EXPECT_EQ(snakeSegmentPositions(g)[0].x, 295);

    // Round a corner the segments follow the curve: closer than a cell in straight-line distance.
    SnakeGame corner(1);
    corner.state = GameState::running;
    corner.body = {{5, 5}, {5, 4}, {6, 4}};
    corner.heading = Dir::up;
    corner.tickAccumulator = 0.11;
    const auto bent = snakeSegmentPositions(corner);
    ASSERT_EQ(bent.size(), 3u);
    const double gap = std::hypot(bent[1].x - bent[2].x, bent[1].y - bent[2].y);
    EXPECT_LT(gap, 10);
    EXPECT_GT(gap, 6);
    EXPECT_NEAR(bent[0].y, 60, 1e-9);

    // A one-cell snake has only its head.
    SnakeGame single(1);
    single.body = {{3, 3}};
    EXPECT_EQ(snakeSegmentPositions(single).size(), 1u);
}

TEST(SnakeSegments, HeadCatchUpHidesAReroutedHeadAndFades) {
    SnakeSession session(4);
    session.perform(GameControlAction::start);
    SnakeGame& g = session.game();
    while (g.holdTimer > 0) session.tick(1.0 / 240, true);
    // Halfway into a cell, a turn re-routes the interpolated head: the drawn head stays where it was.
    for (int i = 0; i < 6; ++i) session.tick(1.0 / 60, true);
    const Cell cell = g.body.front();
    const Point before = snakeSegmentPositions(g)[0];
    const Point drawnBefore{before.x + session.headCatchUp().offset.x, before.y + session.headCatchUp().offset.y};
    g.turn(Dir::up);
    session.tick(1e-6, true);
    ASSERT_EQ(g.body.front(), cell);
    const Point after = snakeSegmentPositions(g)[0];
    const Point drawnAfter{after.x + session.headCatchUp().offset.x, after.y + session.headCatchUp().offset.y};
    EXPECT_GT(std::hypot(after.x - before.x, after.y - before.y), 3) << "the interpolated head jumped";
    EXPECT_NEAR(drawnAfter.x, drawnBefore.x, 0.01);
    EXPECT_NEAR(drawnAfter.y, drawnBefore.y, 0.01);
    // 45 ms time constant: after 0.135 s about e^−3 of it is left.
    const double start = std::hypot(session.headCatchUp().offset.x, session.headCatchUp().offset.y);
    g.pause();
    for (int i = 0; i < 27; ++i) session.tick(0.005, true);
    EXPECT_NEAR(std::hypot(session.headCatchUp().offset.x, session.headCatchUp().offset.y), start * std::exp(-3), 1e-6);
}

}  // namespace
}  // namespace lumetto
