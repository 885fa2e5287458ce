// The save writer thread: saves return once decided, each slot keeps its order, a queued write of a slot is
// replaced by a newer one, failures come back on the main queue, and draining waits for the disk.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "SaveTestSupport.h"
#include "persistence/GameSaveStore.h"
#include "persistence/SaveSlots.h"
#include "persistence/SaveWriter.h"
#include "platform/base/Clock.h"
#include "platform/base/MainQueue.h"
#include "support/TempDir.h"

namespace lumetto {
namespace {

using savetest::bytes;
using savetest::readFile;
using savetest::text;

// Holds the writer thread inside a write until released, as a disk stuck in an fsync would.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, open = false;
    void pass() {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    void waitUntilEntered() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

class SaveWriterTest : public ::testing::Test {
protected:
    GameSaveStore makeStore(const std::filesystem::path& directory) {
        return GameSaveStore(
            directory, [this] { return clock.now(); }, [](const CloudSaveSnapshot&) { return false; });
    }

    TempDir dir;
    ManualClock clock;
    ManualQueue queue{clock};
};

TEST_F(SaveWriterTest, ASlotQueuedBehindABusyWriterKeepsItsPlaceAndOnlyItsNewestBytes) {
    SaveWriter writer(&queue);
    Gate gate;
    std::mutex mutex;
    std::vector<std::string> written;
    auto record = [&](std::string what) {
        return [&, what] {
            std::lock_guard lock(mutex);
            written.push_back(what);
        };
    };
    writer.submit(
        "busy", [&] { gate.pass(); }, nullptr);
    gate.waitUntilEntered();
    writer.submit("a", record("a1"), nullptr);
    writer.submit("b", record("b1"), nullptr);
    writer.submit("a", record("a2"), nullptr);
    EXPECT_EQ(writer.pendingCount(), 3u) << "the busy write and one queued write per slot";
    gate.release();
    writer.drain();
    EXPECT_EQ(written, (std::vector<std::string>{"a2", "b1"}));
    EXPECT_EQ(writer.pendingCount(), 0u);
}

TEST_F(SaveWriterTest, SaveReturnsBeforeTheDiskAndTheResultComesBackOnTheMainQueue) {
    SaveWriter writer(&queue);
    auto store = makeStore(dir.path() / "SavedGames");
    store.setWriter(&writer);
    std::vector<std::string> saved;
    std::vector<std::optional<std::string>> results;
    store.onSave = [&](const CloudSaveSnapshot& snapshot) { saved.push_back(snapshot.slotId); };
    store.onWriteResult = [&](const std::string&, const std::optional<std::string>& failure) {
        results.push_back(failure);
    };

    Gate gate;
    writer.submit(
        "hold", [&] { gate.pass(); }, nullptr);
    gate.waitUntilEntered();
    store.save(bytes("{\"n\":1}"), "runner");
    EXPECT_FALSE(std::filesystem::exists(store.currentFile("runner"))) << "the save waits for the writer";
    store.save(bytes("{\"n\":1}"), "runner");  // decided already: nothing new is queued
    gate.release();
    writer.drain();
    EXPECT_TRUE(std::filesystem::exists(store.currentFile("runner")));
    EXPECT_TRUE(saved.empty()) << "results wait for the main thread";
    queue.drain();
    EXPECT_EQ(saved, std::vector<std::string>{"runner"});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], std::nullopt);

    // What is written is what a load reads back.
    auto reread = makeStore(dir.path() / "SavedGames");
    std::string loaded;
    reread.load("runner", [&](const GameSaveStore::Bytes& payload) { loaded = text(payload); });
    EXPECT_EQ(loaded, "{\"n\":1}");
}

TEST_F(SaveWriterTest, AnAppliedCloudSnapshotLandsAfterTheSlotsQueuedWrite) {
    SaveWriter writer(&queue);
    auto store = GameSaveStore(
        dir.path() / "SavedGames", [this] { return clock.now(); },
        [](const CloudSaveSnapshot& snapshot) { return snapshot.hasValidSignature("writer-key"); });
    store.setWriter(&writer);
    Gate gate;
    writer.submit(
        "hold", [&] { gate.pass(); }, nullptr);
    gate.waitUntilEntered();
    store.save(bytes("{\"local\":1}"), "runner");

    // The disk comes unstuck while the download is applied; the queued local write must not land on top.
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate.release();
    });
    const auto downloaded = savetest::snapshotFor("runner", "{\"cloud\":1}", clock.now(), "writer-key");
    std::string restored;
    EXPECT_TRUE(
        store.applyCloudSnapshot(downloaded, [&](const GameSaveStore::Bytes& payload) { restored = text(payload); }));
    later.join();
    writer.drain();
    queue.drain();
    EXPECT_EQ(restored, "{\"cloud\":1}");
    EXPECT_EQ(store.cloudSnapshot("runner"), downloaded) << "the local write's completion rolls nothing back";
    auto envelope = GameSaveStore::Envelope::decode(readFile(store.currentFile("runner")));
    EXPECT_EQ(text(envelope.payload), "{\"cloud\":1}");
    EXPECT_EQ(text(GameSaveStore::Envelope::decode(readFile(store.previousFile("runner"))).payload), "{\"local\":1}");
}

