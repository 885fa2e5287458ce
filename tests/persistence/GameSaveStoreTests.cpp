// The saved-games store's writes, copies, marks and cloud snapshots, on real files in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "persistence/SaveTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

namespace lumetto {
namespace {

using namespace savetest;
namespace fs = std::filesystem;
using Kind = GameSaveStore::SaveError::Kind;

// Drives the store through saves, loads, cloud downloads and failures, and reads the files back to
// see what each step left. The fixture supplies a folder, a clock that tests can move and a list
// of the snapshots reported by onSave. A further makeStore on the same folder stands for the next
// run of the program, because the new store knows just what is on disk. Tests therefore order
// their steps with care: damage done before a load tests reading, while damage done after it tests
// what the store remembers.
constexpr const char* syncKey = "store-test-key";

class GameSaveStoreTest : public ::testing::Test {
protected:
    // The callbacks point to the fixture and not to the store, so returning the store by value is
    // fine, and a later change of now reaches stores that already exist.
    GameSaveStore makeStore() {
        GameSaveStore store(folder, [this] { return now; },
                            [](const CloudSaveSnapshot& snapshot) { return snapshot.hasValidSignature(syncKey); });
        store.onSave = [this](const CloudSaveSnapshot& snapshot) { saved.push_back(snapshot); };
        return store;
    }
    // Returns the last payload handed to restore, or an empty string when the load restored
    // nothing. Errors of the load pass through to the caller.
    std::string loadPayload(GameSaveStore& store, const std::string& key) {
        std::string payload;
        store.load(key, [&](const GameSaveStore::Bytes& data) { payload = text(data); });
        return payload;
    }
    // Runs an action that has to throw a SaveError. If it does not, the failure is recorded first,
    // so the returned invalid cannot make a test pass by accident. Exceptions of other types
    // escape.
    template <class F>
    Kind errorKind(F&& action) {
        try {
            action();
        } catch (const GameSaveStore::SaveError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "no SaveError thrown";
        return Kind::invalid;
    }

    // Must be declared before folder, whose initializer asks it for the path.
    TempDir temp;
    // The folder does not exist yet when a test starts; tests that put files in place first rely
    // on writeFile to make it.
    fs::path folder = temp.path() / "Lumetto" / "SavedGames";
    // The half second has an exact binary form, so the date can be compared for equality after its
    // way through JSON.
    Date now{800000000.5};
    // One entry for each onSave call, which makes its size the number of saves that were really
    // carried out.
    std::vector<CloudSaveSnapshot> saved;
};

TEST_F(GameSaveStoreTest, AnUnchangedPayloadWritesNothingAndAChangedByteWritesBothFiles) {
    auto store = makeStore();
    store.save(bytes("payload-1"), "runner");
    ASSERT_EQ(saved.size(), 1u);
    const auto current = stamp(store.currentFile("runner"));
    ASSERT_TRUE(current.exists);
    EXPECT_FALSE(stamp(store.previousFile("runner")).exists) << "the first save of a run has no previous copy";

    for (int i = 0; i < 5; ++i) store.save(bytes("payload-1"), "runner");
    EXPECT_EQ(saved.size(), 1u);
    // The stamp includes the inode, so even a replacement with the same content would be noticed.
    EXPECT_EQ(stamp(store.currentFile("runner")), current);
    EXPECT_FALSE(stamp(store.previousFile("runner")).exists);

    store.save(bytes("payload-2"), "runner");
    EXPECT_EQ(saved.size(), 2u);
    // The snapshot told to cloud sync is the one the store lists for upload.
    EXPECT_EQ(store.cloudSnapshot("runner"), saved.back());
    EXPECT_EQ(saved.back().payload, bytes("payload-2"));
    EXPECT_FALSE(saved.back().signature.has_value());
    // A changed payload gets a new revision, which is what tells two saves of a slot apart.
    EXPECT_NE(saved[0].revision, saved[1].revision);
    // A different inode shows that a new file took the name; the old one was not overwritten in
    // place, so a cut-off write cannot leave half a file there.
    EXPECT_NE(stamp(store.currentFile("runner")).inode, current.inode);
    EXPECT_TRUE(stamp(store.previousFile("runner")).exists);
}

TEST_F(GameSaveStoreTest, ThePreviousCopyIsTheLastEnvelopeWrittenOrLoaded) {
    {
        // Lives in its own block so that its memory is gone before the next store loads the slot.
        auto store = makeStore();
        store.save(bytes("one"), "pong");
        const std::string first = readFile(store.currentFile("pong"));
        store.save(bytes("two"), "pong");
        // Compared as whole file text, so the previous copy is the earlier envelope itself, with
        // its revision and date, and not the old payload wrapped anew.
        EXPECT_EQ(readFile(store.previousFile("pong")), first);
        const std::string second = readFile(store.currentFile("pong"));
        store.save(bytes("three"), "pong");
        EXPECT_EQ(readFile(store.previousFile("pong")), second);
    }
    // In the next run, the loaded envelope becomes the previous copy even if the current file is replaced
    // behind the store's back meanwhile.
    auto store = makeStore();
    EXPECT_EQ(loadPayload(store, "pong"), "three");
    const std::string loaded = readFile(store.currentFile("pong"));
    writeFile(store.currentFile("pong"), "garbage");
    // Copying the file on disk at this point would turn "garbage" into the previous copy and lose
    // the last good state.
    store.save(bytes("four"), "pong");
    EXPECT_EQ(readFile(store.previousFile("pong")), loaded);
}

TEST_F(GameSaveStoreTest, TheEnvelopeIsCompactOrderedAndHasNoNullsOrLocalSignature) {
    auto store = makeStore();
    store.save(bytes("{\"a\":1}"), "snake");
    const std::string written = readFile(store.currentFile("snake"));
    EXPECT_EQ(written.find('\n'), std::string::npos);
    // Searches the whole text: a missing signature must be left out and not written as null.
    EXPECT_EQ(written.find("null"), std::string::npos);
    // The ordered variant keeps the keys as they stand in the file; the plain json type would sort
    // them and hide a wrong order.
    const auto object = nlohmann::ordered_json::parse(written);
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "payload", "revision", "modifiedAt", "payloadSha256"}));
    EXPECT_EQ(object["version"], 1);
    // Seven bytes in Base64 give two full groups and one padded group, so twelve characters that
    // end in "==".
    EXPECT_EQ(object["payload"], "eyJhIjoxfQ==");
    EXPECT_EQ(object["revision"], saved.at(0).revision.upperString());
    EXPECT_EQ(object["modifiedAt"].get<double>(), 800000000.5);
    EXPECT_EQ(object["payloadSha256"], cloudsig::payloadDigest(bytes("{\"a\":1}")));
}

