// The host's save slots as the user meets them: each failing slot reaches the log once per reason, and the notice
// tells whoever shows it when it changes.
#include <gtest/gtest.h>

#include "SaveTestSupport.h"
#include "games/GameTable.h"
#include "persistence/GameSaveStore.h"
#include "persistence/SaveSlots.h"
#include "persistence/SaveWriter.h"
#include "platform/base/Clock.h"
#include "platform/base/MainQueue.h"
#include "platform/base/SerialWriter.h"
#include "support/FileSizeLimit.h"
#include "support/StderrCapture.h"
#include "support/TempDir.h"

namespace lumetto {
namespace {

using savetest::bytes;
namespace fs = std::filesystem;

class SaveSlotsTest : public ::testing::Test {
protected:
    GameSaveStore makeStore() {
        return GameSaveStore(
            folder, [this] { return clock.now(); }, [](const CloudSaveSnapshot&) { return false; });
    }

    GameEnvironment environment() {
        GameEnvironment made;
        made.now = [this] { return clock.now(); };
        made.randomWord = [] { return std::uint64_t{7}; };
        made.reducesMotion = [] { return false; };
        return made;
    }

    TempDir dir;
    fs::path folder = dir.path() / "SavedGames";
    ManualClock clock;
    ManualQueue queue{clock};
};

TEST_F(SaveSlotsTest, AFailingSlotIsLoggedOncePerReasonWhateverNoticeStands) {
    // A damaged navigation slot: the load notice stands when saving begins to fail.
    savetest::writeFile(folder / "navigation.json", "not json");
    auto store = makeStore();
    SaveSlots slots(&store);
    int noticeChanges = 0;
    slots.onNoticeChange = [&] { ++noticeChanges; };
    slots.load({}, [](const files::Bytes&) {});
    ASSERT_EQ(slots.lastError(), "A saved game could not be loaded. The other games are available.");
    ASSERT_EQ(noticeChanges, 1);
    noticeChanges = 0;
    slots.ready = true;

    StderrCapture log;
    const std::string line = "Could not save game navigation: ";
    // A full disk: every pass's write fails part way, each time into a temporary file of another name. The
    // limit lets the log's own file grow meanwhile.
    const auto fullDisk = [&](int passes) {
        FileSizeLimit limit(4096);
        for (int pass = 0; pass < passes; ++pass) slots.save({}, bytes("\"" + std::string(8000, 'm') + "\""));
    };
    fullDisk(3);
    EXPECT_EQ(log.count(line), 1) << log.text();
    EXPECT_EQ(slots.lastError(), "Could not save progress. Check free disk space and folder access.");
    EXPECT_EQ(noticeChanges, 1);

    // Another reason: a plain file where the folder should be.
    fs::remove_all(folder);
    savetest::writeFile(folder, "not a folder");
    for (int pass = 0; pass < 2; ++pass) slots.save({}, bytes("\"menu\""));
    EXPECT_EQ(log.count(line), 2) << log.text();
    // The first reason back after the other is nothing new either.
    fs::remove(folder);
    fullDisk(2);
    EXPECT_EQ(log.count(line), 2) << log.text();

    // Written once, the slot's next failure is news again.
    fs::remove(folder);
    slots.save({}, bytes("\"menu\""));
    EXPECT_EQ(slots.lastError(), std::nullopt);
    EXPECT_EQ(noticeChanges, 2);
    fs::remove_all(folder);
    savetest::writeFile(folder, "not a folder");
    slots.save({}, bytes("\"board\""));
    EXPECT_EQ(log.count(line), 3) << log.text();
    EXPECT_EQ(noticeChanges, 3);
}

TEST_F(SaveSlotsTest, WritesFailingOnTheWriterThreadAreLoggedOncePerSlot) {
    SaveWriter writer(&queue);
    savetest::writeFile(folder, "not a folder");
    auto store = makeStore();
    store.setWriter(&writer);
    SaveSlots slots(&store);
    int noticeChanges = 0;
    slots.onNoticeChange = [&] { ++noticeChanges; };
    slots.ready = true;

    StderrCapture log;
    for (int pass = 0; pass < 3; ++pass) {
        store.save(bytes("{\"n\":" + std::to_string(pass) + "}"), "runner");
        store.save(bytes("{\"p\":" + std::to_string(pass) + "}"), "pong");
        writer.drain();
        queue.drain();
    }
    EXPECT_EQ(log.count("Could not save game runner: "), 1) << log.text();
    EXPECT_EQ(log.count("Could not save game pong: "), 1) << log.text();
    EXPECT_EQ(slots.lastError(), "Could not save progress. Check free disk space and folder access.");
    EXPECT_EQ(noticeChanges, 1);
}

// A slot written by a newer version is refused in every pass; the other slots' writes landing on the writer
// thread must not take the notice away while it still fails. Once preserved and written, the notice goes.
TEST_F(SaveSlotsTest, TheSaveNoticeStandsWhileARefusedSlotStillFailsWhateverOtherWritesLand) {
    savetest::writeFile(folder / "navigation.json", "{\"version\":2,\"payload\":\"Im1lbnUi\"}");
    SaveWriter writer(&queue);
    auto store = makeStore();
    store.setWriter(&writer);
    SaveSlots slots(&store);
    slots.load({}, [](const files::Bytes&) {});
    ASSERT_EQ(slots.lastError(), "A saved game could not be loaded. The other games are available.");
    slots.ready = true;
    const std::string failure = "Could not save progress. Check free disk space and folder access.";

    StderrCapture log;
    for (int pass = 0; pass < 3; ++pass) {
        slots.save({}, bytes("\"runner\""));
        EXPECT_EQ(slots.lastError(), failure) << pass;
        store.save(bytes("{\"n\":" + std::to_string(pass) + "}"), "runner");
        writer.drain();
        queue.drain();
        EXPECT_EQ(slots.lastError(), failure) << "the navigation still fails after pass " << pass;
    }
    EXPECT_EQ(savetest::readFile(folder / "navigation.json"), "{\"version\":2,\"payload\":\"Im1lbnUi\"}");

    ASSERT_TRUE(slots.preserveForRestart("navigation"));
    slots.save({}, bytes("\"runner\""));
    writer.drain();
    queue.drain();
    EXPECT_EQ(slots.lastError(), std::nullopt);
    EXPECT_TRUE(fs::exists(folder / "navigation.preserved.json"));
}

// A key's pass hands the store one changed game at most and reads no game after it; the next full pass writes the
// rest, and a limited pass over unchanged games reads them all and writes nothing.
TEST_F(SaveSlotsTest, APassWithAHandOverLimitStopsAfterItAndTheNextPassTakesTheRest) {
    auto store = makeStore();
    SaveSlots slots(&store);
    slots.ready = true;
    auto runner = findGameRow(ArcadeGame::runner)->make(environment());
    auto pong = findGameRow(ArcadeGame::pong)->make(environment());
    const std::vector<SaveSlots::Slot> list{{"runner", runner.get()}, {"pong", pong.get()}};
    const auto navigation = bytes("\"menu\"");

    const SaveSlots::Pass limited = slots.save(list, navigation, 1);
    EXPECT_EQ(limited.handedOver, 1u);
    EXPECT_FALSE(limited.complete);
    EXPECT_TRUE(fs::exists(folder / "runner.json"));
    EXPECT_FALSE(fs::exists(folder / "pong.json"));
    EXPECT_FALSE(fs::exists(folder / "navigation.json"));

    const SaveSlots::Pass rest = slots.save(list, navigation);
    EXPECT_EQ(rest.handedOver, 2u) << "pong and the navigation";
    EXPECT_TRUE(rest.complete);
    EXPECT_TRUE(fs::exists(folder / "pong.json"));

    const SaveSlots::Pass unchanged = slots.save(list, navigation, 1);
    EXPECT_EQ(unchanged.handedOver, 0u);
    EXPECT_TRUE(unchanged.complete);
}

// Records how each slot is handed to the writer and writes it at once.
class SpacingRecorder final : public SerialWriter {
public:
    void submit(const std::string& key, Write write, Done, std::chrono::milliseconds spacing) override {
        write();
        handed.emplace_back(key, spacing);
    }
    void drain() override {}
    std::vector<std::pair<std::string, std::chrono::milliseconds>> handed;
};

// A running game moves every frame, so every pass (a key's, the autosave's) has a new payload for it: while its
// state stays, its slot waits for the autosave's interval since its last write; a start, a pause or an end goes
// to the disk at once, and so does the screen.
TEST_F(SaveSlotsTest, APlayingGameIsWrittenAtTheAutosavesIntervalAndAChangeOfStateAtOnce) {
    auto store = makeStore();
    SpacingRecorder writer;
    store.setWriter(&writer);
    SaveSlots slots(&store);
    slots.ready = true;
    auto runner = findGameRow(ArcadeGame::runner)->make(environment());
    const std::vector<SaveSlots::Slot> list{{"runner", runner.get(), true}};
    using std::chrono::milliseconds;
    const auto pass = [&](const std::string& screen) {
        writer.handed.clear();
        slots.save(list, bytes("\"" + screen + "\""));
        return writer.handed;
    };
    using Handed = std::vector<std::pair<std::string, milliseconds>>;

    EXPECT_EQ(pass("menu"), (Handed{{"runner", milliseconds{0}}, {"navigation", milliseconds{0}}}))
        << "a slot's first write";
    runner->perform(GameControlAction::start);
    ASSERT_EQ(runner->state(), GameState::running);
    EXPECT_EQ(pass("runner"), (Handed{{"runner", milliseconds{0}}, {"navigation", milliseconds{0}}}))
        << "the run starts";
    for (int frame = 0; frame < 3; ++frame) {
        runner->tick(1.0 / 60, true);
        EXPECT_EQ(pass("runner"), (Handed{{"runner", SaveSlots::writeSpacing}})) << "frame " << frame;
    }
    runner->perform(GameControlAction::pause);
    EXPECT_EQ(pass("runner"), (Handed{{"runner", milliseconds{0}}})) << "the pause";
    runner->perform(GameControlAction::resume);
    runner->tick(1.0 / 60, true);
    EXPECT_EQ(pass("runner"), (Handed{{"runner", milliseconds{0}}})) << "running again";
    // A game that is not paced is written at once whatever its state.
    runner->tick(1.0 / 60, true);
    writer.handed.clear();
    slots.save({{"runner", runner.get(), false}}, bytes("\"runner\""));
    EXPECT_EQ(writer.handed, (Handed{{"runner", milliseconds{0}}}));
    store.setWriter(nullptr);
}

}  // namespace
}  // namespace lumetto
