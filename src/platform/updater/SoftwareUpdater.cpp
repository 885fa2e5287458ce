/*
 * Carries an update from the feed to the installed program. A check fetches the feed on the
 * worker, receiveFeed compares versions, download fetches and verifies the program on the worker,
 * and receiveDownload records it as staged and offers it. The replacement itself happens in
 * applicationWillTerminate, whether the quit was an ordinary one or came from relaunchNow. Worker
 * results return through Shared::toMain, so the busy flag, the staged item and the relaunch flag
 * stay on the main thread and need no lock.
 */
#include "platform/updater/SoftwareUpdater.h"

#include "BuildInfo.h"
#include "platform/base/Defaults.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/net/Http.h"
#include "platform/net/Worker.h"
#include "platform/updater/ProgramInstall.h"
#include "platform/updater/UpdateSignature.h"

namespace lumetto::updater {

namespace {

constexpr std::size_t maxFeedBytes = 64 * 1024;
// Progress reaches the main thread at most once per this many bytes, so a fast download does not flood it.
constexpr std::size_t progressStep = 256 * 1024;

// Why the bytes are not the release the feed names, or nothing when both checks pass.
std::optional<std::string> verificationFailure(const UpdateItem& item, const std::string& publicKey,
                                               std::string_view bytes) {
    // The hash comes from the same feed as the address, so it only shows that these are the bytes
    // the feed meant; the signature ties them to the built-in key. The text comparison relies on
    // parseUpdateFeed having lowered the feed's digits.
    if (sha256Hex(bytes) != item.sha256) return "its SHA-256 differs from the feed's";
    if (!verifyEd25519(publicKey, item.signature, bytes)) return "its signature does not verify";
    return std::nullopt;
}

}  // namespace

std::string feedUrl(const Defaults& defaults) {
    if (auto stored = defaults.stringValue(feedUrlDefaultsKey); stored && !stored->empty()) return *stored;
    return builtInFeedUrl;
}

std::string builtInPublicKey() { return build::updatePublicKey; }

// What the worker's tasks share with the main thread; a continuation does not run once the updater is gone.
struct SoftwareUpdater::Shared {
    explicit Shared(MainQueue& queue) : main(queue) {}
    // Both tests are needed: a worker task holds its own reference to Shared, so the object can
    // outlive the updater, and then only the flag tells that the captured updater pointer is dead.
    void toMain(std::function<void()> task) {
        main.post([weak = weakSelf, task = std::move(task)] {
            if (auto self = weak.lock(); self && self->alive) task();
        });
    }
    MainQueue& main;
    bool alive = true;
    std::weak_ptr<Shared> weakSelf;
};

SoftwareUpdater::SoftwareUpdater(Configuration configuration, SoftwareUpdaterDelegate& delegate, MainQueue& mainQueue)
    : configuration_(std::move(configuration)),
      delegate_(delegate),
      shared_(std::make_shared<Shared>(mainQueue)),
      worker_(std::make_unique<net::Worker>()) {
    // Must follow make_shared and precede the first worker task; with weakSelf unset, toMain would
    // drop each continuation.
    shared_->weakSelf = shared_;
    // A download left by an earlier run that ended without quitting cannot be matched to its feed entry again.
    // Only the updater's own files go, so a folder named by mistake loses nothing else.
    std::error_code ec;
    if (configuration_.stagingFolder.empty()) return;
    for (const auto& entry : std::filesystem::directory_iterator(configuration_.stagingFolder, ec)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with("lumetto-") || name.starts_with(".lumetto-")) std::filesystem::remove(entry.path(), ec);
    }
}

SoftwareUpdater::~SoftwareUpdater() {
    // The flag falls first, so continuations already queued, or posted while the worker winds
    // down, do nothing. The worker goes next, while the members its tasks point to still exist.
    shared_->alive = false;
    worker_.reset();
}

std::filesystem::path SoftwareUpdater::stagedPath(const UpdateItem& item) const {
    // The version has passed parseVersion and so holds only digits and dots, which keeps the file
    // inside the staging folder: 0.3.0 becomes lumetto-0.3.0.
    return configuration_.stagingFolder / ("lumetto-" + item.version);
}

void SoftwareUpdater::abort(const std::string& reason) {
    logLine("The update check failed: " + reason);
    // Cleared before the delegate hears of it, so that the delegate may start a new check from the
    // callback.
    busy_ = false;
    delegate_.didAbortWithError(UpdateError{reason});
}

