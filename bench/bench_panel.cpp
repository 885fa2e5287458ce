// One frame of the open panel on each screen: the host view's tick followed by a full redraw, and how many ticks
// of a screen where nothing moves still ask for a redraw.
#include <benchmark/benchmark.h>

#include "support/HostGames.h"
#include "app/AppSettings.h"
#include "panel/GameView.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainQueue.h"
#include "platform/gfx/ImageSurface.h"
#include "platform/view/DisplayLink.h"
#include "support/TestViewHost.h"

#include <filesystem>
#include <memory>

using namespace lumetto;

namespace {

// The open panel with its settings store in a temp folder, on the shared manual clock and queue.
struct OpenPanel {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "lumetto-bench-panel";
    ManualClock clock;
    ManualQueue queue{clock};
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<GameView> view;
    std::unique_ptr<lumetto::testing::TestViewHost> host;

    OpenPanel(Screen screen, double scale) {
        std::filesystem::create_directories(folder);
        Clock::setShared(&clock);
        MainQueue::setShared(&queue);
        defaults = std::make_unique<Defaults>(folder / "defaults.json");
        settings = std::make_unique<AppSettings>(*defaults);
        view = std::make_unique<GameView>(Rect(0, 0, 288, 32), *settings, [] { return 1; }, nullptr, nullptr);
        view->mediaTime = [this] { return clock.monotonicNow(); };
        view->setNotchSize(200, 32);
        view->setFocused(true);
        view->setScreen(screen);
        host = std::make_unique<lumetto::testing::TestViewHost>(view.get());
        host->scale = scale;
        // Past the cross-fade, on the screen's resting size.
        for (int i = 0; i < 30; ++i) step();
        view->setFrame(Rect(0, 0, view->contentWidth(), view->contentHeight() + 32));
        step();
    }
    ~OpenPanel() {
        host.reset();
        view.reset();
        Clock::setShared(nullptr);
        MainQueue::setShared(nullptr);
        std::filesystem::remove_all(folder);
    }
    void step() {
        clock.advance(1.0 / 60);
        view->tick(clock.monotonicNow());
        queue.drain();
    }
};

void tickAndRedraw(benchmark::State& state, Screen screen) {
    OpenPanel panel(screen, static_cast<double>(state.range(0)));
    gfx::ImageSurface surface(panel.view->bounds().size, panel.host->scale);
    for (auto _ : state) {
        panel.step();
        auto context = surface.context();
        panel.host->displayRoot(context, panel.view->bounds());
    }
    benchmark::DoNotOptimize(surface.pixel(0, 0));
}

void BM_MenuTickAndRedraw(benchmark::State& state) { tickAndRedraw(state, Screen::menu); }
BENCHMARK(BM_MenuTickAndRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Every game screen as it opens (ready, nothing played yet).
void BM_ScreenTickAndRedraw(benchmark::State& state) {
    const auto screen = static_cast<Screen>(state.range(1));
    state.SetLabel(std::string(toString(screen)));
    tickAndRedraw(state, screen);
}
BENCHMARK(BM_ScreenTickAndRedraw)
    ->ArgsProduct({{1}, {static_cast<long>(Screen::runner), static_cast<long>(Screen::pong),
                         static_cast<long>(Screen::snake), static_cast<long>(Screen::breakout),
                         static_cast<long>(Screen::shooter), static_cast<long>(Screen::blocks),
                         static_cast<long>(Screen::twenty48), static_cast<long>(Screen::solitaire),
                         static_cast<long>(Screen::wordScramble), static_cast<long>(Screen::miner),
                         static_cast<long>(Screen::farm)}})
    ->Unit(benchmark::kMillisecond);

// The runner that is over: the share of ticks that still invalidate the view (counter "redraws" per tick).
void BM_RunnerOverTicks(benchmark::State& state) {
    OpenPanel panel(Screen::runner, 1);
    auto& game = lumetto::testing::runnerOf(*panel.view);
    game.newGame();
    game.state = GameState::dead;
    for (int i = 0; i < 120; ++i) panel.step();
    panel.host->dirty.clear();
    std::int64_t ticks = 0;
    for (auto _ : state) {
        panel.step();
        ++ticks;
    }
    state.counters["redraws"] = static_cast<double>(panel.host->dirty.size()) / static_cast<double>(ticks);
}
BENCHMARK(BM_RunnerOverTicks);

// Frames the display link still runs in a second of an open screen where nothing moves (counter "frames/s"):
// the menu, and a runner that is over with its blink.
void BM_OpenRestFrames(benchmark::State& state) {
    const auto screen = static_cast<Screen>(state.range(0));
    state.SetLabel(std::string(toString(screen)));
    OpenPanel panel(screen, 1);
    if (screen == Screen::runner) {
        auto& game = lumetto::testing::runnerOf(*panel.view);
        game.newGame();
        game.state = GameState::dead;
    }
    ManualDisplayLink link;
    panel.view->startLoop(link);
    std::int64_t frames = 0, seconds = 0;
    for (auto _ : state) {
        for (int i = 0; i < 60; ++i) {
            panel.clock.advance(1.0 / 60);
            panel.queue.drain();
            if (link.fire(panel.clock.monotonicNow())) ++frames;
        }
        ++seconds;
    }
    state.counters["frames/s"] = static_cast<double>(frames) / static_cast<double>(seconds);
}
BENCHMARK(BM_OpenRestFrames)
    ->Arg(static_cast<long>(Screen::menu))
    ->Arg(static_cast<long>(Screen::runner))
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
