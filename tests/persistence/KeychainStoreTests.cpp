// The keychain store against a real gnome-keyring on a private D-Bus session. GLib binds a process to one
// session bus, so every scenario runs in a child copy of this program with its own bus and keyring.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "persistence/GameSaveStore.h"
#include "persistence/KeychainStore.h"
#include "persistence/SaveTestSupport.h"
#include "platform/base/Paths.h"
#include "platform/keychain/Keychain.h"
#include "support/Keyring.h"

namespace lumetto {
namespace {

// Exercises the shared keychain store's reads, writes and removals against working, locked,
// unreachable and silent session buses, and finally through a default save store that needs the
// sync key. Each scenario comes as a pair: a plain test passes the full scenario name to this
// helper, and the fixture test of that name does the work in the child. The name is a string, so
// both must be renamed together. Exit status 0 is not enough, because a skipped scenario also ends
// with it; the summary line must report one passed test.
void expectScenarioPasses(const std::string& name) {
    const auto result = testing::runChildScenario(name);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

// The scenarios are registered in the parent run too, where they skip themselves, so that run
// never reaches their bodies or the store calls in them.
class KeychainScenario : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::isChildScenario()) GTEST_SKIP() << "runs in a child process";
    }
    KeychainStore& store = KeychainStore::shared();
};

// A scenario with a fresh private keyring.
class KeyringScenario : public KeychainScenario {
protected:
    // GTEST_SKIP returns only from the base SetUp, so without the IsSkipped check the parent
    // process would go on to start a keyring. A keyring that fails to start ends the test here,
    // before its body runs.
    void SetUp() override {
        KeychainScenario::SetUp();
        if (IsSkipped()) return;
        keyring.emplace();
        ASSERT_TRUE(keyring->isRunning()) << keyring->error();
    }
    // Counts through the keyring rather than the store, so a duplicate item that a read would hide
    // still shows up. Needs the keyring that SetUp creates.
    int items(const std::string& account) const { return keyring->countItems(store.service, account); }
    // Optional, so that constructing the fixture starts nothing; SetUp fills it after the skip
    // check.
    std::optional<testing::PrivateKeyring> keyring;
};

TEST(KeychainStore, WritesCreateThenReplaceOneItem) { expectScenarioPasses("KeyringScenario.WritesCreateThenReplaceOneItem"); }
TEST_F(KeyringScenario, WritesCreateThenReplaceOneItem) {
    EXPECT_EQ(store.read(store.deviceTokenAccount), std::nullopt);
    EXPECT_EQ(items(store.deviceTokenAccount), 0);
    ASSERT_TRUE(store.write("first-token", store.deviceTokenAccount));
    EXPECT_EQ(store.read(store.deviceTokenAccount), "first-token");
    // The two escaped bytes are one accented letter in UTF-8, so the replacement also proves that
    // text outside ASCII survives the round trip.
    ASSERT_TRUE(store.write("second-token \xC3\xA9", store.deviceTokenAccount));
    EXPECT_EQ(store.read(store.deviceTokenAccount), "second-token \xC3\xA9");
    EXPECT_EQ(items(store.deviceTokenAccount), 1);
    // Writing one account must leave the other empty.
    EXPECT_EQ(store.read(store.syncKeyAccount), std::nullopt);
}

TEST(KeychainStore, ReadsItemsProvisionedWithSecretTool) { expectScenarioPasses("KeyringScenario.ReadsItemsProvisionedWithSecretTool"); }
TEST_F(KeyringScenario, ReadsItemsProvisionedWithSecretTool) {
    // The service and account are spelled out instead of taken from the store. If its constants
    // changed, the reads below would miss these items, just as they would miss items already
    // provisioned on a machine.
    ASSERT_EQ(keyring->run({"secret-tool", "store", "--label=Lumetto device token", "service", "com.orvandel.lumetto",
                            "account", "device-token"},
                           "provisioned-token"),
              0);
    ASSERT_EQ(keyring->run({"secret-tool", "store", "--label=Lumetto cloud-sync key", "service",
                            "com.orvandel.lumetto", "account", "cloud-sync-key"},
                           "provisioned-key"),
              0);
    EXPECT_EQ(store.read(store.deviceTokenAccount), "provisioned-token");
    EXPECT_EQ(store.read(store.syncKeyAccount), "provisioned-key");
    // The update path keeps the provisioned item rather than adding a second one.
    ASSERT_TRUE(store.write("rotated-token", store.deviceTokenAccount));
    EXPECT_EQ(store.read(store.deviceTokenAccount), "rotated-token");
    EXPECT_EQ(items(store.deviceTokenAccount), 1);
}

