// The miner and the farm: one frame (tick and redraw of the game area) as the screen opens and during play,
// at scales 1 and 2.
#include <benchmark/benchmark.h>

#include "games/idle/farm/FarmGame.h"
#include "games/idle/miner/MinerGame.h"
#include "platform/assets/GameAssets.h"
#include "platform/gfx/ImageSurface.h"

namespace {

using namespace lumetto;

// A wall clock that moves one frame per tick.
struct FrameClock {
    Date now{800000000};
    void advance() { now = now.addingSeconds(1.0 / 60); }
};

GameEnvironment environmentOf(FrameClock& clock) {
    GameEnvironment env;
    env.now = [&clock] { return clock.now; };
    env.randomWord = [] { return std::uint64_t{7}; };
    env.reducesMotion = [] { return false; };
    env.pictures = &GameAssets::shared();
    return env;
}

KeyEvent key(keys::KeyCode code) {
    KeyEvent event;
    event.keyCode = code;
    return event;
}

template <class Game>
void frames(benchmark::State& state, Game& game, FrameClock& clock, const std::function<void(int)>& play) {
    const Size size = game.preferredSize();
    gfx::ImageSurface surface(size, static_cast<double>(state.range(0)));
    game.prepareToDraw();
    int frame = 0;
    for (auto _ : state) {
        play(frame++);
        clock.advance();
        game.tick(1.0 / 60, true);
        gfx::Context context = surface.context();
        context.fillRect(Rect(0, 0, size.width, size.height), gfx::Color::rgb(0.1, 0.1, 0.12));
        game.draw(context, size);
    }
    benchmark::DoNotOptimize(surface.pixel(0, 0));
}

void BM_MinerOpen(benchmark::State& state) {
    FrameClock clock;
    MinerGame game(environmentOf(clock));
    frames(state, game, clock, [](int) {});
}
BENCHMARK(BM_MinerOpen)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Machines earning (the balance grows, the pickaxe swings) and a strike every ten frames.
void BM_MinerPlaying(benchmark::State& state) {
    FrameClock clock;
    MinerGame game(environmentOf(clock));
    game.economy.producerCounts[0] = 25;
    game.economy.producerCounts[1] = 4;
    frames(state, game, clock, [&](int frame) {
        if (frame % 10 == 0) game.strike();
    });
}
BENCHMARK(BM_MinerPlaying)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_FarmOpen(benchmark::State& state) {
    FrameClock clock;
    FarmGame game(environmentOf(clock));
    frames(state, game, clock, [](int) {});
}
BENCHMARK(BM_FarmOpen)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The buddy walks three beds right and back again, past a growing crop.
void BM_FarmWalking(benchmark::State& state) {
    FrameClock clock;
    FarmGame game(environmentOf(clock));
    game.economy.seeds[0] = 4;
    (void)game.economy.plant(1, 0);
    frames(state, game, clock, [&](int frame) {
        if (frame % 120 == 0) {
            game.keyUp(key(keys::left));
            (void)game.keyDown(key(keys::right));
        } else if (frame % 120 == 60) {
            game.keyUp(key(keys::right));
            (void)game.keyDown(key(keys::left));
        }
    });
}
BENCHMARK(BM_FarmWalking)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
