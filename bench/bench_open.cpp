// The shortcut's key to the opening panel's first size change: a real panel window on the X server, the host
// view and the focus controller as the program wires them. The figure is the main thread's time from `open` to
// the resized window's requests leaving for the server; the counter says whether the size changed at once
// rather than at the next frame.
#include <benchmark/benchmark.h>

#include <gdk/gdk.h>
#include <glib.h>

#include <filesystem>

#include "app/AppSettings.h"
#include "app/FocusController.h"
#include "app/desktop/DesktopServices.h"
#include "app/desktop/PanelWindow.h"
#include "panel/GameView.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainQueue.h"
#include "support/TestApplication.h"
#include "ui/HighlightAnimator.h"

using namespace lumetto;

namespace {

void pump() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

void BM_ShortcutToFirstSizeChange(benchmark::State& state) {
    lumetto::testing::application();
    auto folder = std::filesystem::temp_directory_path() / "lumetto-bench-open";
    std::filesystem::create_directories(folder);
    ManualClock clock;
    ManualQueue queue(clock);
    Clock::setShared(&clock);
    MainQueue::setShared(&queue);
    setReduceMotionQuery([] { return false; });
    {
        Defaults defaults(folder / "defaults.json");
        AppSettings settings(defaults);
        GameView view(Rect(0, 0, 288, 32), settings, [] { return 1; }, nullptr, nullptr);
        view.mediaTime = [&] { return clock.monotonicNow(); };
        PanelWindow window(view, Rect(0, 0, 288, 32));
        FocusController controller(desktopPanelDesktop(), &settings);
        controller.setWindow(&window);
        controller.captureAnchor();
        controller.setView(&view);
        controller.attach();
        controller.reposition();
        view.panel.isAnimating = [&] { return controller.isAnimating(); };
        view.panel.step = [&](double dt) { controller.step(dt); };
        pump();

        std::int64_t atOnce = 0, opens = 0;
        for (auto _ : state) {
            const Rect closed = window.frame();
            controller.open();
            gdk_display_flush(gdk_display_get_default());
            state.PauseTiming();
            ++opens;
            if (window.frame().height() != closed.height()) ++atOnce;
            controller.setFocused(false, false, false);
            queue.drain();
            pump();
            state.ResumeTiming();
        }
        state.counters["changedAtOnce"] = static_cast<double>(atOnce) / static_cast<double>(opens);
    }
    setReduceMotionQuery({});
    MainQueue::setShared(nullptr);
    Clock::setShared(nullptr);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ShortcutToFirstSizeChange)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(60);

}  // namespace

BENCHMARK_MAIN();
