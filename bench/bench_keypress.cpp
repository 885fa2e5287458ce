// A key press on the runner to the redrawn frame while the disk is slow: every key ends with a save pass, and
// the writer thread is kept busy with 50 ms writes, so the figure shows what the main thread waits for.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/AppSettings.h"
#include "panel/GameView.h"
#include "persistence/GameSaveStore.h"
#include "persistence/SaveWriter.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainQueue.h"
#include "platform/gfx/ImageSurface.h"
#include "support/TestViewHost.h"

using namespace lumetto;

namespace {

KeyEvent press(keys::KeyCode code, KeyEvent::Type type) {
    KeyEvent event;
    event.type = type;
    event.keyCode = code;
    event.characters = event.charactersIgnoringModifiers = code == keys::space ? " " : "";
    return event;
}

// range(0): 1 with the writer thread, 0 writing on the main thread as before.
void BM_KeyPressToRedrawWithSlowDisk(benchmark::State& state) {
    const bool threaded = state.range(0) == 1;
    auto folder = std::filesystem::temp_directory_path() / "lumetto-bench-keypress";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ManualClock clock;
    ManualQueue queue(clock);
    Clock::setShared(&clock);
    MainQueue::setShared(&queue);
    Defaults defaults(folder / "defaults.json");
    AppSettings settings(defaults);
    SaveWriter writer(&queue);
    GameSaveStore store(folder / "SavedGames", [&] { return clock.now(); }, [](const CloudSaveSnapshot&) { return false; });
    if (threaded) store.setWriter(&writer);

    GameView view(Rect(0, 0, 288, 32), settings, [] { return 1; }, &store, nullptr);
    view.setNotchSize(200, 32);
    view.setFocused(true);
    view.setScreen(GameView::Screen::runner);
    view.setFrame(Rect(0, 0, view.contentWidth(), view.contentHeight() + 32));
    lumetto::testing::TestViewHost host(&view);
    gfx::ImageSurface surface(view.bounds().size, 2);

    // A disk that takes 50 ms per write: the writer is never idle while the keys are pressed.
    std::atomic<bool> slow = true;
    std::function<void()> slowWrite = [&] {
        if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    for (auto _ : state) {
        if (threaded && writer.pendingCount() == 0) writer.submit("disk", slowWrite, nullptr);
        if (!threaded) slowWrite();  // the same disk in the way of a synchronous save
        clock.advance(1.0 / 60);
        view.keyDown(press(keys::space, KeyEvent::Type::keyDown));
        view.keyUp(press(keys::space, KeyEvent::Type::keyUp));
        auto context = surface.context();
        host.displayRoot(context, view.bounds());
        queue.drain();
    }
    slow = false;
    writer.drain();
    benchmark::DoNotOptimize(surface.pixel(0, 0));
    Clock::setShared(nullptr);
    MainQueue::setShared(nullptr);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_KeyPressToRedrawWithSlowDisk)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