TEST_F(GameSaveStoreTest, PayloadSizeLimit) {
    auto store = makeStore();
    const GameSaveStore::Bytes largest(GameSaveStore::maximumPayloadBytes, 'x');
    store.save(largest, "miner");
    // The limit is inclusive: the largest size was just saved, and one byte more is refused.
    EXPECT_EQ(errorKind([&] { store.save(GameSaveStore::Bytes(GameSaveStore::maximumPayloadBytes + 1, 'x'), "miner"); }),
              Kind::invalid);
    // The largest payload's file, padded up to one byte below the refused size, still loads.
    std::string file = readFile(store.currentFile("miner"));
    // Makes sure that the resize below adds spaces and does not cut the envelope short.
    ASSERT_LT(file.size(), GameSaveStore::refusedFileBytes - 1);
    file.resize(GameSaveStore::refusedFileBytes - 1, ' ');
    writeFile(store.currentFile("miner"), file);
    auto next = makeStore();
    EXPECT_EQ(loadPayload(next, "miner").size(), GameSaveStore::maximumPayloadBytes);
}

TEST_F(GameSaveStoreTest, ARecoveredSlotIsRewrittenByTheNextSaveEvenWhenUnchanged) {
    {
        auto store = makeStore();
        store.save(bytes("good"), "farm");
        // Leaves "newest" in the current file and "good" in the previous copy.
        store.save(bytes("newest"), "farm");
    }
    // The list belongs to the fixture and still holds the saves of the first run, which would
    // spoil the count below.
    saved.clear();
    auto store = makeStore();
    // JSON and version are fine, but "!!" is not Base64, so the load falls back to the previous
    // copy.
    writeFile(store.currentFile("farm"), "{\"version\":1,\"payload\":\"!!\"}");
    EXPECT_EQ(loadPayload(store, "farm"), "good");
    EXPECT_EQ(store.recoveredGames(), std::set<std::string>{"farm"});
    // Equal to the loaded payload, a case that normally writes nothing. Skipping it here would
    // leave the damaged current file in place, so the recovered mark has to force the write.
    store.save(bytes("good"), "farm");
    EXPECT_EQ(saved.size(), 1u);
    EXPECT_TRUE(store.recoveredGames().empty());
    auto next = makeStore();
    EXPECT_EQ(loadPayload(next, "farm"), "good");
    EXPECT_TRUE(next.recoveredGames().empty());
}

