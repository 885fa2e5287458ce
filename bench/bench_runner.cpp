// The runner's cost: a minute of simulated play in fixed steps, and one full frame of its court.
#include <benchmark/benchmark.h>

#include <memory>

#include "support/HostGames.h"
#include "panel/GameView.h"
#include "games/arcade/runner/Game.h"
#include "games/arcade/runner/RunnerDrawing.h"
#include "games/arcade/SplitMix64.h"
#include "games/arcade/runner/StreetSprite.h"
#include "platform/gfx/ImageSurface.h"

namespace lumetto {
namespace {

constexpr double width = 280, runnerX = 40;

// Jumps when the next obstacle comes near and restarts after a crash, so the street stays busy.
void play(Game& game) {
    const Obstacle* next = nullptr;
    for (const Obstacle& o : game.obstacles)
        if (o.x + o.width > runnerX + 3) {
            next = &o;
            break;
        }
    const bool onGround = game.runnerY <= 0 && game.velocity <= 0;
    if (game.state == GameState::dead) {
        game.jumpHeld = false;
        game.pressJump();
    } else if (onGround && next && next->x - (runnerX + 15) < game.speed * 0.16) {
        game.pressJump();
    } else if (!onGround && game.velocity < 0) {
        game.jumpHeld = game.canExtendJump = false;
    }
}

Game seededGame(std::uint64_t seed) {
    Game game(Difficulty::medium);
    auto rng = std::make_shared<SplitMix64>(seed);
    game.randomWord = [rng] { return rng->next(); };
    return game;
}

// 60 s at 60 frames per second: 14,400 simulation steps with the shared sprites' pixel collisions.
void BM_RunnerSixtySecondsOfPlay(benchmark::State& state) {
    warmStreetSprites();
    std::uint64_t seed = 1;
    for (auto _ : state) {
        Game game = seededGame(seed++);
        game.pressJump();
        for (int frame = 0; frame < 3600; ++frame) {
            play(game);
            game.advance(1.0 / 60, width, runnerX);
        }
        benchmark::DoNotOptimize(game.score);
    }
}
BENCHMARK(BM_RunnerSixtySecondsOfPlay)->Unit(benchmark::kMillisecond);

// One frame of the court with a street full of obstacles, at the panel's scale 2.
void BM_RunnerCourtFrame(benchmark::State& state) {
    warmStreetSprites();
    Game game = seededGame(7);
    game.state = GameState::running;
    double x = 20;
    for (Obstacle::Kind kind : {Obstacle::Kind::cone, Obstacle::Kind::lampPost, Obstacle::Kind::rollingBall,
                                Obstacle::Kind::bench, Obstacle::Kind::puddle}) {
        const Size size = Obstacle::size(kind);
        game.obstacles.push_back(Obstacle{x, size.width, size.height, kind, 1.0});
        x += 55;
    }
    game.runnerY = 12;
    game.squash = 0.1;
    const RunnerAppearance look;
    gfx::ImageSurface surface(Size{width, 105}, 2);
    for (auto _ : state) {
        gfx::Context context = surface.context();
        context.clearRect(Rect(0, 0, width, 105));
        drawRunnerCourt(context, Rect(0, 0, width, 105), game, look);
    }
}
BENCHMARK(BM_RunnerCourtFrame)->Unit(benchmark::kMicrosecond);

// Frames of play: each step of a played run followed by a drawing of its court, at scale 1 and 2. Most
// frames show the body on the ground at rest.
void BM_RunnerPlayedFrame(benchmark::State& state) {
    warmStreetSprites();
    Game game = seededGame(3);
    game.pressJump();
    const RunnerAppearance look;
    gfx::ImageSurface surface(Size{width, 105}, static_cast<double>(state.range(0)));
    for (auto _ : state) {
        play(game);
        game.advance(1.0 / 60, width, runnerX);
        gfx::Context context = surface.context();
        context.clearRect(Rect(0, 0, width, 105));
        drawRunnerCourt(context, Rect(0, 0, width, 105), game, look);
    }
}
BENCHMARK(BM_RunnerPlayedFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lumetto

BENCHMARK_MAIN();