TEST_F(SaveWriterTest, AFailedWriteReachesTheNoticeAndTheSlotIsWrittenAgainOnceTheDiskWorks) {
    SaveWriter writer(&queue);
    // A file where the folder should be: every write of the slot fails.
    const auto folder = dir.path() / "SavedGames";
    savetest::writeFile(folder, "not a folder");
    auto store = makeStore(folder);
    store.setWriter(&writer);
    SaveSlots slots(&store);
    slots.ready = true;

    store.save(bytes("{\"n\":2}"), "runner");
    writer.drain();
    EXPECT_EQ(slots.lastError(), std::nullopt) << "nothing is known until the result arrives";
    queue.drain();
    ASSERT_TRUE(slots.lastError());
    EXPECT_TRUE(slots.lastError()->starts_with("Could not save progress."));

    // A pass in which nothing else failed keeps the notice while the slot is still unwritten.
    slots.save({}, bytes("\"menu\""));
    writer.drain();
    queue.drain();
    EXPECT_TRUE(slots.lastError());

    std::filesystem::remove(folder);
    store.save(bytes("{\"n\":2}"), "runner");  // the same bytes are written again after the failure
    writer.drain();
    queue.drain();
    EXPECT_NE(readFile(store.currentFile("runner")).find("\"version\":1"), std::string::npos);
    slots.save({}, bytes("\"menu\""));
    writer.drain();
    queue.drain();
    EXPECT_EQ(slots.lastError(), std::nullopt) << "the notice goes once every slot is written";
}

// The first save's bytes never reached the disk: a previous copy of them alone would read, after a crash before the
// current file is written, as a damaged latest save.
TEST_F(SaveWriterTest, AFirstWriteOvertakenInTheQueueLeavesNoPreviousCopy) {
    SaveWriter writer(&queue);
    auto store = makeStore(dir.path() / "SavedGames");
    store.setWriter(&writer);
    Gate gate;
    writer.submit(
        "hold", [&] { gate.pass(); }, nullptr);
    gate.waitUntilEntered();
    store.save(bytes("{\"n\":1}"), "snake");
    store.save(bytes("{\"n\":2}"), "snake");
    gate.release();
    writer.drain();
    queue.drain();
    EXPECT_FALSE(std::filesystem::exists(store.previousFile("snake")));
    EXPECT_EQ(text(GameSaveStore::Envelope::decode(readFile(store.currentFile("snake"))).payload), "{\"n\":2}");

    // Once the current file exists, the next write keeps it as the previous copy.
    store.save(bytes("{\"n\":3}"), "snake");
    writer.drain();
    EXPECT_EQ(text(GameSaveStore::Envelope::decode(readFile(store.previousFile("snake"))).payload), "{\"n\":2}");
}

TEST_F(SaveWriterTest, ABoundedDrainGivesUpOnAStuckWriteAndAnUnboundedOneWaits) {
    SaveWriter writer(&queue);
    Gate gate;
    std::atomic<bool> second = false;
    writer.submit(
        "stuck", [&] { gate.pass(); }, nullptr);
    writer.submit(
        "after", [&] { second = true; }, nullptr);
    gate.waitUntilEntered();
    EXPECT_FALSE(writer.drain(std::chrono::milliseconds(50)));
    EXPECT_EQ(writer.pendingCount(), 2u);
    gate.release();
    writer.drain();
    EXPECT_TRUE(second);
    EXPECT_TRUE(writer.drain(std::chrono::milliseconds(0))) << "an idle writer drains at once";
}

// A slot handed over with a spacing: the next write waits that long after the last one ended and takes only the
// newest bytes; other slots are not held behind it, a write at once does not wait, and a drain writes at once.
TEST_F(SaveWriterTest, ASpacedSlotWaitsForItsSpacingWithOnlyItsNewestBytes) {
    using Steady = std::chrono::steady_clock;
    SaveWriter writer(&queue);
    std::mutex mutex;
    std::vector<std::pair<std::string, Steady::time_point>> written;
    auto write = [&](const std::string& what) {
        return [&, what] {
            std::lock_guard lock(mutex);
            written.emplace_back(what, Steady::now());
        };
    };
    auto names = [&] {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& entry : written) out.push_back(entry.first);
        return out;
    };
    const std::chrono::milliseconds held{60000};

    writer.submit("runner", write("a"), nullptr, held);
    ASSERT_TRUE(writer.drain(std::chrono::seconds(5)));
    EXPECT_EQ(names(), (std::vector<std::string>{"a"})) << "a slot's first write waits for nothing";

    writer.submit("runner", write("b"), nullptr, held);
    writer.submit("runner", write("c"), nullptr, held);
    writer.submit("pong", write("p"), nullptr);
    for (int i = 0; i < 500 && names().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "p"})) << "the runner waits, pong does not";
    EXPECT_EQ(writer.pendingCount(), 1u);
    ASSERT_TRUE(writer.drain(std::chrono::seconds(5))) << "a drain does not wait for the spacing";
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "p", "c"}));

    writer.submit("runner", write("d"), nullptr, held);
    writer.submit("runner", write("e"), nullptr);
    for (int i = 0; i < 500 && writer.pendingCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "p", "c", "e"})) << "a write at once overtakes the wait";

    const std::chrono::milliseconds spacing{300};
    writer.submit("runner", write("f"), nullptr, spacing);
    ASSERT_TRUE(writer.drain(std::chrono::seconds(5)));
    writer.submit("runner", write("g"), nullptr, spacing);
    for (int i = 0; i < 500 && writer.pendingCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard lock(mutex);
    ASSERT_EQ(written.size(), 6u);
    EXPECT_EQ(written[5].first, "g");
    EXPECT_GE(written[5].second - written[4].second, spacing) << "the spaced write waited for its spacing";
}

TEST_F(SaveWriterTest, DestroyingTheWriterWritesEverythingHandedOver) {
    std::atomic<int> writes = 0;
    {
        SaveWriter writer(&queue);
        for (int i = 0; i < 20; ++i) {
            writer.submit(
                "slot" + std::to_string(i),
                [&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    ++writes;
                },
                nullptr);
        }
    }
    EXPECT_EQ(writes, 20);
}

}  // namespace
}  // namespace lumetto