void SoftwareUpdater::checkForUpdatesInBackground() {
    if (busy_) return;
    busy_ = true;
    if (auto reason = whyProgramCannotBeReplaced(configuration_.program)) return abort(*reason);
    if (configuration_.publicKey.empty()) return abort("this build carries no key to check updates with");
    // receiveFeed dereferences the parsed current version without a test, so an unreadable one has
    // to end the check here.
    if (!parseVersion(configuration_.currentVersion))
        return abort("this build's version \"" + configuration_.currentVersion + "\" is not a release number");
    net::HttpRequest request;
    request.url = configuration_.feedUrl;
    request.maxResponseBytes = maxFeedBytes;
    // The task works on its own captures; the updater pointer is used only inside the
    // continuation, where toMain guards it.
    worker_->post([shared = shared_, stop = &worker_->stopping(), request = std::move(request), this] {
        auto result = net::performHttp(request, stop);
        std::optional<UpdateItem> item;
        std::string error;
        if (!result.ok()) {
            error = "the feed could not be read: " + result.error.message;
        } else if (result.response->status < 200 || result.response->status > 299) {
            error = "the feed answered HTTP status " + std::to_string(result.response->status);
        } else {
            FeedError feedError;
            item = parseUpdateFeed(result.response->body, feedError);
            if (!item) error = feedError.message;
        }
        shared->toMain([this, item = std::move(item), error = std::move(error)]() mutable {
            receiveFeed(std::move(item), std::move(error));
        });
    });
}

void SoftwareUpdater::receiveFeed(std::optional<UpdateItem> item, std::string error) {
    if (!item) return abort(error);
    const auto current = parseVersion(configuration_.currentVersion);
    const bool newerThanInstalled = isNewerVersion(*parseVersion(item->version), *current);
    const bool newerThanStaged = !staged_ || isNewerVersion(*parseVersion(item->version), *parseVersion(staged_->version));
    // With 0.2.0 installed and 0.3.0 parked, a feed naming 0.3.0 offers the parked file again. A
    // feed naming 0.4.0 goes on to a download, and 0.3.0 stays parked until that succeeds.
    if (staged_ && (!newerThanInstalled || !newerThanStaged)) {
        // The parked download is still the newest: offer it again rather than fetch it twice.
        UpdateItem parked = *staged_;
        busy_ = false;
        delegate_.didFindValidUpdate(parked);
        offerInstall(parked);
        return;
    }
    if (!newerThanInstalled) {
        busy_ = false;
        delegate_.didNotFindUpdate();
        return;
    }
    delegate_.didFindValidUpdate(*item);
    // Read after didFindValidUpdate, so a delegate that sets it in that callback affects this very
    // update. When a download follows, busy_ stays set until receiveDownload.
    if (!automaticallyDownloadsUpdates) {
        busy_ = false;
        return;
    }
    download(*item);
}

void SoftwareUpdater::download(const UpdateItem& item) {
    delegate_.willDownloadUpdate(item);
    net::HttpRequest request;
    request.url = item.downloadUrl;
    request.maxResponseBytes = configuration_.maxDownloadBytes;
    request.timeoutSeconds = 600;
    const auto target = stagedPath(item);
    worker_->post([shared = shared_, stop = &worker_->stopping(), request = std::move(request), item, target,
                   publicKey = configuration_.publicKey, this]() mutable {
        std::size_t reported = 0;
        request.onProgress = [&](std::size_t received, std::size_t expected) {
            // The step is 262,144 bytes. Of 1,000,000 expected, a call at 100,000 is skipped, one
            // at 300,000 is reported, and the next report waits for 562,144 or more. The last
            // call, where both numbers agree, passes regardless of the step.
            if (received < reported + progressStep && received != expected) return;
            reported = received;
            shared->toMain([this, item, received, expected] { delegate_.downloadProgress(item, received, expected); });
        };
        auto result = net::performHttp(request, stop);
        std::optional<std::filesystem::path> staged;
        std::string error;
        if (!result.ok()) {
            error = "the download failed: " + result.error.message;
        } else if (result.response->status < 200 || result.response->status > 299) {
            error = "the download answered HTTP status " + std::to_string(result.response->status);
        } else if (auto failure = verificationFailure(item, publicKey, result.response->body)) {
            // Refused before it touches the disk: nothing unverified is ever kept.
            error = "the downloaded program was refused: " + *failure;
        } else {
            try {
                // The parked copy is for its owner alone; replaceProgram gives the installed one
                // mode 0755.
                files::writeAtomically(target, result.response->body, 0700);
                staged = target;
            } catch (const files::FileError& writeError) {
                error = std::string("the download could not be kept: ") + writeError.what();
            }
        }
        shared->toMain([this, item, staged, error] { receiveDownload(item, staged, error); });
    });
}

