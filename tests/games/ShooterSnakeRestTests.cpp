// When the shooter's and the snake's pictures stand still, how long they stay so, and that a screen woken after
// its rest shows what a screen ticked all along shows.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "games/arcade/shooter/ShooterSession.h"
#include "games/arcade/snake/SnakeSession.h"
#include "platform/gfx/ImageSurface.h"
#include "support/Fonts.h"
#include "support/SurfaceDifference.h"

namespace lumetto {
namespace {

constexpr double frame = 1.0 / 60;

gfx::ImageSurface picture(const GameSession& session) {
    const Size area{400, session.preferredSize().height};
    gfx::ImageSurface surface(area, 2);
    gfx::Context context = surface.context();
    session.draw(context, area);
    return surface;
}

void tickUntil(GameSession& session, const std::function<bool()>& done, int limit = 1200) {
    for (int i = 0; i < limit && !done(); ++i) session.tick(frame, true);
}

std::unique_ptr<ShooterSession> shooter() {
    auto s = std::make_unique<ShooterSession>(5);
    s->setLayoutWidth(300);
    s->tick(frame, true);
    return s;
}

std::unique_ptr<SnakeSession> snake() {
    auto s = std::make_unique<SnakeSession>(5);
    s->setLayoutWidth(300);
    s->tick(frame, true);
    return s;
}

// Started and played for a second (past the shooter's freeze and the snake's hold, the snake between cells).
template <class Session>
void playASecond(Session& s) {
    s.perform(GameControlAction::start);
    for (int i = 0; i < 60; ++i) s.tick(frame, true);
}

struct Resting {
    std::string name;
    std::function<std::unique_ptr<GameSession>()> make;
};

// Ready, paused after a second of play, and over.
template <class Session>
void addRestingScreens(std::vector<Resting>& screens, const std::string& game, std::unique_ptr<Session> (*make)(),
                       void (*endRun)(Session&)) {
    screens.push_back({game + " ready", [make] { return std::unique_ptr<GameSession>(make()); }});
    screens.push_back({game + " paused", [make] {
                           auto s = make();
                           playASecond(*s);
                           s->perform(GameControlAction::pause);
                           return std::unique_ptr<GameSession>(std::move(s));
                       }});
    screens.push_back({game + " over", [make, endRun] {
                           auto s = make();
                           playASecond(*s);
                           endRun(*s);
                           return std::unique_ptr<GameSession>(std::move(s));
                       }});
}

void shootTheShip(ShooterSession& s) {
    ShooterGame& g = s.game();
    g.enemyShots = {ShooterGame::Shot{Rect(g.shipX - 1, 17, 2, 5), -110}};
    tickUntil(s, [&] { return g.state == GameState::dead; });
}

void runIntoTheWall(SnakeSession& s) {
    tickUntil(s, [&] { return s.game().state == GameState::dead; });
}

const std::vector<Resting>& restingScreens() {
    static const std::vector<Resting> screens = [] {
        std::vector<Resting> all;
        addRestingScreens<ShooterSession>(all, "shooter", shooter, shootTheShip);
        addRestingScreens<SnakeSession>(all, "snake", snake, runIntoTheWall);
        return all;
    }();
    return screens;
}

class ShooterSnakeRest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::pinFonts(); }
};

// Settles the screen (a squint, flashes, a squash or the head's catch-up running out) until it rests for
// more than a frame.
void settle(GameSession& s) {
    tickUntil(s, [&] { return s.restFor() > frame; }, 600);
}

TEST_F(ShooterSnakeRest, ARestingScreenIsStillUntilItsEyesChangeAndWakesAsIfTickedAllAlong) {
    for (const Resting& screen : restingScreens()) {
        const auto ticked = screen.make();
        const auto woken = screen.make();
        ASSERT_NE(ticked->state(), GameState::running) << screen.name;
        settle(*ticked);
        settle(*woken);
        const double rest = ticked->restFor();
        ASSERT_GT(rest, frame) << screen.name;
        EXPECT_LE(rest, 3.2) << screen.name << ": a blink comes at least every 3.2 s";
        EXPECT_EQ(woken->restFor(), rest) << screen.name;

        // Sixty small ticks: nothing changes until the last one, which crosses the rest's end.
        const gfx::ImageSurface still = picture(*ticked);
        for (int i = 0; i < 59; ++i) {
            ticked->tick(rest / 60, true);
            EXPECT_FALSE(ticked->needsFrame()) << screen.name << " tick " << i;
        }
        EXPECT_EQ(testing::largestDifference(picture(*ticked), still), 0) << screen.name;
        ticked->tick(rest / 60 + 1e-6, true);
        EXPECT_TRUE(ticked->needsFrame()) << screen.name << ": the eyes changed at the rest's end";
        EXPECT_GT(testing::largestDifference(picture(*ticked), still), 100) << screen.name;

        // One tick with the whole rest lands on the same picture.
        woken->tick(rest + 1e-6, true);
        EXPECT_TRUE(woken->needsFrame()) << screen.name;
        EXPECT_LE(testing::largestDifference(picture(*woken), picture(*ticked)), 1) << screen.name;
        EXPECT_NEAR(woken->restFor(), ticked->restFor(), 1e-9) << screen.name;
    }
}

