// The credential cache: the keychain is read on the cache's own thread, once, and the kept values answer the main
// thread without waiting; a change the keyring tells of, or a refused token, has it read again. The last case runs
// against a real gnome-keyring on a private D-Bus session (in a child copy of this program, one bus per process).
#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "persistence/CredentialCache.h"
#include "persistence/KeychainStore.h"
#include "platform/base/Clock.h"
#include "platform/base/MainQueue.h"
#include "platform/keychain/Keychain.h"
#include "support/Keyring.h"

namespace lumetto {
namespace {

using namespace std::chrono_literals;

// A keychain that answers what the test holds, records the thread of every read, and can be made to wait.
struct RecordingKeychain {
    std::mutex mutex;
    std::condition_variable released;
    bool open = true;
    CredentialCache::Values values;
    std::vector<std::thread::id> readers;

    CredentialCache::Read reader() {
        return [this] {
            std::unique_lock lock(mutex);
            released.wait(lock, [this] { return open; });
            readers.push_back(std::this_thread::get_id());
            return values;
        };
    }
    void hold() {
        std::lock_guard lock(mutex);
        open = false;
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        released.notify_all();
    }
    std::size_t reads() {
        std::lock_guard lock(mutex);
        return readers.size();
    }
};

class CredentialCacheTest : public ::testing::Test {
protected:
    // Drains the queue until the condition holds or a few seconds pass.
    bool drainUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (!done() && std::chrono::steady_clock::now() < until) {
            queue.drain();
            std::this_thread::sleep_for(1ms);
        }
        return done();
    }

    ManualClock clock;
    ManualQueue queue{clock};
    RecordingKeychain keychain;
};

TEST_F(CredentialCacheTest, ReadsOnceOffTheMainThreadAndKeepsTheValues) {
    keychain.values = {"token-1", "key-1"};
    CredentialCache cache(keychain.reader(), {}, queue);
    int changes = 0;
    cache.onChange = [&] { ++changes; };
    EXPECT_FALSE(cache.isLoaded());
    EXPECT_EQ(keychain.reads(), 0u) << "nothing is read before the start asks";

    // A keyring that takes its time holds up nothing: the main thread answers nothing meanwhile.
    keychain.hold();
    cache.load();
    EXPECT_EQ(cache.token(), std::nullopt);
    EXPECT_FALSE(cache.isLoaded());
    keychain.release();
    ASSERT_TRUE(drainUntil([&] { return cache.isLoaded(); }));
    EXPECT_EQ(cache.token(), "token-1");
    EXPECT_EQ(cache.syncKey(), "key-1");
    EXPECT_EQ(changes, 1);

    // Every later question is answered from memory.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(cache.token(), "token-1");
    cache.load();
    queue.drain();
    EXPECT_EQ(keychain.reads(), 1u);
    ASSERT_EQ(keychain.readers.size(), 1u);
    EXPECT_NE(keychain.readers[0], std::this_thread::get_id());
}

TEST_F(CredentialCacheTest, AReloadReadsAgainAndTellsOnlyOfAChange) {
    keychain.values = {"token-1", std::nullopt};
    CredentialCache cache(keychain.reader(), {}, queue);
    int changes = 0;
    cache.onChange = [&] { ++changes; };
    cache.reload();
    queue.drain();
    EXPECT_EQ(keychain.reads(), 0u) << "a reload before the start reads nothing";
    cache.load();
    ASSERT_TRUE(drainUntil([&] { return cache.isLoaded(); }));

    cache.reload();
    ASSERT_TRUE(drainUntil([&] { return keychain.reads() == 2; }));
    queue.drain();
    EXPECT_EQ(changes, 1) << "the same values again are no change";

    keychain.values = {"token-2", "key-2"};
    cache.reload();
    ASSERT_TRUE(drainUntil([&] { return cache.token() == "token-2"; }));
    EXPECT_EQ(cache.syncKey(), "key-2");
    EXPECT_EQ(changes, 2);

    // Changes told while a read is on its way are read once more after it, not lost and not read per signal.
    keychain.hold();
    cache.reload();
    keychain.values = {"token-3", "key-3"};
    cache.reload();
    cache.reload();
    keychain.release();
    ASSERT_TRUE(drainUntil([&] { return cache.token() == "token-3"; }));
    std::this_thread::sleep_for(20ms);
    queue.drain();
    EXPECT_EQ(keychain.reads(), 5u);
    for (auto id : keychain.readers) EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(CredentialCacheTest, TheKeyringsChangeSignalHasItReadAgain) {
    keychain.values = {"token-1", "key-1"};
    std::function<void()> tell;
    std::thread::id watchThread;
    CredentialCache cache(
        keychain.reader(),
        [&](std::function<void()> onChange) -> std::shared_ptr<void> {
            watchThread = std::this_thread::get_id();
            tell = std::move(onChange);
            return std::make_shared<int>(0);
        },
        queue);
    cache.load();
    ASSERT_TRUE(drainUntil([&] { return cache.isLoaded() && tell; }));
    EXPECT_NE(watchThread, std::this_thread::get_id()) << "the watch connects to the bus off the main thread";
    keychain.values = {"token-2", "key-1"};
    tell();
    ASSERT_TRUE(drainUntil([&] { return cache.token() == "token-2"; }));
}

void expectScenarioPasses(const std::string& name) {
    const auto result = testing::runChildScenario(name);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

class CredentialKeyringScenario : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::isChildScenario()) GTEST_SKIP() << "runs in a child process";
        keyring.emplace();
        ASSERT_TRUE(keyring->isRunning()) << keyring->error();
    }
    std::optional<testing::PrivateKeyring> keyring;
};

