// The software updater over a loopback feed: what it reports, what it keeps, and what it replaces when.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/base/Defaults.h"
#include "platform/updater/ProgramInstall.h"
#include "platform/updater/SoftwareUpdater.h"
#include "platform/updater/UpdateSignature.h"
#include "support/UpdaterFixture.h"

namespace lumetto::updater {
namespace {

using test::TestRelease;

// Keeps every callback as one line, and the blocks it was handed.
class RecordingDelegate final : public SoftwareUpdaterDelegate {
public:
    // A short word joined to the version lets one comparison of the list check which callbacks
    // came, in what order and for which release.
    void didFindValidUpdate(const UpdateItem& item) override { events.push_back("found " + item.version); }
    void didNotFindUpdate() override { events.push_back("none"); }
    void willDownloadUpdate(const UpdateItem& item) override { events.push_back("download " + item.version); }
    void downloadProgress(const UpdateItem&, std::size_t received, std::size_t expected) override {
        // Progress stays out of the event list, because the number of calls may vary with how the
        // download arrives; the last pair is enough to check the end.
        lastProgress = {received, expected};
    }
    void didDownloadUpdate(const UpdateItem& item) override { events.push_back("downloaded " + item.version); }
    void didExtractUpdate(const UpdateItem& item) override { events.push_back("extracted " + item.version); }
    void failedToDownloadUpdate(const UpdateItem& item, const UpdateError& error) override {
        events.push_back("failed " + item.version);
        lastError = error.message;
    }
    bool willInstallUpdateOnQuit(const UpdateItem& item, std::function<void()> installNow) override {
        events.push_back("install on quit " + item.version);
        // The parameter hides the member of the same name, so without this-> the block would be
        // moved onto itself.
        this->installNow = std::move(installNow);
        return true;
    }
    bool shouldPostponeRelaunch(const UpdateItem& item, std::function<void()> resume) override {
        events.push_back("postpone? " + item.version);
        // Kept only when the relaunch is held back, so a filled resume shows that the postponement
        // was taken up.
        if (postpone) this->resume = std::move(resume);
        return postpone;
    }
    void willRelaunchApplication() override { events.push_back("relaunch"); }
    void didAbortWithError(const UpdateError& error) override {
        events.push_back("abort");
        lastError = error.message;
    }

    std::vector<std::string> events;
    std::pair<std::size_t, std::size_t> lastProgress{};
    std::string lastError;
    std::function<void()> installNow, resume;
    // A test sets this before calling installNow to have the relaunch held back.
    bool postpone = false;
};

// Joins the shared server, key, folders and queue with a recording delegate. The delegate is a
// member of the fixture, so it outlives the updaters that the tests hold as local variables.
class SoftwareUpdaterTest : public ::testing::Test, public test::UpdaterFixture {
protected:
    std::unique_ptr<SoftwareUpdater> makeUpdater() {
        auto made = std::make_unique<SoftwareUpdater>(configuration(), delegate, queue);
        // With automatic downloads on, a single check runs all the way to a parked update.
        made->automaticallyDownloadsUpdates = true;
        return made;
    }
    // Checks and waits until the updater is no longer busy.
    void check(SoftwareUpdater& updater) {
        updater.checkForUpdatesInBackground();
        // The updater's work advances as the queue is drained, so the wait does both. A failed
        // ASSERT leaves just this helper, and the calling test carries on.
        ASSERT_TRUE(drainUntil([&] { return !updater.isBusy(); }));
    }
    RecordingDelegate delegate;
};

TEST_F(SoftwareUpdaterTest, ANewerReleaseIsDownloadedVerifiedAndParkedWithTheProgramUntouched) {
    TestRelease release;
    // The 600 KiB of comment characters give the progress callback a sizeable length to count up
    // to, and the script still runs.
    release.payload = "#!/bin/sh\necho 0.2.0\n" + std::string(600 * 1024, '#') + "\n";
    test::routeRelease(server, key, release);
    auto updater = makeUpdater();
    check(*updater);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"found 0.2.0", "download 0.2.0", "downloaded 0.2.0",
                                                         "extracted 0.2.0", "install on quit 0.2.0"}));
    EXPECT_EQ(delegate.lastProgress.first, release.payload.size()) << "progress reaches the whole length";
    EXPECT_EQ(delegate.lastProgress.second, release.payload.size());
    EXPECT_EQ(installed(), test::oldProgram) << "nothing is replaced before the program quits";
    // The staged file carries the version in its name, which later tests use to tell one parked
    // release from another.
    EXPECT_EQ(stagedFiles(), std::vector<std::string>{"lumetto-0.2.0"});
    ASSERT_TRUE(updater->stagedUpdate());
    EXPECT_EQ(terminations, 0);
}