TEST_F(GameSaveStoreTest, ANewerVersionSlotIsRefusedUntilPreservedByteForByte) {
    const std::string newerFile = R"({"version":2,"payload":"bmV3ZXI=","futureField":[1,2,3]})";
    writeFile(folder / "solitaire.json", newerFile);
    // A healthy older copy lies ready, so a load that fell back to it would return "old" instead
    // of throwing.
    writeFile(folder / "solitaire.previous.json", envelopeOf(snapshotFor("solitaire", "old", now, {})).encode());
    auto store = makeStore();
    EXPECT_EQ(errorKind([&] { loadPayload(store, "solitaire"); }), Kind::newerVersion);
    EXPECT_EQ(errorKind([&] { store.save(bytes("mine"), "solitaire"); }), Kind::newerVersion);
    // Nothing may be offered for upload, or an older state could replace the newer version's save
    // in the cloud.
    EXPECT_FALSE(store.cloudSnapshot("solitaire").has_value());
    EXPECT_TRUE(store.cloudSnapshots({"solitaire"}).empty());

    // A verified download does not replace it either.
    const auto download = snapshotFor("solitaire", "from the cloud", now, std::string(syncKey));
    bool restored = false;
    EXPECT_EQ(errorKind([&] { (void)store.applyCloudSnapshot(download, [&](const auto&) { restored = true; }); }),
              Kind::newerVersion);
    // The refusal comes before the game sees the payload; otherwise the running game and the file
    // would disagree.
    EXPECT_FALSE(restored);
    EXPECT_EQ(readFile(folder / "solitaire.json"), newerFile);

    // Lifts the refusal, and the save below then succeeds. Before this call each save to the slot
    // throws.
    store.preserveNewerSave("solitaire");
    EXPECT_EQ(readFile(store.preservedFile("solitaire")), newerFile);
    EXPECT_TRUE(store.newerVersionSlots().empty());
    store.save(bytes("mine"), "solitaire");
    // The save replaced the current file; the preserved one must not change with it.
    EXPECT_EQ(readFile(store.preservedFile("solitaire")), newerFile);
    auto next = makeStore();
    EXPECT_EQ(loadPayload(next, "solitaire"), "mine");
}

TEST_F(GameSaveStoreTest, VersionsOtherThanOneAreNewerOnlyWhenAboveOne) {
    struct Case {
        const char* version;
        std::optional<Kind> error;
    };
    // 18446744073709551615 is the largest unsigned 64-bit number. Read as signed it would wrap to
    // -1 and pass for damage, though it is a newer version. "1.0" is refused since the version has
    // to be an integer, not just equal to one.
    const Case cases[] = {
        {"1", std::nullopt},
        {"2", Kind::newerVersion},
        {"18446744073709551615", Kind::newerVersion},
        {"0", Kind::invalid},
        {"-1", Kind::invalid},
        {"-9223372036854775808", Kind::invalid},
        {"1.0", Kind::invalid},
        {"\"1\"", Kind::invalid},
        {"true", Kind::invalid},
        {"null", Kind::invalid},
    };
    for (const auto& c : cases) {
        TempDir dir;
        GameSaveStore store(dir.path(), [] { return Date{0}; }, nullptr);
        writeFile(store.currentFile("shooter"), std::string(R"({"payload":"eA==","version":)") + c.version + "}");
        std::optional<Kind> thrown;
        try {
            store.load("shooter", [](const auto&) {});
        } catch (const GameSaveStore::SaveError& error) {
            thrown = error.kind();
        }
        EXPECT_EQ(thrown, c.error) << c.version;
        // An empty optional compares unequal to newerVersion, so the row for version 1 expects no
        // mark.
        EXPECT_EQ(store.newerVersionSlots().count("shooter") == 1, c.error == Kind::newerVersion) << c.version;
    }
}

TEST_F(GameSaveStoreTest, PreserveNewerSave) {
    auto store = makeStore();
    // Not marked: nothing happens even though the files exist.
    store.save(bytes("x"), "breakout");
    // Without the mark the call returns quietly, so a caller need not ask first.
    store.preserveNewerSave("breakout");
    EXPECT_FALSE(fs::exists(store.preservedFile("breakout")));

    // Marked, but the current file vanished: the read error is thrown and the mark stays.
    writeFile(folder / "twenty48.json", R"({"version":3,"payload":""})");
    auto other = makeStore();
    EXPECT_EQ(errorKind([&] { loadPayload(other, "twenty48"); }), Kind::newerVersion);
    // Removed after the load has set the mark, so the call below knows of a newer save but cannot
    // read it.
    fs::remove(folder / "twenty48.json");
    EXPECT_ANY_THROW(other.preserveNewerSave("twenty48"));
    // Dropping the mark here would let the next save go ahead although nothing had been preserved.
    EXPECT_EQ(other.newerVersionSlots(), std::set<std::string>{"twenty48"});
    EXPECT_FALSE(fs::exists(other.preservedFile("twenty48")));
}

