// A run's end on the main thread: its active time, its end in the usage statistics and the finished run queued
// for the leaderboard, all in the settings file. Written in place, the frame that shows the game over waits for
// the file's fsyncs; handed to the save writer's thread, it only hands over the bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/UsageStatisticsStore.h"
#include "games/GameSession.h"
#include "leaderboard/LeaderboardService.h"
#include "panel/RunRecorder.h"
#include "persistence/SaveWriter.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainQueue.h"
#include "platform/base/TimeZone.h"

namespace {

using namespace lumetto;

// Just enough of a game for the recorder: a state and a score.
class RunningGame final : public GameSession {
public:
    GameState current = GameState::running;
    GameState state() const override { return current; }
    std::int64_t score() const override { return 1234; }
    std::int64_t best() const override { return 0; }
    void setBest(std::int64_t) override {}
    bool didBeatBest() const override { return false; }
    void perform(GameControlAction) override {}
    bool keyDown(const KeyEvent&) override { return false; }
    void setLayoutWidth(double) override {}
    Size preferredSize() const override { return {}; }
    void tick(double, bool) override {}
    void draw(gfx::Context&, Size) const override {}
    files::Bytes saveData() const override { return {}; }
    void restore(const files::Bytes&) override {}
    std::string accessibilitySummary() const override { return {}; }
};

std::filesystem::path makeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumetto-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

void BM_RunEnd(benchmark::State& state) {
    const bool onTheWriter = state.range(0) == 1;
    const auto folder = makeFolder();
    {
        ManualClock clock;
        ManualQueue queue(clock);
        SaveWriter writer(&queue);
        Defaults settings(folder / "defaults.json");
        if (onTheWriter) settings.setWriter(&writer);
        UsageStatisticsStore usage(settings, TimeZone::named("UTC"));
        // Nothing listens there; without a token nothing is sent anyway: the run is only queued.
        LeaderboardService service("http://127.0.0.1:1", settings, [] { return std::optional<std::string>(); },
                                   queue);
        RunRecorder recorder(&usage, [&clock] { return clock.now(); });
        recorder.leaderboard = &service;
        recorder.settingsFile = &settings;
        RunningGame game;
        for (auto _ : state) {
            state.PauseTiming();
            // One run waits in the queue, as after a run played offline.
            service.savePendingRuns({});
            game.current = GameState::running;
            recorder.record(ArcadeGame::runner, &game, 0.5, true);
            writer.drain();
            queue.drain();
            game.current = GameState::dead;
            state.ResumeTiming();
            recorder.record(ArcadeGame::runner, &game, 0.01, true);
        }
        writer.drain();
        queue.drain();
        state.counters["queuedRuns"] = static_cast<double>(service.loadPendingRuns().size());
        state.SetLabel(onTheWriter ? "settings on the writer thread" : "settings written in place");
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_RunEnd)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