TEST_F(SoftwareUpdaterTest, TheSameOrAnOlderReleaseIsNoUpdate) {
    // Against the installed 0.1.0, the first is equal and the second older; the short form 0.1
    // must not pass for newer either.
    for (const char* version : {"0.1.0", "0.0.9", "0.1"}) {
        TestRelease release;
        release.version = version;
        test::routeRelease(server, key, release);
        delegate.events.clear();
        auto updater = makeUpdater();
        check(*updater);
        EXPECT_EQ(delegate.events, std::vector<std::string>{"none"}) << version;
        // The feed's version alone settles the matter, so the payload must not even be requested.
        EXPECT_TRUE(server.requestsTo("GET", test::updatePayloadPath).empty()) << version;
    }
}

TEST_F(SoftwareUpdaterTest, ADownloadThatDoesNotVerifyIsRefusedAndNothingIsKeptOrInstalled) {
    test::SigningKey otherKey;
    struct Case {
        const char* what;
        TestRelease release;
    };
    TestRelease wrongKey;
    // Just the signature is replaced, so a matching digest must not be enough to accept the
    // download.
    wrongKey.signature = otherKey.sign(wrongKey.payload);
    TestRelease wrongDigest;
    // Just the digest is replaced, so a valid signature must not be enough either.
    wrongDigest.sha256 = updater::sha256Hex("something else");
    TestRelease swappedPayload;  // signed and digested for other bytes than those served
    // Digest and signature agree with each other here, so the mismatch shows only when they are
    // checked against the bytes that were really served.
    swappedPayload.sha256 = updater::sha256Hex("#!/bin/sh\necho 9\n");
    swappedPayload.signature = key.sign("#!/bin/sh\necho 9\n");
    const Case cases[] = {{"signed by another key", wrongKey},
                          {"digest of other bytes", wrongDigest},
                          {"feed for another payload", swappedPayload}};
    for (const auto& c : cases) {
        test::routeRelease(server, key, c.release);
        delegate.events.clear();
        auto updater = makeUpdater();
        check(*updater);
        // The list ends at the failure: no extraction follows, and no install is offered.
        EXPECT_EQ(delegate.events, (std::vector<std::string>{"found 0.2.0", "download 0.2.0", "failed 0.2.0"}))
            << c.what;
        EXPECT_NE(delegate.lastError.find("refused"), std::string::npos) << c.what << ": " << delegate.lastError;
        EXPECT_TRUE(stagedFiles().empty()) << c.what;
        // Quitting is when a parked update would be installed, so this shows that the refused one
        // was not parked.
        updater->applicationWillTerminate();
        EXPECT_EQ(installed(), test::oldProgram) << c.what;
        EXPECT_TRUE(relaunches.empty());
    }
}

