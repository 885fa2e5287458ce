// One frame of falling blocks, breakout and pong as the host runs it: one tick of a running game and one full
// redraw of its screen, at scale 1 and 2.
#include <benchmark/benchmark.h>

#include <memory>

#include "games/arcade/blocks/BlocksSession.h"
#include "games/arcade/breakout/BreakoutSession.h"
#include "games/arcade/pong/PongSession.h"
#include "platform/gfx/ImageSurface.h"

namespace lumetto {
namespace {

constexpr double viewWidth = 440, courtWidth = 320;

// A game that is played for a few seconds first, so its screen holds what a real one shows.
template <class Session>
std::unique_ptr<Session> runningSession(std::uint64_t seed, void (*busy)(Session&)) {
    auto session = std::make_unique<Session>(seed);
    session->setLayoutWidth(courtWidth);
    session->perform(GameControlAction::start);
    for (int frame = 0; frame < 300; ++frame) {
        busy(*session);
        session->tick(1.0 / 60, true);
    }
    return session;
}

template <class Session>
void frame(benchmark::State& state, Session& session, void (*busy)(Session&)) {
    const double scale = static_cast<double>(state.range(0));
    const Size size = session.preferredSize();
    gfx::ImageSurface surface(Size{viewWidth, size.height}, scale);
    for (auto _ : state) {
        busy(session);
        session.tick(1.0 / 60, true);
        gfx::Context context = surface.context();
        context.clearRect(Rect(0, 0, viewWidth, size.height));
        session.draw(context, Size{viewWidth, size.height});
    }
}

void blocksBusy(BlocksSession& s) {
    BlocksGame& game = s.game();
    if (game.state == GameState::dead) game.newGame();
    // A well kept half full, so the frame draws many settled cells.
    if (game.well.size() < 60)
        for (std::int64_t y = 0; y < 8; ++y)
            for (std::int64_t x = 0; x < 9; ++x) game.well[BlocksGame::Cell{x + (y % 2), y}] = Tetromino::l;
}

void breakoutBusy(BreakoutSession& s) {
    BreakoutGame& game = s.game();
    if (game.state == GameState::dead) game.newGame();
    game.pointerTarget = game.ballCenter.x;
}

void pongBusy(PongSession& s) {
    PongGame& game = s.game();
    if (game.state == GameState::dead) game.newGame();
    game.pointerTarget = game.ballCenter.y;
}

void BM_BlocksFrame(benchmark::State& state) {
    auto session = runningSession<BlocksSession>(11, blocksBusy);
    frame(state, *session, blocksBusy);
}
BENCHMARK(BM_BlocksFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_BreakoutFrame(benchmark::State& state) {
    auto session = runningSession<BreakoutSession>(12, breakoutBusy);
    frame(state, *session, breakoutBusy);
}
BENCHMARK(BM_BreakoutFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_PongFrame(benchmark::State& state) {
    auto session = runningSession<PongSession>(13, pongBusy);
    frame(state, *session, pongBusy);
}
BENCHMARK(BM_PongFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lumetto

BENCHMARK_MAIN();