TEST_F(GameSaveStoreTest, ANewerPreviousCopyIsTheFileThatIsPreserved) {
    const std::string newerFile = R"({"version":2,"payload":"bmV3ZXI="})";
    struct Case {
        const char* name;
        // Without a value no current file is written; an empty text would be a damaged file
        // instead.
        std::optional<std::string> current;
    };
    const Case cases[] = {
        {"current file missing", std::nullopt},
        {"current file damaged", std::string("{\"version\":1,\"payload\":")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        GameSaveStore store(dir.path(), [] { return Date{800000000}; }, nullptr);
        if (c.current) writeFile(store.currentFile("pong"), *c.current);
        writeFile(store.previousFile("pong"), newerFile);
        // The current file cannot be used, so the load goes on to the previous copy and finds the
        // newer version there.
        EXPECT_EQ(errorKind([&] { loadPayload(store, "pong"); }), Kind::newerVersion);

        store.preserveNewerSave("pong");
        // The bytes must come from the previous copy. Taking the current file would keep the
        // damaged text, or fail where there is none.
        EXPECT_EQ(readFile(store.preservedFile("pong")), newerFile);
        EXPECT_TRUE(store.newerVersionSlots().empty());
        // Two saves replace the previous copy; the newer version's save survives in the preserved file.
        store.save(bytes("one"), "pong");
        // The first save may leave the previous copy as it is; the second has "one" to put there
        // and so overwrites the newer file.
        store.save(bytes("two"), "pong");
        EXPECT_EQ(text(GameSaveStore::Envelope::decode(readFile(store.previousFile("pong"))).payload), "one");
        EXPECT_EQ(readFile(store.preservedFile("pong")), newerFile);
    }
}

TEST_F(GameSaveStoreTest, AnEnvelopeWithoutOptionalFieldsGetsStableStandIns) {
    // The null revision and the absent date and digest have to be filled in, while the unknown key
    // "extra" must not make the file unreadable.
    writeFile(folder / "wordScramble.json", R"({"payload":"d29yZHM=","version":1,"revision":null,"extra":{}})");
    const auto fileDate = stamp(folder / "wordScramble.json");
    auto store = makeStore();
    EXPECT_EQ(loadPayload(store, "wordScramble"), "words");
    const auto first = store.cloudSnapshot("wordScramble");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->payloadSha256, cloudsig::payloadDigest(bytes("words")));
    // The nanoseconds become seconds in a double on two different ways, so the values are compared
    // within a millisecond.
    EXPECT_NEAR(first->modifiedAt.unixSeconds(), static_cast<double>(fileDate.mtimeNs) / 1e9, 1e-3);
    EXPECT_FALSE(first->signature.has_value());
    now = now.addingSeconds(100);
    EXPECT_EQ(store.cloudSnapshot("wordScramble"), first);
    // "runner" has no save and is left out of the list without an error.
    EXPECT_EQ(store.cloudSnapshots({"wordScramble", "runner"}), std::vector<CloudSaveSnapshot>{*first});
}

TEST_F(GameSaveStoreTest, MistypedFieldsMakeTheFileUnreadable) {
    // Each entry is wrong in one place. 1e999 does not fit a double, "eA" lacks its padding and "e
    // A==" holds a space. The key " revision" with a leading space is merely an unknown field; the
    // text "not-a-uuid" is what fails that file.
    const char* files[] = {
        R"([1,2])",
        R"({"version":1})",
        R"({"version":1,"payload":"eA=="," revision":1,"revision":"not-a-uuid"})",
        R"({"version":1,"payload":"eA==","revision":5})",
        R"({"version":1,"payload":"eA==","modifiedAt":"yesterday"})",
        R"({"version":1,"payload":"eA==","modifiedAt":1e999})",
        R"({"version":1,"payload":"eA==","payloadSha256":7})",
        R"({"version":1,"payload":"eA==","signature":false})",
        R"({"version":1,"payload":"eA"})",
        R"({"version":1,"payload":"e A=="})",
    };
    for (const char* file : files) {
        TempDir dir;
        GameSaveStore store(dir.path(), [] { return Date{0}; }, nullptr);
        writeFile(store.currentFile("pong"), file);
        bool restored = false;
        EXPECT_EQ(errorKind([&] { store.load("pong", [&](const auto&) { restored = true; }); }), Kind::invalid) << file;
        // The fields are judged before restore is called, so no game receives the payload of a
        // file that is then refused.
        EXPECT_FALSE(restored) << file;
    }
}

