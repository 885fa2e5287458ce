// Replacing the installed program in a temporary install folder, killed half-way, and relaunching it: each step
// runs in a child copy of this test program, started with the step's name in its environment.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/updater/ProgramInstall.h"
#include "platform/updater/SoftwareUpdater.h"
#include "support/ChildProcess.h"
#include "support/UpdaterFixture.h"

namespace lumetto::updater {
namespace {

// Runs the install steps that end in a kill or in the process being replaced, which the test
// process itself would not survive. startStep launches a copy of this program, filtered to
// UpdaterChild.RunsItsStep, and passes the step's name and inputs through these environment
// variables. The child does the work, and the parent then examines its exit status and the files
// it left. In an ordinary run the step variable is unset and the child test skips itself.
constexpr const char* stepVariable = "LUMETTO_UPDATER_CHILD_STEP";
constexpr const char* programVariable = "LUMETTO_UPDATER_CHILD_PROGRAM";
constexpr const char* feedVariable = "LUMETTO_UPDATER_CHILD_FEED";
constexpr const char* keyVariable = "LUMETTO_UPDATER_CHILD_KEY";
constexpr const char* outputVariable = "LUMETTO_UPDATER_CHILD_OUTPUT";

// A program that writes its version into the file named by its first argument; padded so that writing and
// syncing it takes long enough to be interrupted.
std::string reportingProgram(const std::string& version, std::size_t padding = 0) {
    // The padding is a comment line after exit 0, so it adds bytes without changing what the
    // script does.
    return "#!/bin/sh\necho " + version + " > \"$1\"\nexit 0\n" + std::string(padding, '#') + "\n";
}

std::string env(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable reads as empty, since a std::string must not be built from a null pointer.
    return value ? value : "";
}

// Returns what the program prints, error output included, or an empty string if the pipe cannot be
// opened.
std::string run(const std::filesystem::path& program) {
    std::string output;
    if (FILE* pipe = ::popen((program.string() + " 2>&1").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        ::pclose(pipe);
    }
    return output;
}

std::unique_ptr<testing::ChildProcess> startStep(const std::string& step, std::map<std::string, std::string> environment) {
    environment[stepVariable] = step;
    // The filter has to match the child test's full name, or the child would not run its step.
    return std::make_unique<testing::ChildProcess>(
        runningProgram().string(), std::vector<std::string>{"--gtest_filter=UpdaterChild.RunsItsStep"}, environment);
}

// The child's side. Skipped in an ordinary run.
TEST(UpdaterChild, RunsItsStep) {
    const std::string step = env(stepVariable);
    if (step.empty()) GTEST_SKIP() << "runs only as a child of the install tests";
    const std::filesystem::path program = env(programVariable);
    if (step == "replace") {
        // 96 << 20 is 100,663,296 bytes of padding, which gives the parent time to notice the
        // temporary file.
        replaceProgram(program, reportingProgram("0.2.0", std::size_t{96} << 20));
        return;
    }
    // "quit": the whole path of an install asked for now, up to the relaunch that replaces this process.
    ManualClock clock;
    ManualQueue queue(clock);
    struct Delegate final : SoftwareUpdaterDelegate {
        void didFindValidUpdate(const UpdateItem&) override {}
        void didNotFindUpdate() override {}
        void willDownloadUpdate(const UpdateItem&) override {}
        void didDownloadUpdate(const UpdateItem&) override {}
        void didExtractUpdate(const UpdateItem&) override {}
        void failedToDownloadUpdate(const UpdateItem&, const UpdateError&) override {}
        bool willInstallUpdateOnQuit(const UpdateItem&, std::function<void()> block) override {
            // Kept so that this step can install at once instead of waiting for a quit.
            installNow = std::move(block);
            return true;
        }
        bool shouldPostponeRelaunch(const UpdateItem&, std::function<void()>) override { return false; }
        void willRelaunchApplication() override {}
        void didAbortWithError(const UpdateError&) override {}
        std::function<void()> installNow;
    } delegate;
    Relaunch relaunch;
    bool terminated = false;
    SoftwareUpdater::Configuration configuration;
    configuration.feedUrl = env(feedVariable);
    configuration.publicKey = env(keyVariable);
    configuration.currentVersion = "0.1.0";
    configuration.program = program;
    // For root/folder/program this gives root/staging, so staged files do not lie in the program's
    // own folder.
    configuration.stagingFolder = program.parent_path().parent_path() / "staging";
    // Just notes the request: the process has to live on for the install and the relaunch below.
    configuration.terminateApplication = [&] { terminated = true; };
    configuration.relaunch = [&](const std::filesystem::path& path) { relaunch.request(path); };
    SoftwareUpdater updater(configuration, delegate, queue);
    updater.automaticallyDownloadsUpdates = true;
    updater.checkForUpdatesInBackground();
    // The updater's callbacks come through the queue, so it is drained on each pass until the
    // install block has arrived.
    ASSERT_TRUE(test::LoopbackService::waitFor([&] {
        queue.drain();
        return static_cast<bool>(delegate.installNow);
    }));
    delegate.installNow();
    ASSERT_TRUE(terminated);
    // The order matters: the parked update is installed here, and the relaunch has to follow
    // because nothing in this process runs after it.
    updater.applicationWillTerminate();
    // The first argument is the program's own name, and the second reaches the script as $1, the
    // file for its version.
    relaunch.execIfRequested({program.string(), env(outputVariable)});
    // A successful exec does not return, so arriving here is itself the failure.
    FAIL() << "the relaunch did not replace this process";
}

class ProgramInstallTest : public ::testing::Test, public test::UpdaterFixture {};

TEST_F(ProgramInstallTest, AKillDuringTheInstallLeavesTheOldProgramWholeAndRunnable) {
    bool interrupted = false;
    // The kill must land while the new program is being written; a child that finished first is tried again.
    for (int attempt = 0; attempt < 5 && !interrupted; ++attempt) {
        // Each attempt starts from the old program again, because a child that finished has
        // replaced it.
        files::writeAtomically(program, test::oldProgram, 0755);
        auto child = startStep("replace", {{programVariable, program.string()}});
        bool sawTemporary = false;
        // Looks again without a pause, to catch the temporary file as early as possible, and gives
        // up when the child has ended.
        while (!sawTemporary && child->running()) {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(program.parent_path(), ec))
                sawTemporary = sawTemporary || entry.path().filename().string().starts_with(".lumetto.tmp-");
        }
        // SIGKILL cannot be caught, so the child gets no chance to tidy up after itself.
        if (sawTemporary) child->signal(SIGKILL);
        auto status = child->waitForExit(30);
        ASSERT_TRUE(status);
        // 128 + 9 = 137 is the usual way to report an end by SIGKILL. With another status the kill
        // came too late, so the whole new program must be in place.
        if (*status != 128 + SIGKILL) {
            EXPECT_EQ(installed(), reportingProgram("0.2.0", std::size_t{96} << 20)) << "a finished install is whole";
            continue;
        }
        interrupted = true;
        EXPECT_EQ(installed(), test::oldProgram);
        EXPECT_EQ(run(program), "0.1.0\n");
    }
    ASSERT_TRUE(interrupted) << "no attempt was interrupted mid-install";

    // The next install clears what the killed one left beside the program.
    replaceProgram(program, "#!/bin/sh\necho 0.3.0\n");
    EXPECT_EQ(run(program), "0.3.0\n");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(program.parent_path()))
        names.push_back(entry.path().filename().string());
    // A temporary file left by either install would appear as a second name.
    EXPECT_EQ(names, std::vector<std::string>{"lumetto"});
}

TEST_F(ProgramInstallTest, AnInstallAskedForNowReplacesTheProgramAndTheRelaunchedOneReportsTheNewVersion) {
    test::TestRelease release;
    // No padding this time, as nothing needs to interrupt this install.
    release.payload = reportingProgram("0.2.0");
    test::routeRelease(server, key, release);
    const auto output = temp.path() / "relaunched-version";
    auto child = startStep("quit", {{programVariable, program.string()},
                                    {feedVariable, test::feedUrl(server)},
                                    {keyVariable, key.publicKeyBase64()},
                                    {outputVariable, output.string()}});
    auto status = child->waitForExit(60);
    ASSERT_TRUE(status);
    // exec keeps the process id, so this is the exit status of the new script and not of the test
    // copy that started it.
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(installed(), release.payload);
    std::ifstream in(output);
    std::string version;
    std::getline(in, version);
    EXPECT_EQ(version, "0.2.0") << "the relaunched program is the new one";
}

}  // namespace
}  // namespace lumetto::updater