TEST(KeychainStore, DataThatIsNotUtf8ReadsNothing) { expectScenarioPasses("KeyringScenario.DataThatIsNotUtf8ReadsNothing"); }
TEST_F(KeyringScenario, DataThatIsNotUtf8ReadsNothing) {
    // The bytes FF and FE never occur in valid UTF-8.
    ASSERT_EQ(keyring->run({"secret-tool", "store", "--label=broken", "service", "com.orvandel.lumetto", "account",
                            "device-token"},
                           "ab\xFF\xFE"),
              0);
    // The lower layer does return the raw data, so the empty result on the next line comes from
    // the store rejecting the text and not from a missing item.
    ASSERT_TRUE(keychain::read(store.service, store.deviceTokenAccount).has_value());
    EXPECT_EQ(store.read(store.deviceTokenAccount), std::nullopt);
}

TEST(KeychainStore, DeleteRemovesTheItemAndIgnoresAMissingOne) {
    expectScenarioPasses("KeyringScenario.DeleteRemovesTheItemAndIgnoresAMissingOne");
}
TEST_F(KeyringScenario, DeleteRemovesTheItemAndIgnoresAMissingOne) {
    ASSERT_TRUE(store.write("token", store.deviceTokenAccount));
    ASSERT_TRUE(store.write("key", store.syncKeyAccount));
    store.remove(store.deviceTokenAccount);
    EXPECT_EQ(store.read(store.deviceTokenAccount), std::nullopt);
    EXPECT_EQ(items(store.deviceTokenAccount), 0);
    // Nothing is left to remove now; the repeated call must be harmless and must not touch the
    // sync key.
    store.remove(store.deviceTokenAccount);
    EXPECT_EQ(items(store.deviceTokenAccount), 0);
    EXPECT_EQ(store.read(store.syncKeyAccount), "key");
}

TEST(KeychainStore, ALockedCollectionIsNeverUnlocked) { expectScenarioPasses("KeyringScenario.ALockedCollectionIsNeverUnlocked"); }
TEST_F(KeyringScenario, ALockedCollectionIsNeverUnlocked) {
    ASSERT_TRUE(store.write("token", store.deviceTokenAccount));
    // Locked only after the first write, so that the writes below cover both replacing an existing
    // item and creating a new one.
    ASSERT_TRUE(keyring->lockDefaultCollection());
    // Unlocking would need a prompt: reads find nothing and writes fail instead.
    EXPECT_EQ(store.read(store.deviceTokenAccount), std::nullopt);
    EXPECT_FALSE(store.write("other", store.deviceTokenAccount));
    EXPECT_FALSE(store.write("key", store.syncKeyAccount));
    // The refused replacement neither dropped the old item nor added a second.
    EXPECT_EQ(items(store.deviceTokenAccount), 1);
    EXPECT_EQ(items(store.syncKeyAccount), 0);
}

TEST(KeychainStore, AnUnreachableBusReadsNothingAndFailsWrites) {
    expectScenarioPasses("KeychainScenario.AnUnreachableBusReadsNothingAndFailsWrites");
}
TEST_F(KeychainScenario, AnUnreachableBusReadsNothingAndFailsWrites) {
    // Has to exist before the first store call, because the process keeps the session bus it first
    // binds to.
    testing::UnreachableBus bus;
    EXPECT_EQ(store.read(store.syncKeyAccount), std::nullopt);
    EXPECT_FALSE(store.write("secret", store.syncKeyAccount));
    // Removal reports no result, so the check is that it returns and later calls still behave.
    store.remove(store.syncKeyAccount);
    EXPECT_EQ(store.read(store.deviceTokenAccount), std::nullopt);
}