TEST_F(GameSaveStoreTest, ARestoreThatThrowsFailsTheFileAndTheNextIsTried) {
    {
        auto store = makeStore();
        store.save(bytes("old"), "snake");
        store.save(bytes("refused"), "snake");
    }
    auto store = makeStore();
    std::vector<std::string> offered;
    store.load("snake", [&](const GameSaveStore::Bytes& data) {
        offered.push_back(text(data));
        // Not a SaveError, yet the load treats it like a damaged file and goes on to the previous
        // copy.
        if (text(data) == "refused") throw std::runtime_error("implausible");
    });
    EXPECT_EQ(offered, (std::vector<std::string>{"refused", "old"}));
    EXPECT_EQ(store.recoveredGames(), std::set<std::string>{"snake"});
    // A restore throwing newerVersion stops the load at once.
    auto again = makeStore();
    // The first load wrote nothing, so "refused" is still the current file for this second store.
    offered.clear();
    EXPECT_EQ(errorKind([&] {
                  again.load("snake", [&](const GameSaveStore::Bytes& data) {
                      offered.push_back(text(data));
                      throw GameSaveStore::SaveError::newerVersion();
                  });
              }),
              Kind::newerVersion);
    // One offer means that "old" in the previous copy was not tried after the newerVersion error.
    EXPECT_EQ(offered.size(), 1u);
}

TEST_F(GameSaveStoreTest, ApplyingCloudSnapshots) {
    auto store = makeStore();
    store.save(bytes("local"), "runner");
    // Drops the entry of the local save, so the later check on an empty list speaks of the
    // downloads alone.
    saved.clear();
    auto download = snapshotFor("runner", "downloaded", Date{800000100.123}, std::string(syncKey));
    std::vector<std::string> restored;
    auto restore = [&](const GameSaveStore::Bytes& data) { restored.push_back(text(data)); };

    auto wrongDigest = download;
    wrongDigest.payloadSha256 = cloudsig::payloadDigest(bytes("other"));
    // Signed again with the right key after the digest was changed, so the signature holds and the
    // digest has to be the reason for the refusal.
    wrongDigest.signature = sign(wrongDigest, syncKey);
    auto unsigned_ = download;
    unsigned_.signature.reset();
    auto badlySigned = download;
    badlySigned.signature = sign(download, "not the key");
    auto tooLarge = snapshotFor("runner", std::string(GameSaveStore::maximumPayloadBytes + 1, 'x'), now, syncKey);
    // Otherwise valid and correctly signed: a good signature must not let a key lead out of the
    // saves folder.
    auto badKey = snapshotFor("../runner", "x", now, std::string(syncKey));
    // A NaN date is equal to nothing, not even itself, so it could not be ordered or compared with
    // other saves.
    auto noTime = snapshotFor("runner", "x", Date{std::numeric_limits<double>::quiet_NaN()}, std::string(syncKey));
    for (const auto* refused : {&wrongDigest, &unsigned_, &badlySigned, &tooLarge, &badKey, &noTime})
        EXPECT_EQ(errorKind([&] { (void)store.applyCloudSnapshot(*refused, restore); }), Kind::invalid);
    EXPECT_TRUE(restored.empty());
    // The place where "../runner" would have landed, one level above SavedGames.
    EXPECT_FALSE(fs::exists(temp.path() / "Lumetto" / "runner.json"));

    EXPECT_TRUE(store.applyCloudSnapshot(download, restore));
    EXPECT_EQ(restored, std::vector<std::string>{"downloaded"});
    // The whole snapshot is compared, so the store has to keep the download's own revision, date
    // and signature and not make new ones.
    EXPECT_EQ(store.cloudSnapshot("runner"), download);
    EXPECT_TRUE(saved.empty()) << "an applied download schedules no upload";
    EXPECT_FALSE(store.applyCloudSnapshot(download, restore)) << "the same revision again changes nothing";
    EXPECT_EQ(restored.size(), 1u);

    // A restore that throws leaves the files as they were.
    auto refusedByGame = snapshotFor("runner", "implausible", now, std::string(syncKey));
    const std::string before = readFile(store.currentFile("runner"));
    // Here the game's exception reaches the caller unchanged, unlike in load, where it makes the
    // store try the next file.
    EXPECT_THROW((void)store.applyCloudSnapshot(refusedByGame, [](const auto&) { throw std::runtime_error("no"); }),
                 std::runtime_error);
    EXPECT_EQ(readFile(store.currentFile("runner")), before);

    // The signed file loads in the next run while the key verifies it, and not without the key.
    auto next = makeStore();
    EXPECT_EQ(loadPayload(next, "runner"), "downloaded");
    EXPECT_EQ(next.cloudSnapshot("runner"), download);
    GameSaveStore keyless(folder, [this] { return now; }, nullptr);
    // Without a verifying callback the signed current file counts as unreadable. The unsigned
    // "local" save became the previous copy when the download was applied, and it is loaded
    // instead.
    EXPECT_EQ(loadPayload(keyless, "runner"), "local");
    EXPECT_EQ(keyless.recoveredGames(), std::set<std::string>{"runner"});
}

