// The shooter's and the snake's frame: one tick of a busy game and a redraw of its screen, at scale 1 and 2.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "games/arcade/shooter/ShooterSession.h"
#include "games/arcade/snake/SnakeSession.h"
#include "platform/gfx/ImageSurface.h"

namespace lumetto {
namespace {

constexpr double layoutWidth = 300;
constexpr double viewWidth = 420;

// Mid-game: a thinned formation, shots both ways, a flying saucer, a dive and a fresh flash.
ShooterSession& busyShooter() {
    static ShooterSession session(11);
    static const bool ready = [] {
        session.setLayoutWidth(layoutWidth);
        session.tick(1.0 / 60, true);
        session.perform(GameControlAction::start);
        for (int i = 0; i < 60; ++i) session.tick(1.0 / 60, true);
        ShooterGame& g = session.game();
        g.wavesCleared = 6;
        g.isFiring = true;
        g.saucer = Rect(40, 112, 14, 6);
        return true;
    }();
    (void)ready;
    return session;
}

SnakeSession& busySnake() {
    static SnakeSession session(11);
    static const bool ready = [] {
        session.setLayoutWidth(layoutWidth);
        session.perform(GameControlAction::start);
        SnakeGame& g = session.game();
        g.body.clear();
        for (std::int64_t x = 25; x >= 2; --x) g.body.push_back(SnakeGame::Cell{x, 5});
        for (std::int64_t x = 2; x <= 25; ++x) g.body.push_back(SnakeGame::Cell{x, 3});
        g.twist = SnakeGame::Twist::narrowWalls;
        g.holdTimer = 0;
        return true;
    }();
    (void)ready;
    return session;
}

template <class Session, class Refresh>
void frame(benchmark::State& state, Session& session, Size area, Refresh refresh) {
    gfx::ImageSurface surface(Size{viewWidth, area.height}, static_cast<double>(state.range(0)));
    for (auto _ : state) {
        refresh(session);
        session.tick(1.0 / 60, true);
        gfx::Context context = surface.context();
        context.clearRect(Rect(0, 0, viewWidth, area.height));
        session.draw(context, Size{viewWidth, area.height});
    }
}

void BM_ShooterTickAndRedraw(benchmark::State& state) {
    ShooterSession& session = busyShooter();
    frame(state, session, session.preferredSize(), [](ShooterSession& s) {
        ShooterGame& g = s.game();
        // Keep the screen as busy as it starts: a fresh formation when thinned, and a run that never ends.
        if (g.state != GameState::running) s.perform(GameControlAction::start);
        if (g.enemies.size() < 20) {
            g.enemies = ShooterGame::formation(g.wavesCleared);
            g.formationOffset = Point{0, 0};
        }
        g.spawnTimer = 0;
        if (!g.dive) g.diveTimer = 0;
        g.enemyShots.erase(std::remove_if(g.enemyShots.begin(), g.enemyShots.end(),
                                          [](const ShooterGame::Shot& shot) { return shot.rect.minY() < 20; }),
                           g.enemyShots.end());
        if (g.pops.empty()) g.pops.push_back(ShooterGame::Pop{Rect(100, 80, 12, 8), 1, 0});
    });
}
BENCHMARK(BM_ShooterTickAndRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_SnakeTickAndRedraw(benchmark::State& state) {
    SnakeSession& session = busySnake();
    const SnakeGame start = SnakeGame::decode(session.game().encode());
    frame(state, session, session.preferredSize(), [&](SnakeSession& s) {
        // The long body would soon crash; the frame starts over from the same board.
        if (s.game().state != GameState::running || s.game().time > 0.4) {
            s.game() = SnakeGame::decode(start.encode());
        }
    });
}
BENCHMARK(BM_SnakeTickAndRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lumetto

BENCHMARK_MAIN();