void SoftwareUpdater::receiveDownload(const UpdateItem& item, std::optional<std::filesystem::path> staged,
                                      std::string error) {
    busy_ = false;
    std::error_code ec;
    if (!staged) {
        logLine("The update to version " + item.version + " failed: " + error);
        // Only this version's file goes. An older update already parked stays in staged_ and is
        // still installed at quit.
        std::filesystem::remove(stagedPath(item), ec);
        delegate_.failedToDownloadUpdate(item, UpdateError{error});
        return;
    }
    // For the same version the path is the one the worker has just written, so removing it would
    // delete the new download.
    if (staged_ && staged_->version != item.version) std::filesystem::remove(stagedPath(*staged_), ec);
    staged_ = item;
    delegate_.didDownloadUpdate(item);
    delegate_.didExtractUpdate(item);
    offerInstall(item);
}

void SoftwareUpdater::offerInstall(const UpdateItem& item) {
    // The delegate may keep the block for longer than the updater lives, so it holds a weak
    // reference and does nothing once that is gone.
    std::weak_ptr<Shared> weak = shared_;
    delegate_.willInstallUpdateOnQuit(item, [weak, this, item] {
        if (auto shared = weak.lock(); shared && shared->alive) installNow(item);
    });
}

void SoftwareUpdater::installNow(const UpdateItem& item) {
    // A block from an older offer must not install whatever is staged now.
    if (!staged_ || *staged_ != item || relaunchRequested_) return;
    std::weak_ptr<Shared> weak = shared_;
    auto resume = [weak, this] {
        if (auto shared = weak.lock(); shared && shared->alive) relaunchNow();
    };
    // The delegate can hold on to resume and call it much later or twice; relaunchNow therefore
    // tests the state again itself.
    if (delegate_.shouldPostponeRelaunch(item, resume)) return;
    relaunchNow();
}

void SoftwareUpdater::relaunchNow() {
    if (relaunchRequested_ || !staged_) return;
    // Set before the callbacks, so a second request made from within them returns early.
    // applicationWillTerminate reads it to decide whether to start the program again.
    relaunchRequested_ = true;
    delegate_.willRelaunchApplication();
    // The games are paused and saved by the ordinary shut-down before the program is replaced.
    if (configuration_.terminateApplication) configuration_.terminateApplication();
}

void SoftwareUpdater::applicationWillTerminate() {
    if (!staged_) return;
    const UpdateItem item = *staged_;
    const auto path = stagedPath(item);
    // Forgotten before the work begins, so a second call finds nothing to install.
    staged_.reset();
    std::error_code ec;
    auto read = files::readBounded(path, configuration_.maxDownloadBytes);
    // The file goes whatever happens next, since the install works from the bytes in memory. After
    // a failed install the update has to be downloaded again.
    std::filesystem::remove(path, ec);
    bool installed = false;
    // The reasons against replacing are asked afresh, because the folder's rights may have changed
    // since the check that found the update.
    if (read.status != files::ReadStatus::ok) {
        logLine("Could not install version " + item.version + ": the download is gone: " + read.error);
    } else if (auto reason = whyProgramCannotBeReplaced(configuration_.program)) {
        logLine("Could not install version " + item.version + ": " + *reason);
    } else {
        // Only a view: read.bytes has to stay untouched until replaceProgram has written it out.
        std::string_view bytes(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size());
        // Checked again as read back: the file waited in a folder others can write to.
        if (auto failure = verificationFailure(item, configuration_.publicKey, bytes)) {
            logLine("Could not install version " + item.version + ": " + *failure);
        } else {
            try {
                replaceProgram(configuration_.program, bytes);
                installed = true;
            } catch (const files::FileError& error) {
                logLine("Could not install version " + item.version + ": " + error.what());
            }
        }
    }
    // A failed install still relaunches when asked: the old program is whole and the user expects it back.
    if (relaunchRequested_ && configuration_.relaunch) configuration_.relaunch(configuration_.program);
    (void)installed;
}

}  // namespace lumetto::updater