TEST_F(GameSaveStoreTest, KeysThatAreNoFileNamesAreRefused) {
    auto store = makeStore();
    // Covers the empty key, path separators, a leading dot, a space and a dot inside the name.
    for (const char* key : {"", "../escape", "a/b", ".hidden", "nav igation", "x.json"}) {
        EXPECT_EQ(errorKind([&] { store.save(bytes("x"), key); }), Kind::invalid) << key;
        EXPECT_EQ(errorKind([&] { store.load(key, [](const auto&) {}); }), Kind::invalid) << key;
    }
    // Neither opening the store nor a refused call creates the folder; on disk nothing has
    // happened.
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(GameSaveStoreTest, AFailedWriteKeepsTheKnownGoodStateForTheRetry) {
    auto store = makeStore();
    store.save(bytes("first"), "shooter");
    // A folder in place of the current file makes the rename fail.
    fs::remove(store.currentFile("shooter"));
    // The child makes the folder non-empty, so it cannot be replaced or removed as an empty one
    // could.
    fs::create_directories(store.currentFile("shooter") / "blocker");
    EXPECT_ANY_THROW(store.save(bytes("second"), "shooter"));
    EXPECT_EQ(saved.size(), 1u);
    // The current file was already deleted, so this copy was written from the envelope the store
    // remembers. It is in place before the current file is replaced, and the failure of that
    // second step loses nothing.
    EXPECT_EQ(text(GameSaveStore::Envelope::decode(readFile(store.previousFile("shooter"))).payload), "first");
    fs::remove_all(store.currentFile("shooter"));
    // The same payload as in the failed save. Had the store noted it as saved, this call would
    // count as unchanged and write nothing.
    store.save(bytes("second"), "shooter");
    EXPECT_EQ(saved.size(), 2u);
    auto next = makeStore();
    EXPECT_EQ(loadPayload(next, "shooter"), "second");
}

TEST_F(GameSaveStoreTest, AnUnreadableFileIsKeptAsideOnceAndNamesNeverCollide) {
    writeFile(folder / "blocks.json", "not json");
    auto store = makeStore();
    // The failed load marks the file as unreadable, and the next save acts on that mark.
    EXPECT_ANY_THROW(loadPayload(store, "blocks"));
    // Takes the very name that the clock, which stands still, gives to the file kept aside.
    writeFile(folder / "blocks.unreadable-20260509T061320Z.json", "an earlier one");
    store.save(bytes("a"), "blocks");
    store.save(bytes("b"), "blocks");
    EXPECT_EQ(readFile(folder / "blocks.unreadable-20260509T061320Z.json"), "an earlier one");
    // The taken name gets the suffix "-2", so the earlier file is not overwritten.
    EXPECT_EQ(readFile(folder / "blocks.unreadable-20260509T061320Z-2.json"), "not json");
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        count += entry.path().filename().string().find("unreadable") != std::string::npos;
    // The earlier file and one new one: the second save finds a healthy current file and keeps
    // nothing more aside.
    EXPECT_EQ(count, 2);
}

TEST_F(GameSaveStoreTest, AnUnreadableFileIsKeptAsideOnceWhileItsReplacementKeepsFailing) {
    writeFile(folder / "blocks.json", "not json");
    auto store = makeStore();
    EXPECT_ANY_THROW(loadPayload(store, "blocks"));
    {
        // A full disk: each pass keeps the slot marked unreadable and tries again.
        FileSizeLimit limit(64);
        for (int pass = 0; pass < 3; ++pass) {
            // Each pass gets a new second. A repeated copy would therefore carry a new name and
            // show in the count.
            now = Date{now.sinceReference + 1};
            EXPECT_ANY_THROW(store.save(bytes(std::string(200, 'b')), "blocks"));
        }
    }
    store.save(bytes("b"), "blocks");
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        count += entry.path().filename().string().find("unreadable") != std::string::npos;
    EXPECT_EQ(count, 1);
    // The stamp is that of the first pass, one second after the starting time, so passes two and
    // three added nothing.
    EXPECT_EQ(readFile(folder / "blocks.unreadable-20260509T061321Z.json"), "not json");
}

TEST_F(GameSaveStoreTest, ADamagedSlotReachedThroughALinkIsKeptAsideAsItsBytes) {
    const auto elsewhere = temp.path() / "dotfiles" / "snake-save.json";
    // The real file lies outside the saves folder, which holds just a link to it.
    writeFile(elsewhere, "not json");
    fs::create_directories(folder);
    fs::create_symlink(elsewhere, folder / "snake.json");
    auto store = makeStore();
    EXPECT_ANY_THROW(loadPayload(store, "snake"));
    store.save(bytes("fresh"), "snake");

    const auto aside = folder / "snake.unreadable-20260509T061320Z.json";
    // Moving the link aside would keep a name whose target the save then overwrites. The copy has
    // to be a regular file with the damaged bytes.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(aside)));
    EXPECT_EQ(readFile(aside), "not json");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "snake.json"))) << "the link itself stays";
    // The save writes through the link, so the file elsewhere receives the new envelope.
    EXPECT_EQ(text(GameSaveStore::Envelope::decode(readFile(elsewhere)).payload), "fresh");
}