TEST_F(SoftwareUpdaterTest, AChecksWithoutAnAnswerAbortsWithItsReason) {
    struct Case {
        const char* what;
        test::LoopbackReply reply;
        const char* mentions;
    };
    const Case cases[] = {
        {"missing feed", test::LoopbackReply::json(404, "{}"), "404"},
        {"not JSON", test::LoopbackReply::json(200, "<html>"), "JSON"},
        {"dropped", test::LoopbackReply::dropConnection(), "could not be read"},
    };
    for (const auto& c : cases) {
        // The handler holds its own copy of the reply, and each round replaces the route of the
        // one before.
        server.route("GET", test::updateFeedPath, [reply = c.reply](const test::LoopbackRequest&) { return reply; });
        delegate.events.clear();
        auto updater = makeUpdater();
        check(*updater);
        // An abort is kept apart from "none", which would wrongly say that the program is up to
        // date.
        EXPECT_EQ(delegate.events, std::vector<std::string>{"abort"}) << c.what;
        EXPECT_NE(delegate.lastError.find(c.mentions), std::string::npos) << c.what << ": " << delegate.lastError;
    }
}

TEST_F(SoftwareUpdaterTest, AProgramThatCannotReplaceItselfFailsTheCheckBeforeAskingTheFeed) {
    // A release is on offer throughout, so a check that went as far as the feed would have
    // something to find.
    test::routeRelease(server, key, TestRelease{});
    struct Case {
        const char* what;
        // A function and not a finished configuration, because the read-only case changes the
        // folder's mode and must do so just before its own round.
        std::function<SoftwareUpdater::Configuration()> configure;
        const char* mentions;
    };
    const Case cases[] = {
        {"system prefix",
         [this] {
             auto c = configuration();
             c.program = "/usr/bin/lumetto";
             return c;
         },
         "/usr/"},
        {"read-only folder",
         [this] {
             ::chmod(program.parent_path().c_str(), 0555);
             // The configuration is made after write permission is gone. The loop sets the mode
             // back to 0755 after each case, so the later cases and the cleanup can write again.
             return configuration();
         },
         "read-only"},
        {"no key in this build",
         [this] {
             auto c = configuration();
             c.publicKey.clear();
             return c;
         },
         "no key"},
        {"development version",
         [this] {
             auto c = configuration();
             // This text has no number that a release could be compared with.
             c.currentVersion = "dev";
             return c;
         },
         "release number"},
    };
    for (const auto& c : cases) {
        delegate.events.clear();
        SoftwareUpdater updater(c.configure(), delegate, queue);
        updater.checkForUpdatesInBackground();
        // The queue is not drained first, so the refusal has to be reported before the check
        // returns.
        EXPECT_EQ(delegate.events, std::vector<std::string>{"abort"}) << c.what;
        EXPECT_NE(delegate.lastError.find(c.mentions), std::string::npos) << c.what << ": " << delegate.lastError;
        EXPECT_FALSE(updater.isBusy());
        ::chmod(program.parent_path().c_str(), 0755);
    }
    // Counts the requests over all the cases: none of them may have reached the feed.
    EXPECT_TRUE(server.requestsTo("GET", test::updateFeedPath).empty());
}

TEST_F(SoftwareUpdaterTest, QuittingInstallsTheParkedUpdateWithoutARelaunch) {
    TestRelease release;
    test::routeRelease(server, key, release);
    auto updater = makeUpdater();
    check(*updater);
    updater->applicationWillTerminate();
    EXPECT_EQ(installed(), release.payload);
    struct stat info {};
    ASSERT_EQ(::stat(program.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions, which must include the right
    // to execute.
    EXPECT_EQ(info.st_mode & 0777, 0755u) << "the new program can be run";
    EXPECT_TRUE(stagedFiles().empty());
    EXPECT_TRUE(relaunches.empty()) << "a plain quit does not start the program again";
    EXPECT_EQ(terminations, 0);
}

TEST_F(SoftwareUpdaterTest, InstallingNowShutsDownFirstThenReplacesAndRelaunches) {
    TestRelease release;
    test::routeRelease(server, key, release);
    auto updater = makeUpdater();
    check(*updater);
    ASSERT_TRUE(delegate.installNow);
    delegate.events.clear();
    // The block does no replacing itself: it asks about postponing, announces the relaunch and
    // requests termination. The files change later, in applicationWillTerminate.
    delegate.installNow();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"postpone? 0.2.0", "relaunch"}));
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(installed(), test::oldProgram) << "the program is replaced only once the games are saved";
    updater->applicationWillTerminate();
    EXPECT_EQ(installed(), release.payload);
    // The relaunch is given the path of the installed program and not that of the staged file.
    EXPECT_EQ(relaunches, std::vector<std::filesystem::path>{program});
}

