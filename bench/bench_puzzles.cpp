// Solitaire, word scramble and 2048: word lookups, a rack's word set, and one frame (tick and redraw) of each screen.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "games/puzzle/solitaire/SolitaireGame.h"
#include "games/puzzle/twenty48/Twenty48Game.h"
#include "games/puzzle/wordScramble/WordLists.h"
#include "games/puzzle/wordScramble/WordScrambleGame.h"
#include "platform/gfx/ImageSurface.h"

namespace {

using namespace lumetto;

const std::shared_ptr<const WordScrambleLexicon>& shippedLexicon() {
    static const auto lexicon =
        WordScrambleLexicon::load(std::filesystem::path(LUMETTO_SOURCE_DIR) / "resources" / "Dictionary");
    return lexicon;
}

// The checks of one submitted word: the spelling test and the two set lookups.
void BM_WordScrambleWordLookup(benchmark::State& state) {
    const auto& rack = shippedLexicon()->racks()[40];
    const auto& words = rack.words();
    const std::vector<std::string> candidates{"TRAIN", "XYZZY", rack.letters(), "ANT", "PLANET"};
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& word = candidates[i++ % candidates.size()];
        benchmark::DoNotOptimize(words::canSpell(word, rack.letters()) && words.contains(word));
    }
}
BENCHMARK(BM_WordScrambleWordLookup);

// What a rack's first read costs: the 42 subset keys looked up in the anagram index.
void BM_WordScrambleRackWordSet(benchmark::State& state) {
    const auto& lexicon = *shippedLexicon();
    std::size_t i = 30;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lexicon.dictionaryWords(lexicon.racks()[i].letters()));
        i = i + 1 < lexicon.racks().size() ? i + 1 : 30;
    }
}
BENCHMARK(BM_WordScrambleRackWordSet)->Unit(benchmark::kMicrosecond);

void BM_WordScrambleLoadLexicon(benchmark::State& state) {
    const auto folder = std::filesystem::path(LUMETTO_SOURCE_DIR) / "resources" / "Dictionary";
    for (auto _ : state) benchmark::DoNotOptimize(WordScrambleLexicon::load(folder));
}
BENCHMARK(BM_WordScrambleLoadLexicon)->Unit(benchmark::kMillisecond);

template <class Session>
void frames(benchmark::State& state, Session& game, double scale) {
    const Size size = game.preferredSize();
    gfx::ImageSurface surface(size, scale);
    for (auto _ : state) {
        // A word scramble clock runs out after a minute of frames; the next run starts at once.
        if (game.state() != GameState::running) game.start();
        game.tick(1.0 / 60);
        gfx::Context context = surface.context();
        game.draw(context, size);
    }
}

void BM_SolitaireTickAndRedraw(benchmark::State& state) {
    SolitaireGame game(7);
    game.start();
    for (int i = 0; i < 5; ++i) game.drawFromStock();
    frames(state, game, static_cast<double>(state.range(0)));
}
BENCHMARK(BM_SolitaireTickAndRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_WordScrambleTickAndRedraw(benchmark::State& state) {
    WordScrambleGame game(7, shippedLexicon(), [] { return false; });
    game.start();
    game.type(game.letters().substr(0, 3));
    frames(state, game, static_cast<double>(state.range(0)));
}
BENCHMARK(BM_WordScrambleTickAndRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// 2048 during play: a move every ten frames, so its slide and merge animations run in most frames.
void BM_Twenty48MoveFrames(benchmark::State& state) {
    Twenty48Game game(7);
    game.reducesMotion = [] { return false; };
    game.start();
    const Size size = game.preferredSize();
    gfx::ImageSurface surface(size, static_cast<double>(state.range(0)));
    int frame = 0;
    for (auto _ : state) {
        if (game.state() != GameState::running) game.start();
        if (frame++ % 10 == 0) (void)game.move(Twenty48Game::allDirections[(frame / 10) % 4]);
        game.tick(1.0 / 60);
        gfx::Context context = surface.context();
        game.draw(context, size);
    }
}
BENCHMARK(BM_Twenty48MoveFrames)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
