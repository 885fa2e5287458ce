// One frame of the open panel on each screen: the host view's tick followed by a full redraw, the puzzle screens
// also in play, and how many ticks of a screen where nothing moves still ask for a redraw.
#include <benchmark/benchmark.h>

#include "support/HostGames.h"
#include "games/PuzzleKeys.h"
#include "app/AppSettings.h"
#include "panel/GameView.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainQueue.h"
#include "platform/gfx/ImageSurface.h"
#include "platform/view/DisplayLink.h"
#include "support/TestViewHost.h"

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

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

// A puzzle screen in play, after two seconds of it: a key every ten frames (a 2048 move, a step of the solitaire
// cursor, a letter typed or taken back), and a new run whenever one ends.
void BM_PuzzlePlayTickAndRedraw(benchmark::State& state) {
    using puzzletest::key;
    const auto screen = static_cast<Screen>(state.range(1));
    state.SetLabel(std::string(toString(screen)));
    struct Play {
        Screen screen;
        ArcadeGame game;
        std::vector<KeyEvent> keys;
    };
    const std::array<Play, 3> plays{{
        {Screen::twenty48, ArcadeGame::twenty48, {key(keys::left), key(keys::up), key(keys::right), key(keys::down)}},
        {Screen::solitaire, ArcadeGame::solitaire, {key(keys::right), key(keys::down), key(keys::left), key(keys::up)}},
        {Screen::wordScramble, ArcadeGame::wordScramble, {key(keys::a, "a"), key(keys::deleteKey)}},
    }};
    const Play& play = *std::find_if(plays.begin(), plays.end(), [&](const Play& p) { return p.screen == screen; });
    OpenPanel panel(screen, static_cast<double>(state.range(0)));
    GameSession& session = *panel.view->roster().session(play.game);
    std::size_t frame = 0;
    const auto next = [&] {
        if (session.state() != GameState::running) session.perform(GameControlAction::start);
        if (frame % 10 == 0) (void)session.keyDown(play.keys[(frame / 10) % play.keys.size()]);
        ++frame;
        panel.step();
    };
    for (int i = 0; i < 120; ++i) next();
    gfx::ImageSurface surface(panel.view->bounds().size, panel.host->scale);
    for (auto _ : state) {
        next();
        auto context = surface.context();
        panel.host->displayRoot(context, panel.view->bounds());
    }
    benchmark::DoNotOptimize(surface.pixel(0, 0));
}
BENCHMARK(BM_PuzzlePlayTickAndRedraw)
    ->ArgsProduct({{1, 2}, {static_cast<long>(Screen::twenty48), static_cast<long>(Screen::solitaire),
                            static_cast<long>(Screen::wordScramble)}})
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
// the menu, a runner that is over with its blink, and the court games ready to start.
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
    ->Arg(static_cast<long>(Screen::pong))
    ->Arg(static_cast<long>(Screen::breakout))
    ->Arg(static_cast<long>(Screen::blocks))
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