TEST(CredentialCache, ReadsTheRealKeyringOffTheMainThreadAndFollowsItsChanges) {
    expectScenarioPasses("CredentialKeyringScenario.ReadsTheRealKeyringOffTheMainThreadAndFollowsItsChanges");
}
TEST_F(CredentialKeyringScenario, ReadsTheRealKeyringOffTheMainThreadAndFollowsItsChanges) {
    KeychainStore& store = KeychainStore::shared();
    ASSERT_TRUE(store.write("first-token", store.deviceTokenAccount));
    // The program's own reader and watch, with every read's thread noted.
    std::mutex mutex;
    std::vector<std::thread::id> readers;
    const auto main = std::this_thread::get_id();
    ManualClock clock;
    ManualQueue queue(clock);
    CredentialCache cache(
        [&] {
            {
                std::lock_guard lock(mutex);
                readers.push_back(std::this_thread::get_id());
            }
            return CredentialCache::Values{store.read(store.deviceTokenAccount), store.read(store.syncKeyAccount)};
        },
        [](std::function<void()> onChange) -> std::shared_ptr<void> {
            return std::make_shared<keychain::ChangeWatch>(std::move(onChange));
        },
        queue);
    // The keyring's signals come through the default main context; the cache's answers through the queue.
    auto runUntil = [&](const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (!done() && std::chrono::steady_clock::now() < until) {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            queue.drain();
            std::this_thread::sleep_for(2ms);
        }
        return done();
    };
    cache.load();
    ASSERT_TRUE(runUntil([&] { return cache.isLoaded(); }));
    EXPECT_EQ(cache.token(), "first-token");
    EXPECT_EQ(cache.syncKey(), std::nullopt);

    // Another program rotates the token: the keyring tells, and the cache follows without being asked.
    std::this_thread::sleep_for(200ms);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    ASSERT_EQ(keyring->run({"secret-tool", "store", "--label=Lumetto device token", "service", store.service,
                            "account", store.deviceTokenAccount},
                           "rotated-token"),
              0);
    EXPECT_TRUE(runUntil([&] { return cache.token() == "rotated-token"; }));
    std::lock_guard lock(mutex);
    ASSERT_FALSE(readers.empty());
    for (auto id : readers) EXPECT_NE(id, main) << "a keychain read ran on the main thread";
}

}  // namespace
}  // namespace lumetto