TEST_F(ShooterSnakeRest, MovingScreensNeverRest) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<GameSession>()> make;
    };
    const std::vector<Case> cases{
        {"shooter running", [] {
             auto s = shooter();
             playASecond(*s);
             return std::unique_ptr<GameSession>(std::move(s));
         }},
        {"shooter frozen after the start", [] {
             auto s = shooter();
             s->perform(GameControlAction::start);
             return std::unique_ptr<GameSession>(std::move(s));
         }},
        {"snake running", [] {
             auto s = snake();
             playASecond(*s);
             return std::unique_ptr<GameSession>(std::move(s));
         }},
        {"snake holding after the start", [] {
             auto s = snake();
             s->perform(GameControlAction::start);
             return std::unique_ptr<GameSession>(std::move(s));
         }},
    };
    for (const Case& c : cases) {
        const auto s = c.make();
        for (int i = 0; i < 30; ++i) {
            s->tick(frame, true);
            EXPECT_TRUE(s->needsFrame()) << c.name << " tick " << i;
            EXPECT_EQ(s->restFor(), 0) << c.name << " tick " << i;
        }
        // A tick that steps nothing (a wake by input) changes nothing.
        s->tick(0, true);
        EXPECT_FALSE(s->needsFrame()) << c.name;
    }
}

TEST_F(ShooterSnakeRest, PassingPicturesKeepTheScreenAwakeUntilTheyEnd) {
    // A flash, a squash, a hop and the phase banner each move the picture; the screen rests once they have
    // ended, and the tick that ends the banner draws.
    struct Case {
        const char* name;
        std::function<void(GameSession&)> start;
    };
    auto onShooter = [](auto change) {
        return [change](GameSession& s) { change(dynamic_cast<ShooterSession&>(s).game()); };
    };
    auto onSnake = [](auto change) {
        return [change](GameSession& s) { change(dynamic_cast<SnakeSession&>(s).game()); };
    };
    const std::vector<std::pair<Case, bool>> cases{
        {{"shooter flash", onShooter([](ShooterGame& g) { g.pops = {ShooterGame::Pop{Rect(100, 80, 12, 8), 1, 0}}; })},
         true},
        {{"shooter squash", onShooter([](ShooterGame& g) { g.buddy.squash = 0.2; })}, true},
        {{"shooter hop", onShooter([](ShooterGame& g) { g.buddy.hop = 0; })}, true},
        {{"shooter banner", onShooter([](ShooterGame& g) { g.phaseBannerAge = 0; })}, true},
        {{"snake squash", onSnake([](SnakeGame& g) { g.buddy.squash = 0.3; })}, false},
        {{"snake hop", onSnake([](SnakeGame& g) { g.buddy.hop = 0; })}, false},
        {{"snake banner", onSnake([](SnakeGame& g) { g.phaseBannerAge = 0; })}, false},
    };
    for (const auto& [c, isShooter] : cases) {
        std::unique_ptr<GameSession> s;
        if (isShooter) {
            s = shooter();
        } else {
            s = snake();
        }
        settle(*s);
        c.start(*s);
        int ticks = 0;
        bool drewLastMove = false;
        while (s->restFor() == 0 && ticks < 300) {
            s->tick(frame, true);
            drewLastMove = s->needsFrame();
            ++ticks;
        }
        EXPECT_GT(s->restFor(), 0) << c.name;
        EXPECT_GT(ticks, 3) << c.name;
        EXPECT_LT(ticks, 100) << c.name << ": everything passing lands";
        EXPECT_TRUE(drewLastMove) << c.name << ": the tick that ends it shows the end";
    }
}

TEST_F(ShooterSnakeRest, ShooterOverRestsNoLongerThanItsSquint) {
    const auto s = shooter();
    playASecond(*s);
    shootTheShip(*s);
    const ShooterGame& g = s->game();
    ASSERT_EQ(g.state, GameState::dead);
    ASSERT_GT(g.buddy.squint, 0);
    // A hair past the moment, so that the tick then sees the eyes open.
    EXPECT_LE(s->restFor(), g.buddy.squint + 1e-3) << "the eyes open when the squint ends";
    EXPECT_GT(s->restFor(), g.buddy.squint);
}

TEST_F(ShooterSnakeRest, SnakeHeadCatchUpLandsSoAPausedSnakeIsStill) {
    const auto s = snake();
    playASecond(*s);
    SnakeGame& g = s->game();
    // Into the middle of a cell, then a turn re-routes the head and the catch-up takes the jump.
    tickUntil(*s, [&] { return g.moveProgress() > 0.4 && g.moveProgress() < 0.6; });
    g.turn(SnakeGame::Direction::up);
    s->tick(1e-6, true);
    ASSERT_NE(s->headCatchUp().offset, Point{});
    s->perform(GameControlAction::pause);
    int ticks = 0;
    while (s->headCatchUp().offset != Point{} && ticks < 120) {
        EXPECT_EQ(s->restFor(), 0) << "the head still moves";
        s->tick(frame, true);
        EXPECT_TRUE(s->needsFrame());
        ++ticks;
    }
    EXPECT_EQ(s->headCatchUp().offset, Point{});
    EXPECT_LT(ticks, 40) << "landed within a few tenths of a second";
    s->tick(frame, true);
    EXPECT_FALSE(s->needsFrame());
    EXPECT_GT(s->restFor(), 0);
}

}  // namespace
}  // namespace lumetto
