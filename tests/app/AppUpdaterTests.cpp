// The update controller over the real software updater and a loopback feed: its states, the install gate that
// keeps an update from relaunching mid-game, and the install at quit.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/AppUpdater.h"
#include "support/UpdaterFixture.h"

namespace lumetto {
namespace {

// Joins the test framework's fixture to the updater fixture, which supplies the loopback server,
// the signing key and the queue used below.
class AppUpdaterTest : public ::testing::Test, public test::UpdaterFixture {
protected:
    // The release is routed before a test makes its updater. Tests that change the release have to
    // route it again.
    void SetUp() override { test::routeRelease(server, key, release); }
    std::unique_ptr<AppUpdater> makeUpdater() {
        // The game check is a callback that reads the member on each call, so a test can start or
        // end a game after the updater is built.
        auto made = std::make_unique<AppUpdater>([this] { return gameActive; }, configuration(), queue);
        made->onStateChange = [this](const UpdateState& state) { states.push_back(state); };
        made->onWillInstallUpdate = [this](const char* name) { notifications.emplace_back(name); };
        return made;
    }
    // Checks and waits for the answer the check ends in.
    void checkUntil(AppUpdater& updater, UpdateState::Kind kind) {
        // The answer arrives later through the queue, so the helper keeps draining until the
        // wanted kind of state appears, and reports the state it was stuck in otherwise.
        updater.checkForUpdates();
        ASSERT_TRUE(drainUntil([&] { return updater.state().kind == kind; })) << updater.state().statusText();
    }

