// The service token and the cloud-sync key, read from the keychain once, off the main thread, and kept: a run's
// end, a sync pass or a board never waits on the keyring. Read again when the keyring tells of a change to its
// items or a service refuses the token.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumetto {

class MainQueue;

namespace keychain {
class ChangeWatch;
}
namespace net {
class MainHop;
class Worker;
}  // namespace net

class CredentialCache {
public:
    struct Values {
        std::optional<std::string> token;
        std::optional<std::string> syncKey;
        bool operator==(const Values&) const = default;
    };
    // Runs on the cache's own thread; `read` answers both values, `watch` (when given) starts telling of the
    // keyring's changes and is kept for the cache's life.
    using Read = std::function<Values()>;
    using Watch = std::function<std::shared_ptr<void>(std::function<void()> onChange)>;

    CredentialCache(Read read, Watch watch, MainQueue& queue);
    ~CredentialCache();
    CredentialCache(const CredentialCache&) = delete;
    CredentialCache& operator=(const CredentialCache&) = delete;

    // The program's: the keychain store's two items, and the keyring's change signals.
    static CredentialCache& shared();
    // The program's cache once its first read came back; null before.
    static const CredentialCache* sharedIfLoaded();

    // Starts the first read and the watch; nothing is read before. Later calls do nothing.
    void load();
    // Reads both again: the keyring changed, or a service refused the kept token.
    void reload();

    // Whether a read has come back.
    bool isLoaded() const { return loaded_; }
    // The kept values: nothing before the first read came back. Main thread; never blocks.
    const std::optional<std::string>& token() const { return values_.token; }
    const std::optional<std::string>& syncKey() const { return values_.syncKey; }

    // On the main thread after the first read came back, and after every later one that changed a value.
    std::function<void()> onChange;

private:
    void startRead();
    void finishRead(Values values);

    Read read_;
    Watch watch_;
    std::shared_ptr<net::MainHop> hop_;
    std::unique_ptr<net::Worker> worker_;
    std::shared_ptr<void> watching_;
    Values values_;
    bool started_ = false;
    bool loaded_ = false;
    bool reading_ = false;
    bool readAgain_ = false;
    std::shared_ptr<CredentialCache*> self_ = std::make_shared<CredentialCache*>(this);
};

}  // namespace lumetto