TEST(KeychainStore, NoBusAtAllLaunchesNone) { expectScenarioPasses("KeychainScenario.NoBusAtAllLaunchesNone"); }
TEST_F(KeychainScenario, NoBusAtAllLaunchesNone) {
    // Constructed before the variable is unset, so the address is truly absent when the store
    // looks for a bus. GLib would then try the socket in the runtime directory, which is why that
    // is pointed at a folder that does not exist.
    testing::UnreachableBus restoresTheAddress;
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", "/nonexistent-runtime-dir", 1);
    EXPECT_EQ(store.read(store.deviceTokenAccount), std::nullopt);
    EXPECT_FALSE(store.write("secret", store.deviceTokenAccount));
}

TEST(KeychainStore, ABusThatNeverAnswersRunsIntoTheTimeOut) {
    expectScenarioPasses("KeychainScenario.ABusThatNeverAnswersRunsIntoTheTimeOut");
}
TEST_F(KeychainScenario, ABusThatNeverAnswersRunsIntoTheTimeOut) {
    testing::SilentBus bus;
    // Set before the first read, which is the call that waits it out.
    keychain::setTimeout(std::chrono::milliseconds(200));
    EXPECT_EQ(store.read(store.syncKeyAccount), std::nullopt);
    // Within the back-off the next calls give up at once.
    EXPECT_FALSE(store.write("secret", store.syncKeyAccount));
    EXPECT_EQ(store.read(store.deviceTokenAccount), std::nullopt);
}

TEST(KeychainStore, TheDefaultStoreVerifiesSignedFilesWithTheSyncKey) {
    expectScenarioPasses("KeyringScenario.TheDefaultStoreVerifiesSignedFilesWithTheSyncKey");
}
TEST_F(KeyringScenario, TheDefaultStoreVerifiesSignedFilesWithTheSyncKey) {
    using namespace savetest;
    const auto folder = paths::applicationSupport() / "SavedGames";
    // Signed with "the sync key" and stored as the current file, while the previous copy carries
    // no signature. The payload text therefore tells which of the two was loaded.
    const auto signedSnapshot = snapshotFor("twenty48", "signed", Date{800000000}, std::string("the sync key"));
    writeFile(folder / "twenty48.json", envelopeOf(signedSnapshot).encode());
    writeFile(folder / "twenty48.previous.json",
              envelopeOf(snapshotFor("twenty48", "unsigned", Date{1}, std::nullopt)).encode());
    // Builds a new save store for every load, so the recovered set starts empty and reflects that
    // load alone. The local store hides the fixture's keychain store of the same name. The result
    // pairs the payload, empty if nothing loads, with whether the game was recovered from its
    // previous copy.
    auto loadWithDefaults = [] {
        GameSaveStore store;
        std::string payload;
        store.load("twenty48", [&](const GameSaveStore::Bytes& data) { payload = text(data); });
        return std::make_pair(payload, store.recoveredGames().count("twenty48") == 1);
    };

    // No key yet: the signed file cannot be checked, so the unsigned previous copy is used.
    EXPECT_EQ(loadWithDefaults(), std::make_pair(std::string("unsigned"), true));
    // A key that does not match the signature has the same outcome as no key: the previous copy
    // loads and the game counts as recovered.
    ASSERT_TRUE(store.write("another key", store.syncKeyAccount));
    EXPECT_EQ(loadWithDefaults(), std::make_pair(std::string("unsigned"), true));
    ASSERT_TRUE(store.write("the sync key", store.syncKeyAccount));
    // The files were not rewritten in between, so this also shows that the two failed checks left
    // the signed file in place. With the right key it loads directly and nothing is recovered.
    EXPECT_EQ(loadWithDefaults(), std::make_pair(std::string("signed"), false));
}

}  // namespace
}  // namespace lumetto
