// One frame of the open panel on each screen, the pages too: the host view's tick followed by a full redraw, the
// puzzle screens also in play, and how many ticks of a screen where nothing moves still ask for a redraw.
#include <benchmark/benchmark.h>

#include "support/HostGames.h"
#include "games/PuzzleKeys.h"
#include "app/AppSettings.h"
#include "leaderboard/LeaderboardAvatar.h"
#include "leaderboard/LeaderboardModel.h"
#include "leaderboard/ui/LeaderboardPanelView.h"
#include "panel/GameView.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainQueue.h"
#include "platform/gfx/ImageSurface.h"
#include "platform/view/DisplayLink.h"
#include "ui/CelebrationOverlay.h"
#include "support/TestViewHost.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

using namespace lumetto;

namespace {

// A board of eight players, one of them the player, and the player's profile, answered on the next turn of the
// main queue as the real service would, without a network in the measured loop.
class CannedLeaderboard final : public LeaderboardUIService {
public:
    void fetchSummary(net::ServiceCallback<LeaderboardSummary> done) override {
        later(std::move(done), LeaderboardSummary{LeaderboardModel::boardIds(), 3, 5});
    }
    void fetchBoard(const std::string& gameId, const std::string&, const std::string&,
                    net::ServiceCallback<LeaderboardResponse> done) override {
        LeaderboardResponse response{gameId, 1, {}};
        const char* names[] = {"Ada", "Bo", "Cy", "Ann", "Di", "Eve", "Fay", "Gus"};
        for (int i = 0; i < 8; ++i) {
            LeaderboardEntry entry;
            entry.rank = i < 3 ? i + 1 : i + 4;
            entry.playerId = i == 3 ? "me" : "p" + std::to_string(i);
            entry.publicName = names[i];
            entry.avatarSeed = "seed-" + entry.playerId;
            entry.score = entry.rating = 9000 - 700 * i;
            response.entries.push_back(entry);
        }
        later(std::move(done), std::move(response));
    }
    void fetchProfile(const std::string&, net::ServiceCallback<PlayerProfile> done) override {
        later(std::move(done), PlayerProfile{"Ann", "seed-me", std::nullopt, "2024-03-05T14:07:09.120Z",
                                             "2024-03-06T00:00:00Z", "me"});
    }
    void updateName(const std::string&, const std::string&, net::ServiceCallback<std::monostate> done) override {
        later(std::move(done), std::monostate{});
    }
    void updateAvatar(const std::string& seed, const std::string&, net::ServiceCallback<PlayerProfile> done) override {
        later(std::move(done), PlayerProfile{"Ann", seed, std::nullopt, "2024-03-05T14:07:09.120Z",
                                             "2024-03-06T00:00:00Z", "me"});
    }

private:
    template <class T>
    static void later(net::ServiceCallback<T> done, T value) {
        MainQueue::shared().post([done = std::move(done), value = std::move(value)]() mutable { done(std::move(value)); });
    }
};

// The open panel with its settings store in a temp folder, on the shared manual clock and queue.
struct OpenPanel {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "lumetto-bench-panel";
    ManualClock clock;
    ManualQueue queue{clock};
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<AppSettings> settings;
    CannedLeaderboard leaderboard;
    std::unique_ptr<LeaderboardModel> leaderboardModel;
    std::unique_ptr<GameView> view;
    std::unique_ptr<lumetto::testing::TestViewHost> host;

