// The program's own software-update framework: reads the feed, downloads the new program with progress, checks
// its SHA-256 and Ed25519 signature before anything is kept, parks it, and replaces the program when the
// program quits (relaunching it when the user asked for the install now). Network work runs on its own worker
// thread; the delegate is called on the main thread only.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/updater/UpdateFeed.h"

namespace lumetto {

class Defaults;
class MainQueue;

namespace net {
class Worker;
}

namespace updater {

inline constexpr const char* feedUrlDefaultsKey = "updateFeedURL";
inline constexpr const char* builtInFeedUrl = "https://updates.lumetto.orvandel.com/linux/feed.json";
// The address of the feed: the defaults key when it holds text, else the built-in address. Read at each check.
std::string feedUrl(const Defaults& defaults);
// The key that release signatures are checked against; built into the program (empty where the build has none).
std::string builtInPublicKey();

struct UpdateError {
    std::string message;
};

class SoftwareUpdaterDelegate {
public:
    virtual ~SoftwareUpdaterDelegate() = default;
    virtual void didFindValidUpdate(const UpdateItem& item) = 0;
    virtual void didNotFindUpdate() = 0;
    virtual void willDownloadUpdate(const UpdateItem& item) = 0;
    virtual void downloadProgress(const UpdateItem&, std::size_t /*received*/, std::size_t /*expected*/) {}
    virtual void didDownloadUpdate(const UpdateItem& item) = 0;
    // The verified program is staged, ready to replace the installed one.
    virtual void didExtractUpdate(const UpdateItem& item) = 0;
    virtual void failedToDownloadUpdate(const UpdateItem& item, const UpdateError& error) = 0;
    // The update installs when the program quits; `installNow` installs and relaunches at once. Answer true
    // when the delegate takes charge of offering it.
    virtual bool willInstallUpdateOnQuit(const UpdateItem& item, std::function<void()> installNow) = 0;
    // Before the relaunch: answer true to hold it until `resume` is called.
    virtual bool shouldPostponeRelaunch(const UpdateItem& item, std::function<void()> resume) = 0;
    virtual void willRelaunchApplication() = 0;
    // A check that ended without an answer (no feed, a bad feed, a program that cannot replace itself).
    virtual void didAbortWithError(const UpdateError& error) = 0;
};

class SoftwareUpdater {
public:
    struct Configuration {
        std::string feedUrl;
        // Standard base64 of the 32 raw Ed25519 public key bytes.
        std::string publicKey;
        std::string currentVersion;
        // The installed executable that an update replaces.
        std::filesystem::path program;
        // Where a verified download waits for the install; earlier runs' downloads are removed at creation.
        std::filesystem::path stagingFolder;
        std::size_t maxDownloadBytes = std::size_t{256} << 20;
        // Ends the main loop the way Quit does; the install then runs from applicationWillTerminate.
        std::function<void()> terminateApplication;
        // Starts the installed program again once this one has shut down.
        std::function<void(const std::filesystem::path&)> relaunch;
    };

    SoftwareUpdater(Configuration configuration, SoftwareUpdaterDelegate& delegate, MainQueue& mainQueue);
    ~SoftwareUpdater();
    SoftwareUpdater(const SoftwareUpdater&) = delete;
    SoftwareUpdater& operator=(const SoftwareUpdater&) = delete;

    // Download an update found by a check without asking.
    bool automaticallyDownloadsUpdates = false;

    // Checks the feed; a check or download already under way is not started twice.
    void checkForUpdatesInBackground();
    // Installs a staged update (checked again as it is read back) and relaunches when that was asked for.
    void applicationWillTerminate();

    const std::optional<UpdateItem>& stagedUpdate() const { return staged_; }
    bool isBusy() const { return busy_; }

private:
    struct Shared;
    void abort(const std::string& reason);
    void receiveFeed(std::optional<UpdateItem> item, std::string error);
    void download(const UpdateItem& item);
    void receiveDownload(const UpdateItem& item, std::optional<std::filesystem::path> staged, std::string error);
    void offerInstall(const UpdateItem& item);
    void installNow(const UpdateItem& item);
    void relaunchNow();
    std::filesystem::path stagedPath(const UpdateItem& item) const;

    Configuration configuration_;
    SoftwareUpdaterDelegate& delegate_;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<net::Worker> worker_;
    bool busy_ = false;
    bool relaunchRequested_ = false;
    std::optional<UpdateItem> staged_;
};

}  // namespace updater
}  // namespace lumetto
