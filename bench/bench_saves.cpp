// A save pass over the twelve slots: with nothing changed it must touch no file; with every slot changed it
// writes twelve envelopes and their previous copies.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "persistence/GameSaveStore.h"

namespace {

using lumetto::Date;
using lumetto::GameSaveStore;

// Slot keys with payload sizes near what the games write.
const std::vector<std::pair<std::string, std::size_t>> slotSizes = {
    {"runner", 1800},   {"snake", 2600},       {"pong", 900},         {"breakout", 5200},
    {"fallingBlocks", 3400}, {"shooter", 6100}, {"twenty48", 700},    {"solitaire", 7800},
    {"wordScramble", 1500},  {"miner", 2300},   {"farm", 4100},       {"navigation", 8},
};

// Shared by the three benchmarks: a store on a fresh temporary folder, one payload per slot and a
// count of the saves reported through onSave. The store's hook captures this, so a fixture must
// stay where it was built. folder is declared before store because the store's constructor takes
// it.
struct Fixture {
    std::filesystem::path folder;
    GameSaveStore store;
    std::vector<GameSaveStore::Bytes> payloads;
    std::int64_t writes = 0;

    // The clock always returns the same date, so time never differs between two passes.
    Fixture() : folder(makeFolder()), store(folder, [] { return Date{800000000}; }, nullptr) {
        store.onSave = [this](const lumetto::CloudSaveSnapshot&) { ++writes; };
        for (const auto& [key, size] : slotSizes) {
            GameSaveStore::Bytes payload(size);
            // Repeatable letters that depend on the position and the key's length: for "runner" (6
            // letters) byte 0 is 'a' + 6 = 'g' and byte 1 is 'a' + 13 = 'n'.
            for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<std::uint8_t>('a' + (i * 7 + key.size()) % 26);
            payloads.push_back(std::move(payload));
        }
        // Saves every slot once before timing starts, so the measured passes meet slots that
        // already hold these payloads.
        pass();
    }
    ~Fixture() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    static std::filesystem::path makeFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumetto-bench-XXXXXX").string();
        // mkdtemp fills in the X's inside the string itself, hence the writable data().
        if (!::mkdtemp(pattern.data())) std::abort();
        return std::filesystem::path(pattern) / "SavedGames";
    }
    void pass() {
        // Payloads and keys are paired by index, so payloads must keep the order of slotSizes.
        for (std::size_t i = 0; i < slotSizes.size(); ++i) store.save(payloads[i], slotSizes[i].first);
    }
};

void BM_SavePassNothingChanged(benchmark::State& state) {
    Fixture fixture;
    // Leaves the constructor's own pass out of the count.
    const std::int64_t before = fixture.writes;
    for (auto _ : state) fixture.pass();
    if (fixture.writes != before) state.SkipWithError("a pass with unchanged payloads wrote a slot");
    state.counters["slotsWritten"] = static_cast<double>(fixture.writes - before);
}
BENCHMARK(BM_SavePassNothingChanged);

void BM_SavePassEverySlotChanged(benchmark::State& state) {
    Fixture fixture;
    const std::int64_t before = fixture.writes;
    std::uint8_t stamp = 0;
    for (auto _ : state) {
        // Wraps from 255 to 0, yet two passes in a row never share a stamp; the first, 1, differs
        // from the initial letters too.
        ++stamp;
        for (auto& payload : fixture.payloads) payload[0] = stamp;
        fixture.pass();
    }
    // Twelve slots per pass: 100 iterations must report 1200 saves.
    const auto expected = static_cast<std::int64_t>(state.iterations() * slotSizes.size());
    if (fixture.writes - before != expected) state.SkipWithError("a changed slot was not written");
    state.counters["slotsWritten"] = static_cast<double>(fixture.writes - before);
}
BENCHMARK(BM_SavePassEverySlotChanged)->Unit(benchmark::kMillisecond);

// The common case after a key press: only the game on screen moved.
void BM_SavePassOneSlotChanged(benchmark::State& state) {
    Fixture fixture;
    const std::int64_t before = fixture.writes;
    std::uint8_t stamp = 0;
    for (auto _ : state) {
        // Only the first slot, "runner", gets a new byte; the other eleven payloads stay as last
        // saved.
        fixture.payloads[0][0] = ++stamp;
        fixture.pass();
    }
    // Equality catches both a missed save of the changed slot and an extra save of an unchanged
    // one.
    if (fixture.writes - before != static_cast<std::int64_t>(state.iterations()))
        state.SkipWithError("the changed slot was not written exactly once per pass");
    state.counters["slotsWritten"] = static_cast<double>(fixture.writes - before);
}
BENCHMARK(BM_SavePassOneSlotChanged)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