    OpenPanel(Screen screen, double scale)
        : OpenPanel(scale, [screen](OpenPanel& panel) { panel.view->setScreen(screen); }) {}
    // `open` brings the view to the screen measured.
    OpenPanel(double scale, const std::function<void(OpenPanel&)>& open) {
        std::filesystem::create_directories(folder);
        Clock::setShared(&clock);
        MainQueue::setShared(&queue);
        defaults = std::make_unique<Defaults>(folder / "defaults.json");
        settings = std::make_unique<AppSettings>(*defaults);
        leaderboardModel = std::make_unique<LeaderboardModel>(
            leaderboard, [] { return std::optional<std::string>("tok"); }, [this] { return clock.now(); });
        view = std::make_unique<GameView>(Rect(0, 0, 288, 32), *settings, [] { return 1; }, nullptr, nullptr);
        view->mediaTime = [this] { return clock.monotonicNow(); };
        view->leaderboardModel = leaderboardModel.get();
        view->onboardingServices.avatarImage = &LeaderboardAvatar::makeImage;
        view->onboardingServices.makeAvatarSeed = [] { return std::string("seed-me"); };
        view->setNotchSize(200, 32);
        view->setFocused(true);
        host = std::make_unique<lumetto::testing::TestViewHost>(view.get());
        open(*this);
        host->scale = scale;
        // Past the cross-fade, on the screen's resting size.
        for (int i = 0; i < 30; ++i) step();
        view->setFrame(Rect(0, 0, view->contentWidth(), view->contentHeight() + 32));
        step();
    }
    ~OpenPanel() {
        host.reset();
        view.reset();
        leaderboardModel.reset();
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

// One frame; out of line so that a profile can tell the measured frames from the first ones.
[[gnu::noinline]] void frame(OpenPanel& panel, gfx::ImageSurface& surface) {
    panel.step();
    auto context = surface.context();
    panel.host->displayRoot(context, panel.view->bounds());
}

[[gnu::noinline]] void warmUp(OpenPanel& panel, gfx::ImageSurface& surface) {
    for (int i = 0; i < 3; ++i) frame(panel, surface);
}

// A screen at rest: its first frames, which build what the drawing keeps, come before the measured ones.
void tickAndRedraw(benchmark::State& state, OpenPanel& panel) {
    gfx::ImageSurface surface(panel.view->bounds().size, panel.host->scale);
    warmUp(panel, surface);
    for (auto _ : state) frame(panel, surface);
    benchmark::DoNotOptimize(surface.pixel(0, 0));
}

void tickAndRedraw(benchmark::State& state, Screen screen) {
    OpenPanel panel(screen, static_cast<double>(state.range(0)));
    tickAndRedraw(state, panel);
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

// The page screens as they open at scales 1 and 2: settings, each onboarding stage, the leaderboard's board and
// the player's profile.
struct PageCase {
    const char* label;
    std::function<void(OpenPanel&)> open;
};

const std::vector<PageCase>& pageCases() {
    using Stage = OnboardingView::Stage;
    const auto onboarding = [](Stage stage) {
        return [stage](OpenPanel& panel) {
            panel.view->showOnboarding();
            panel.view->setOnboardingStage(stage);
        };
    };
    static const std::vector<PageCase> cases{
        {"settings", [](OpenPanel& panel) { panel.view->setScreen(Screen::settings); }},
        {"onboarding welcome", onboarding(Stage::welcome)},
        {"onboarding keyboard", onboarding(Stage::keyboard)},
        {"onboarding accessibility", onboarding(Stage::accessibility)},
        {"onboarding player name", onboarding(Stage::playerName)},
        {"leaderboard board", [](OpenPanel& panel) { panel.view->showLeaderboard(); }},
        {"leaderboard profile",
         [](OpenPanel& panel) {
             panel.view->showLeaderboard();
             panel.queue.drain();
             panel.view->leaderboardPanel()->showProfile();
         }},
    };
    return cases;
}

void BM_PageTickAndRedraw(benchmark::State& state) {
    const PageCase& page = pageCases()[static_cast<std::size_t>(state.range(1))];
    state.SetLabel(page.label);
    OpenPanel panel(static_cast<double>(state.range(0)), page.open);
    tickAndRedraw(state, panel);
}
BENCHMARK(BM_PageTickAndRedraw)
    ->ArgsProduct({{1, 2}, benchmark::CreateDenseRange(0, static_cast<long>(pageCases().size()) - 1, 1)})
    ->Unit(benchmark::kMillisecond);

// A puzzle screen in play, after two seconds of it: a key every ten frames (a 2048 move, a step of the solitaire
// cursor, a letter typed or taken back), and a new run whenever one ends. The player has a best the play does not
// beat: a first best would start the nine-second celebration at the first merge and draw it in every measured
// frame (BM_CelebrationTickAndRedraw measures that on its own).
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
    if (screen == Screen::twenty48) session.setBest(65536);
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

// The new-best celebration over the open 2048 panel, tick and redraw of the overlay alone, over its whole nine seconds
// (confetti bursts and their fall), started again whenever it ends.
void BM_CelebrationTickAndRedraw(benchmark::State& state) {
    OpenPanel panel(Screen::twenty48, static_cast<double>(state.range(0)));
    const Rect frame = panel.view->bounds();
    std::uint64_t word = 7;
    CelebrationOverlay overlay([&word] { return word = word * 6364136223846793005u + 1442695040888963407u; });
    overlay.setFrame(frame);
    gfx::ImageSurface surface(frame.size, static_cast<double>(state.range(0)));
    for (auto _ : state) {
        if (!overlay.isActive()) overlay.show("New best!", false);
        overlay.tick(1.0 / 60);
        auto context = surface.context();
        overlay.draw(context, frame);
    }
    benchmark::DoNotOptimize(surface.pixel(0, 0));
}
BENCHMARK(BM_CelebrationTickAndRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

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