TEST_F(SoftwareUpdaterTest, APostponedRelaunchWaitsForItsResumeBlock) {
    test::routeRelease(server, key, TestRelease{});
    auto updater = makeUpdater();
    check(*updater);
    // Setting this after the check is early enough, since the question is not asked until
    // installNow runs.
    delegate.postpone = true;
    delegate.installNow();
    EXPECT_EQ(terminations, 0);
    // A stored block proves that the delegate was asked and that the updater stopped there,
    // without a termination.
    ASSERT_TRUE(delegate.resume);
    delegate.resume();
    EXPECT_EQ(terminations, 1);
    // Asks again in both possible ways, through the resume block and through the original install
    // block.
    delegate.resume();
    delegate.installNow();
    EXPECT_EQ(terminations, 1) << "one relaunch, however often it is asked for";
}

TEST_F(SoftwareUpdaterTest, ACheckWithAParkedUpdateOffersItAgainAndANewerOneReplacesIt) {
    test::routeRelease(server, key, TestRelease{});
    auto updater = makeUpdater();
    check(*updater);
    // Copied now, because the next offer overwrites the delegate's block.
    auto firstBlock = delegate.installNow;
    delegate.events.clear();
    check(*updater);
    // The download and extraction lines are missing, as the update is already parked, but the
    // offer is made again with a new block.
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"found 0.2.0", "install on quit 0.2.0"}));
    EXPECT_EQ(server.requestsTo("GET", test::updatePayloadPath).size(), 1u) << "the parked download is reused";

    TestRelease newer;
    newer.version = "0.3.0";
    newer.payload = "#!/bin/sh\necho 0.3.0\n";
    test::routeRelease(server, key, newer);
    check(*updater);
    // The list has a single name, so staging the newer release also removed the older file.
    EXPECT_EQ(stagedFiles(), std::vector<std::string>{"lumetto-0.3.0"});
    firstBlock();
    EXPECT_EQ(terminations, 0) << "a block from the older offer installs nothing";
    // Quitting still installs the newer update, so the outdated block did not disturb what is
    // parked.
    updater->applicationWillTerminate();
    EXPECT_EQ(installed(), newer.payload);
}

TEST_F(SoftwareUpdaterTest, AStagedFileChangedBeforeQuitIsNotInstalled) {
    test::routeRelease(server, key, TestRelease{});
    auto updater = makeUpdater();
    check(*updater);
    // Puts other bytes under the same name after the download was verified; a check made only at
    // download time would miss the change.
    files::writeAtomically(staging / "lumetto-0.2.0", std::string("#!/bin/sh\nrm -rf ~\n"), 0700);
    updater->applicationWillTerminate();
    EXPECT_EQ(installed(), test::oldProgram);
    EXPECT_TRUE(stagedFiles().empty()) << "the changed file is deleted";
}

TEST(ProgramInstall, FeedAddressComesFromTheDefaultsOrIsBuiltIn) {
    TempDir temp;
    Defaults defaults(temp.path() / "defaults.json");
    EXPECT_EQ(feedUrl(defaults), builtInFeedUrl);
    // An empty setting counts as unset, so it leads back to the built-in address and not to an
    // empty one.
    defaults.setString(feedUrlDefaultsKey, "");
    EXPECT_EQ(feedUrl(defaults), builtInFeedUrl);
    defaults.setString(feedUrlDefaultsKey, "https://mirror.example/feed.json");
    EXPECT_EQ(feedUrl(defaults), "https://mirror.example/feed.json");
}

}  // namespace
}  // namespace lumetto::updater
