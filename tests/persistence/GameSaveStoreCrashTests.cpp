// A writer killed at random moments never leaves a slot that cannot be loaded: every slot comes back with
// the content of one of its saves, never a mixture and never an older one than a previous round found.
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "persistence/SaveTestSupport.h"
#include "support/TempDir.h"

namespace lumetto {
namespace {

using namespace savetest;

const std::vector<std::string> slots = {"runner", "snake", "pong", "twenty48", "farm", "navigation"};

// "<slot>:<generation>:" followed by filler that depends on both, so a torn or mixed payload is detected.
std::string payloadFor(const std::string& slot, long generation) {
    std::string payload = slot + ":" + std::to_string(generation) + ":";
    std::mt19937 filler(static_cast<unsigned>(generation * 31 + static_cast<long>(slot.size())));
    const std::size_t length = 20'000 + static_cast<std::size_t>(generation % 7) * 3'000;
    while (payload.size() < length) payload += static_cast<char>('a' + filler() % 26);
    return payload;
}

long generationOf(const std::string& slot, const std::string& payload) {
    const auto prefix = slot + ":";
    if (payload.rfind(prefix, 0) != 0) return -1;
    const auto end = payload.find(':', prefix.size());
    if (end == std::string::npos) return -1;
    const long generation = std::stol(payload.substr(prefix.size(), end - prefix.size()));
    return payloadFor(slot, generation) == payload ? generation : -1;
}

[[noreturn]] void saveForever(const std::filesystem::path& folder, long firstGeneration) {
    GameSaveStore store(folder, [] { return Date{800000000}; }, nullptr);
    for (const auto& slot : slots) {
        try {
            store.load(slot, [](const auto&) {});
        } catch (...) {
        }
    }
    for (long generation = firstGeneration;; ++generation)
        for (const auto& slot : slots) store.save(bytes(payloadFor(slot, generation)), slot);
}

TEST(GameSaveStoreCrash, EverySlotLoadsAfterTheWriterIsKilled) {
    TempDir temp;
    const auto folder = temp.path() / "SavedGames";
    std::mt19937 random(4242);
    std::map<std::string, long> lastSeen;
    long nextGeneration = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) saveForever(folder, nextGeneration);
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 120));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer stopped on its own";

        GameSaveStore store(folder, [] { return Date{800000000}; }, nullptr);
        for (const auto& slot : slots) {
            std::string payload;
            bool restored = false;
            ASSERT_NO_THROW(store.load(slot, [&](const GameSaveStore::Bytes& data) {
                payload = text(data);
                restored = true;
            })) << slot;
            if (!restored) {
                EXPECT_EQ(lastSeen.count(slot), 0u) << slot << " vanished";
                continue;
            }
            const long generation = generationOf(slot, payload);
            ASSERT_GE(generation, 0) << slot << " holds a torn or mixed payload";
            if (lastSeen.count(slot)) {
                EXPECT_GE(generation, lastSeen[slot]) << slot << " went back in time";
            }
            lastSeen[slot] = generation;
            nextGeneration = std::max(nextGeneration, generation + 1);
        }
        // Each current file is whole, so nothing had to fall back to its previous copy.
        EXPECT_TRUE(store.recoveredGames().empty());
    }
    EXPECT_FALSE(lastSeen.empty()) << "the writer never got a save done";
}

}  // namespace
}  // namespace lumetto