TEST_F(GameSaveStoreTest, ADamagedPreviousCopyIsKeptAsideBeforeItIsReplaced) {
    struct Case {
        const char* name;
        std::optional<std::string> current;
    };
    // In the first case both files are damaged and both must be kept; in the second just the
    // previous copy exists.
    for (const auto& c : {Case{"the current file damaged too", "also not json"}, Case{"no current file", {}}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        if (c.current) writeFile(folder / "pong.json", *c.current);
        writeFile(folder / "pong.previous.json", "{\"version\":1,\"payl");
        auto store = makeStore();
        EXPECT_ANY_THROW(loadPayload(store, "pong"));
        // There is no good envelope yet to serve as a previous copy, so this save may leave the
        // damaged one where it is.
        store.save(bytes("one"), "pong");
        store.save(bytes("two"), "pong");  // this one replaces the previous copy
        // A further save after the replacement, to show that the damaged file is not kept a second
        // time.
        store.save(bytes("three"), "pong");

        // The name is built from the previous copy's own name, so it cannot collide with the file
        // kept aside for the current one in the same second.
        EXPECT_EQ(readFile(folder / "pong.previous.unreadable-20260509T061320Z.json"), "{\"version\":1,\"payl");
        if (c.current) {
            EXPECT_EQ(readFile(folder / "pong.unreadable-20260509T061320Z.json"), *c.current);
        }
        int kept = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            kept += entry.path().filename().string().find("unreadable") != std::string::npos;
        EXPECT_EQ(kept, c.current ? 2 : 1) << "each damaged file is kept once";
        EXPECT_EQ(text(GameSaveStore::Envelope::decode(readFile(store.previousFile("pong"))).payload), "two");
    }
}

// Whatever lies at a slot's name that no load could read as a file is set aside under its own name, with what
// it holds, and the game is saved. A bounded file size makes a copy without bound fail instead of filling the disk.
TEST_F(GameSaveStoreTest, ASlotNameThatIsNoReadableFileIsSetAsideAndTheGameSaved) {
    struct Case {
        const char* name;
        const char* file;  // "snake.json" or "snake.previous.json"
        // Puts the obstacle at the slot's name; check later receives the path it was moved to.
        std::function<void(const fs::path&)> make;
        std::function<void(const fs::path& aside)> check;
    };
    // The link to the device tests nothing unless the device exists.
    ASSERT_TRUE(fs::is_character_file("/dev/zero"));
    const auto huge = temp.path() / "huge.bin";
    const std::vector<Case> cases{
        {"a folder", "snake.json",
         [](const fs::path& at) { writeFile(at / "inside.txt", "kept"); },
         [](const fs::path& aside) { EXPECT_EQ(readFile(aside / "inside.txt"), "kept"); }},
        {"a link loop", "snake.json",
         [](const fs::path& at) { fs::create_symlink(at.filename(), at); },
         [](const fs::path& aside) { EXPECT_TRUE(fs::is_symlink(fs::symlink_status(aside))); }},
        {"a link to /dev/zero", "snake.json", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); },
         [](const fs::path& aside) { EXPECT_EQ(fs::read_symlink(aside), "/dev/zero"); }},
        {"a link to a file larger than any slot", "snake.json",
         [&](const fs::path& at) {
             writeFile(huge, "");
             // Extends an empty file to two billion bytes without writing them, far above the size
             // at which a slot is refused.
             fs::resize_file(huge, 2'000'000'000);
             fs::create_symlink(huge, at);
         },
         [&](const fs::path& aside) {
             EXPECT_EQ(fs::read_symlink(aside), huge);
             EXPECT_EQ(fs::file_size(huge), 2'000'000'000u) << "the big file itself is untouched";
         }},
        {"a folder at the previous copy's name", "snake.previous.json",
         [](const fs::path& at) { writeFile(at / "inside.txt", "kept"); },
         [](const fs::path& aside) { EXPECT_EQ(readFile(aside / "inside.txt"), "kept"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        const bool atPrevious = std::string_view(c.file) == "snake.previous.json";
        // The first save of a slot makes no previous copy, so that name is free for the obstacle,
        // and the load below still has a good current file.
        if (atPrevious) makeStore().save(bytes("played"), "snake");
        c.make(folder / c.file);
        {
            // 64 << 20 is 67,108,864 bytes, plenty for these saves, while an attempt to copy the
            // endless device stops there with an error.
            FileSizeLimit limit(64 << 20);
            auto store = makeStore();
            if (atPrevious) {
                EXPECT_EQ(loadPayload(store, "snake"), "played");
            } else {
                EXPECT_ANY_THROW(loadPayload(store, "snake"));
            }
            EXPECT_NO_THROW(store.save(bytes("fresh"), "snake"));
            // Needed for the previous copy: the first save clears the name, and this one moves
            // "fresh" there.
            EXPECT_NO_THROW(store.save(bytes("fresher"), "snake"));
        }
        auto next = makeStore();
        EXPECT_EQ(loadPayload(next, "snake"), "fresher");
        EXPECT_TRUE(next.recoveredGames().empty());
        std::vector<fs::path> aside;
        std::uintmax_t written = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().find("unreadable") != std::string::npos) aside.push_back(entry.path());
            // is_regular_file follows links, so they are ruled out on their own; otherwise the
            // huge target would be counted. What lies inside a folder set aside is not counted
            // either.
            if (entry.is_regular_file() && !entry.is_symlink()) written += entry.file_size();
        }
        ASSERT_EQ(aside.size(), 1u) << "set aside once";
        EXPECT_EQ(aside[0].filename().string().rfind(atPrevious ? "snake.previous.unreadable-" : "snake.unreadable-", 0),
                  0u);
        // Checks that the obstacle was moved as it was: the folder with its content, the link with
        // its target.
        c.check(aside[0]);
        EXPECT_LT(written, 10'000u) << "nothing was copied from the unreadable name";
        EXPECT_EQ(text(GameSaveStore::Envelope::decode(readFile(next.previousFile("snake"))).payload), "fresh");
        EXPECT_TRUE(fs::is_character_file("/dev/zero")) << "nothing is written through a link to a device";
    }
}

// A crash between the previous copy's link and the current file's replacement leaves one file under both names.
TEST_F(GameSaveStoreTest, TheSaveAfterACrashBetweenTheLinkAndTheReplacementLeavesNoTemporary) {
    makeStore().save(bytes("one"), "farm");
    // A hard link gives both names the same inode, the state the crash leaves behind.
    ASSERT_EQ(::link((folder / "farm.json").c_str(), (folder / "farm.previous.json").c_str()), 0);
    auto store = makeStore();
    EXPECT_EQ(loadPayload(store, "farm"), "one");
    // POSIX rename does nothing when both names belong to the same file. A temporary link renamed
    // onto the previous copy would therefore stay behind, and the name list below would show it.
    store.save(bytes("two"), "farm");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"farm.json", "farm.previous.json"}));
    EXPECT_EQ(text(GameSaveStore::Envelope::decode(readFile(folder / "farm.previous.json")).payload), "one");
    EXPECT_EQ(loadPayload(store, "farm"), "two");
}

TEST_F(GameSaveStoreTest, OpeningTheStoreRemovesTemporariesOfWritesCutOffByAKill) {
    pid_t child = ::fork();
    // Ends the child at once, without the exit handlers it shares with the test program.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    // Built with the number of a child that has ended and been waited for, so no running writer
    // owns this temporary.
    const std::string cutOff = ".runner.json.tmp-" + std::to_string(child) + "-4242";
    writeFile(folder / cutOff, "{\"version\":1,\"pay");
    // Not a valid envelope, and still kept: opening the store clears temporaries and does not
    // judge the slots.
    writeFile(folder / "runner.json", "kept");
    // No load or save follows, so the removal has to happen while the store is being opened.
    auto store = makeStore();
    EXPECT_FALSE(fs::exists(folder / cutOff));
    EXPECT_EQ(readFile(folder / "runner.json"), "kept");
}

}  // namespace
}  // namespace lumetto
