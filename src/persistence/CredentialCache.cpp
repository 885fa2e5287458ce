/*
 * Keeps the last credentials read in memory and does the slow reading on a worker. load() starts
 * the watch and the first read, a change signal leads to reload(), and finishRead() stores the
 * answer and tells onChange. Worker tasks carry copies and a weak reference to self_, so they
 * reach the cache only through the hop.
 */
#include "persistence/CredentialCache.h"

#include <atomic>

#include "persistence/KeychainStore.h"
#include "platform/base/MainQueue.h"
#include "platform/keychain/Keychain.h"
#include "platform/net/MainHop.h"
#include "platform/net/Worker.h"

namespace lumetto {

CredentialCache::CredentialCache(Read read, Watch watch, MainQueue& queue)
    : read_(std::move(read)),
      watch_(std::move(watch)),
      hop_(net::MainHop::make(queue)),
      worker_(std::make_unique<net::Worker>()) {}

CredentialCache::~CredentialCache() {
    *self_ = nullptr;
    // The cell is already null here, so late callbacks do nothing. The worker is joined before the
    // watch is let go, so no task is still creating one.
    hop_->close();
    worker_.reset();
    watching_.reset();
}

namespace {
std::atomic<CredentialCache*> sharedCache{nullptr};
}  // namespace

const CredentialCache* CredentialCache::sharedIfLoaded() {
    const CredentialCache* cache = sharedCache.load();
    // Null until shared() has run and its first read has finished, so asking neither creates the
    // cache nor waits for it.
    return cache && cache->isLoaded() ? cache : nullptr;
}

CredentialCache& CredentialCache::shared() {
    // Never freed: the keyring's signals and the worker's last answer may still name it during exit.
    static auto* cache = new CredentialCache(
        [] {
            auto& store = KeychainStore::shared();
            return Values{store.read(store.deviceTokenAccount), store.read(store.syncKeyAccount)};
        },
        [](std::function<void()> onChange) -> std::shared_ptr<void> {
            return std::make_shared<keychain::ChangeWatch>(std::move(onChange));
        },
        MainQueue::shared());
    sharedCache = cache;
    return *cache;
}

void CredentialCache::load() {
    if (started_) return;
    started_ = true;
    if (watch_) {
        // The watch connects to the bus on the worker too; its signals arrive on the main loop.
        std::weak_ptr<CredentialCache*> weak = self_;
        auto onChange = [weak] {
            if (auto strong = weak.lock(); strong && *strong) (*strong)->reload();
        };
        worker_->post([hop = hop_, watch = watch_, onChange, weak] {
            std::shared_ptr<void> watching = watch(onChange);
            hop->toMain([weak, watching] {
                // If the cache is gone, the watch is not stored and ends with the last closure
                // that holds it.
                if (auto strong = weak.lock(); strong && *strong) (*strong)->watching_ = watching;
            });
        });
    }
    // Posted after the watch, so with the worker taking tasks in order, changes made during this
    // first read are already being watched.
    startRead();
}

void CredentialCache::reload() {
    // Nothing is lost by ignoring changes before load(), which reads the current values anyway.
    if (!started_) return;
    if (reading_) {
        // A change during a read may not be in its answer.
        readAgain_ = true;
        return;
    }
    startRead();
}

void CredentialCache::startRead() {
    reading_ = true;
    // The read posted below covers every change reported so far. Three changes during it set the
    // flag again and cause one further read, not three.
    readAgain_ = false;
    std::weak_ptr<CredentialCache*> weak = self_;
    worker_->post([hop = hop_, read = read_, weak] {
        // Without a read function the result is a default Values, and loading still completes.
        Values values = read ? read() : Values{};
        hop->toMain([weak, values = std::move(values)]() mutable {
            if (auto strong = weak.lock(); strong && *strong) (*strong)->finishRead(std::move(values));
        });
    });
}

void CredentialCache::finishRead(Values values) {
    reading_ = false;
    // The first answer counts as a change even when it equals the initial values, so the listener
    // learns that loading is done. The comparison must come before the move below.
    const bool changed = !loaded_ || values != values_;
    values_ = std::move(values);
    loaded_ = true;
    if (readAgain_) startRead();
    if (changed && onChange) onChange();
}

}  // namespace lumetto
