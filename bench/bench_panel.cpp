// One frame of the open panel on the menu screen: the host view's tick followed by a full redraw.
#include <benchmark/benchmark.h>

#include "support/HostGames.h"
#include "app/AppSettings.h"
#include "panel/GameView.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainQueue.h"
#include "platform/gfx/ImageSurface.h"
#include "support/TestViewHost.h"

#include <filesystem>

using namespace lumetto;

namespace {

void BM_MenuTickAndRedraw(benchmark::State& state) {
    const double scale = static_cast<double>(state.range(0));
    auto folder = std::filesystem::temp_directory_path() / "lumetto-bench-panel";
    std::filesystem::create_directories(folder);
    ManualClock clock;
    ManualQueue queue(clock);
    Clock::setShared(&clock);
    MainQueue::setShared(&queue);
    Defaults defaults(folder / "defaults.json");
    AppSettings settings(defaults);

    GameView view(Rect(0, 0, 288, 32), settings, [] { return 1; }, nullptr, nullptr);
    view.setNotchSize(200, 32);
    view.setFocused(true);
    // The open panel: the notch band above the menu's content.
    view.setFrame(Rect(0, 0, view.contentWidth(), view.contentHeight() + 32));
    lumetto::testing::TestViewHost host(&view);
    host.scale = scale;
    gfx::ImageSurface surface(view.bounds().size, scale);

    for (auto _ : state) {
        clock.advance(1.0 / 60);
        view.tick(clock.monotonicNow());
        queue.drain();
        auto context = surface.context();
        host.displayRoot(context, view.bounds());
    }
    benchmark::DoNotOptimize(surface.pixel(0, 0));
    Clock::setShared(nullptr);
    MainQueue::setShared(nullptr);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_MenuTickAndRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