    test::TestRelease release;
    bool gameActive = false;
    std::vector<UpdateState> states;
    std::vector<std::string> notifications;
};

TEST_F(AppUpdaterTest, ACheckRunsFromCheckingToReadyAndEachNewStateIsReportedOnce) {
    auto updater = makeUpdater();
    EXPECT_EQ(updater->state(), UpdateState::idle());
    EXPECT_EQ(updater->state().buttonTitle(), "Check");
    EXPECT_EQ(updater->state().statusText(), "Check for a new version");
    checkUntil(*updater, UpdateState::Kind::readyToInstall);
    // Downloading is reported once although three callbacks carry it.
    EXPECT_EQ(states, (std::vector<UpdateState>{UpdateState::checking(), UpdateState::available("0.2.0"),
                                                UpdateState::downloading("0.2.0"),
                                                UpdateState::readyToInstall("0.2.0", false)}));
    EXPECT_EQ(updater->state().statusText(), "Restart to install version 0.2.0");
    updater->refreshInstallState();
    EXPECT_EQ(states.size(), 4u) << "the same state again notifies nothing";
}

TEST_F(AppUpdaterTest, TheWaitingFlagFollowsTheGamesEveryFrame) {
    auto updater = makeUpdater();
    // Set before the check, so the update is already waiting when it first becomes ready.
    gameActive = true;
    checkUntil(*updater, UpdateState::Kind::readyToInstall);
    EXPECT_EQ(updater->state(), UpdateState::readyToInstall("0.2.0", true));
    EXPECT_EQ(updater->state().statusText(), "Version 0.2.0 will install after this game");
    gameActive = false;
    // Ending the game alone changes nothing in the state. The refresh asks the game check again
    // and clears the flag.
    updater->refreshInstallState();
    EXPECT_EQ(updater->state(), UpdateState::readyToInstall("0.2.0", false));
}

TEST_F(AppUpdaterTest, CheckingWithAParkedInstallMidGameChecksAgainInsteadOfRelaunching) {
    auto updater = makeUpdater();
    checkUntil(*updater, UpdateState::Kind::readyToInstall);
    gameActive = true;
    // The same call installs when an update is parked and no game runs. With a game running it
    // starts a new check, and the parked install stays.
    updater->checkForUpdates();
    EXPECT_EQ(updater->state(), UpdateState::checking());
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(notifications.empty());
    // The next frame shows the parked install again, waiting for the game.
    updater->refreshInstallState();
    EXPECT_EQ(updater->state(), UpdateState::readyToInstall("0.2.0", true));
    // The check's own answer offers the parked download again, still waiting.
    const auto mark = states.size();
    // One new state is not enough: the wait ends after at least two more than were recorded at the
    // mark, so the last one is the check's answer.
    ASSERT_TRUE(drainUntil([&] { return states.size() > mark + 1; }));
    EXPECT_EQ(states.back(), UpdateState::readyToInstall("0.2.0", true));
    EXPECT_TRUE(updater->hasParkedInstall());
    // A single request for the payload over both checks shows that the parked download was reused.
    EXPECT_EQ(server.requestsTo("GET", test::updatePayloadPath).size(), 1u);
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(installed(), test::oldProgram);
}

TEST_F(AppUpdaterTest, RestartWithNoGameAnnouncesTheInstallQuitsAndInstallsAtTheEnd) {
    auto updater = makeUpdater();
    checkUntil(*updater, UpdateState::Kind::readyToInstall);
    const auto before = states.size();
    updater->checkForUpdates();
    EXPECT_EQ(notifications, std::vector<std::string>{"LumettoWillInstallUpdate"});
    // The fixture counts the request to quit and the test carries on, so the shut-down has to be
    // played by hand with applicationWillTerminate() below.
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(states.size(), before) << "the install is not a new check";
    EXPECT_FALSE(updater->hasParkedInstall());
    EXPECT_EQ(installed(), test::oldProgram) << "the shut-down saves the games before the program is replaced";
    updater->applicationWillTerminate();
    EXPECT_EQ(installed(), release.payload);
    EXPECT_EQ(relaunches, std::vector<std::filesystem::path>{program});
}

TEST_F(AppUpdaterTest, QuittingMidGameStillInstallsTheParkedUpdateWithoutRelaunching) {
    auto updater = makeUpdater();
    gameActive = true;
    checkUntil(*updater, UpdateState::Kind::readyToInstall);
    // No game check holds the install back here. Since the user chose to quit, the program is
    // replaced but not started again.
    updater->applicationWillTerminate();
    EXPECT_EQ(installed(), release.payload) << "a parked update is not lost at quit";
    EXPECT_TRUE(relaunches.empty());
    EXPECT_TRUE(notifications.empty());
}

TEST_F(AppUpdaterTest, ARefusedDownloadFailsAndLeavesTheProgramAlone) {
    test::SigningKey otherKey;
    // The payload is unchanged but signed with a different key, so the signature alone is what
    // makes the download fail.
    release.signature = otherKey.sign(release.payload);
    test::routeRelease(server, key, release);
    auto updater = makeUpdater();
    checkUntil(*updater, UpdateState::Kind::failed);
    EXPECT_EQ(updater->state().statusText(), "The update check failed. Try again");
    EXPECT_TRUE(stagedFiles().empty());
    updater->checkForUpdates();
    EXPECT_EQ(updater->state(), UpdateState::checking()) << "with nothing parked the button checks again";
    ASSERT_TRUE(drainUntil([&] { return updater->state().kind == UpdateState::Kind::failed; }));
    // With nothing parked, quitting has nothing to install and the old program stays in place.
    updater->applicationWillTerminate();
    EXPECT_EQ(installed(), test::oldProgram);
}

TEST_F(AppUpdaterTest, UpToDateAndUnanswerableChecks) {
    // The feed now offers 0.1.0, which is not newer than the running program, in place of the
    // 0.2.0 seen in the other tests.
    release.version = "0.1.0";
    test::routeRelease(server, key, release);
    auto updater = makeUpdater();
    checkUntil(*updater, UpdateState::Kind::upToDate);
    EXPECT_EQ(updater->state().statusText(), "Lumetto is up to date");
    server.script("GET", test::updateFeedPath, {test::LoopbackReply::json(500, "{}")});
    checkUntil(*updater, UpdateState::Kind::failed);
}

TEST_F(AppUpdaterTest, AProgramInAReadOnlyFolderReportsTheCheckAsFailed) {
    ::chmod(program.parent_path().c_str(), 0555);
    auto updater = makeUpdater();
    // The failure is there as soon as the call returns, so no queue has to be drained. The
    // folder's permissions are restored afterwards.
    updater->checkForUpdates();
    EXPECT_EQ(updater->state(), UpdateState::failed());
    ::chmod(program.parent_path().c_str(), 0755);
}

// The actions add 1, 10 and 100, so the total tells which of them ran. The final 10 means the
// second ran once, the first was replaced, and the third was turned away because no game was
// active.
TEST(UpdateInstallGate, ParksOnlyWhileAGameIsActiveAndRunsOnlyWhenNoneIs) {
    bool active = true;
    int runs = 0;
    UpdateInstallGate gate([&] { return active; });
    EXPECT_FALSE(gate.flushIfIdle()) << "nothing parked";
    EXPECT_TRUE(gate.postponeIfNeeded([&] { runs += 1; }));
    EXPECT_TRUE(gate.postponeIfNeeded([&] { runs += 10; })) << "a later action replaces the earlier";
    EXPECT_FALSE(gate.flushIfIdle());
    EXPECT_EQ(runs, 0);
    active = false;
    EXPECT_FALSE(gate.postponeIfNeeded([&] { runs += 100; })) << "with no game nothing is parked";
    EXPECT_TRUE(gate.flushIfIdle());
    EXPECT_EQ(runs, 10);
    EXPECT_FALSE(gate.flushIfIdle()) << "a parked action runs once";
}

}  // namespace
}  // namespace lumetto
