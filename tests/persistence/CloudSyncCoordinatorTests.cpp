// The cloud sync coordinator over a real store, the real client and the loopback sync service, on a manual clock.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "persistence/CloudSyncTestSupport.h"

namespace lumetto {
namespace {

using namespace synctest;
using test::LoopbackSync;
using Outcome = CloudSyncCoordinator::PassOutcome;

// Runs one machine (m) with its games, store and coordinator against the loopback service. A test
// saves through m or puts a copy on the service, runs passes, and then compares the requests, the
// local snapshot, the restored game and the service's copy. Time moves through the fixture's
// clock, so delays are tested to the second.
class CloudSyncCoordinatorTest : public ::testing::Test, public SyncFixture {
protected:
    // Base classes are built before members, so the SyncFixture parts that machine() needs exist
    // by the time this runs.
    std::unique_ptr<Machine> m = machine();
    // The clock's date, as the service would write it.
    std::string dateIn(double seconds) const { return wireDate(clock.now().sinceReference + seconds); }
    // A new machine and an empty service, for the next case of a table.
    test::LoopbackSync& startOver() {
        // The new machine is built before the old one is destroyed, so tests stop the old
        // coordinator at the end of each case.
        m = machine();
        // The cases count requests, so those of the case before must be gone.
        server.clearLog();
        sync.reset();
        return sync;
    }
};

TEST_F(CloudSyncCoordinatorTest, SyncableSlotsAreTheGameSlotsInOrder) {
    // "navigation" is saved through the same store but is not in this list, which keeps it off the
    // service. The order is also the pass order: runner comes before snake, which the
    // refused-download test relies on.
    const std::vector<std::string> expected{"breakout", "fallingBlocks", "farm",      "miner",     "pong",
                                            "runner",   "shooter",       "snake",     "solitaire", "twenty48",
                                            "wordScramble"};
    EXPECT_EQ(std::vector<std::string>(CloudSyncCoordinator::syncableSlots().begin(),
                                       CloudSyncCoordinator::syncableSlots().end()),
              expected);
}

// The later time wins. At equal times the revision that sorts later wins, and an equal revision
// does not make the local copy newer.
TEST_F(CloudSyncCoordinatorTest, ConflictRule) {
    auto local = savetest::snapshotFor("runner", "x", Date{1000}, std::nullopt);
    // A fixed revision between the "a" and "c" ones of the table, so that both outcomes of the
    // tie-break occur.
    local.revision = *Uuid::parse("bbbbbbbb-0000-4000-8000-000000000000");
    struct Case {
        double remoteTime;
        const char* remoteRevision;
        bool localNewer;
    } cases[] = {
        {999.999, "ffffffff-0000-4000-8000-000000000000", true},
        {1000.001, "00000000-0000-4000-8000-000000000000", false},
        {1000, "aaaaaaaa-0000-4000-8000-000000000000", true},
        {1000, "cccccccc-0000-4000-8000-000000000000", false},
        {1000, "BBBBBBBB-0000-4000-8000-000000000000", false},
    };
    // The upper-case row equals the local revision apart from case. Compared as raw text, 'B'
    // sorts before 'b' and the local copy would wrongly count as newer.
    for (const auto& c : cases)
        EXPECT_EQ(CloudSyncCoordinator::isLocalNewer(local, Date{c.remoteTime}, c.remoteRevision), c.localNewer)
            << c.remoteTime << " " << c.remoteRevision;
    // The delay is 2 to the power of the attempt, held at 32 s from the fifth attempt on.
    for (auto [attempt, seconds] : std::vector<std::pair<int, int>>{{1, 2}, {2, 4}, {3, 8}, {4, 16}, {5, 32}, {9, 32}})
        EXPECT_EQ(CloudSyncCoordinator::retryDelay(attempt), seconds);
}

// Each row sets up one pairing of local and remote copy, runs a single pass, and checks both the
// requests sent for the slot and where the data ended up. Refused uploads and skipped slots still
// leave the pass complete.
TEST_F(CloudSyncCoordinatorTest, DecisionTable) {
    enum class Side { none, local, remote };
    struct Case {
        const char* name;
        bool hasLocal;
        // The service's copy: its time relative to the local save, its revision ("same" for the local one's,
        // upper-cased), or no copy.
        std::optional<double> remoteOffset;
        // Null gives the service's copy a random revision, for rows where the times alone decide.
        const char* remoteRevision;
        const char* remoteDate;  // overrides the offset when set
        bool serviceAccepts;
        std::vector<std::string> traffic;  // requests for the slot, in order
        // For none the test checks only that no download was applied, since in some of these rows
        // the two sides keep different copies.
        Side winner;                       // whose copy both sides hold afterwards
    } cases[] = {
        {"only local: upload", true, std::nullopt, nullptr, nullptr, true, {"PUT"}, Side::local},
        {"only local, refused: nothing more", true, std::nullopt, nullptr, nullptr, false, {"PUT"}, Side::none},
        {"only remote: download", false, 0, nullptr, nullptr, true, {"GET"}, Side::remote},
        {"neither", false, std::nullopt, nullptr, nullptr, true, {}, Side::none},
        {"same revision in other case", true, -50, "same", nullptr, true, {}, Side::none},
        {"remote date unreadable: skipped", true, 0, nullptr, "2024-03-05T14:07:09Z", true, {}, Side::none},
        {"local newer: upload", true, -10, nullptr, nullptr, true, {"PUT"}, Side::local},
        {"local newer, refused: download", true, -10, nullptr, nullptr, false, {"PUT", "GET"}, Side::remote},
        {"remote newer: download", true, 10, nullptr, nullptr, true, {"GET"}, Side::remote},
        {"same time, remote revision sorts later", true, 0, "ffffffff-ffff-4fff-bfff-ffffffffffff", nullptr, true,
         {"GET"}, Side::remote},
        {"same time, remote revision sorts earlier", true, 0, "00000000-0000-4000-8000-000000000000", nullptr, true,
         {"PUT"}, Side::local},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& fresh = startOver();
        if (c.hasLocal) m->save("runner", "{\"local\":1}");
        const auto local = m->local("runner");
        if (c.remoteOffset) {
            std::string revision = Uuid::random().lowerString();
            if (c.remoteRevision) revision = c.remoteRevision;
            if (c.remoteRevision && std::string(c.remoteRevision) == "same") revision = local->revision.upperString();
            // Offsets count from the local save's own time, so 0 is an exact tie in the date text.
            // Without a local save the clock's time stands in.
            const double base = local ? local->modifiedAt.sinceReference : clock.now().sinceReference;
            fresh.put(remoteSlot("runner", "{\"remote\":1}",
                                 c.remoteDate ? c.remoteDate : wireDate(base + *c.remoteOffset), revision));
        }
        // The flag is copied into the policy, so the policy does not depend on the loop variable.
        fresh.setAcceptPolicy([accepts = c.serviceAccepts](const auto&, const auto&) { return accepts; });
        ASSERT_EQ(m->pass(), Outcome::complete);

        std::vector<std::string> traffic;
        // The manifest request that opens a pass is left out; only the slot's own requests are
        // compared.
        for (const auto& request : fresh.requests())
            if (request.path == "/api/sync/runner") traffic.push_back(request.method);
        EXPECT_EQ(traffic, c.traffic);
        const auto held = fresh.slot("runner");
        const auto mine = m->local("runner");
        switch (c.winner) {
            case Side::local:
                ASSERT_TRUE(held && mine);
                EXPECT_EQ(held->payload, "{\"local\":1}");
                // Compared as parsed values, because the service may hold the revision in another
                // letter case.
                EXPECT_EQ(Uuid::parse(held->revision), mine->revision);
                EXPECT_TRUE(m->applied.empty());
                break;
            case Side::remote:
                ASSERT_TRUE(held && mine);
                EXPECT_EQ(savetest::text(mine->payload), "{\"remote\":1}");
                EXPECT_EQ(m->games["runner"], "{\"remote\":1}");
                EXPECT_EQ(Uuid::parse(held->revision), mine->revision);
                EXPECT_TRUE(mine->signature) << "an applied download keeps the service's signature";
                break;
            case Side::none:
                EXPECT_TRUE(m->applied.empty());
                break;
        }
        // None of these rows counts as a failure, not even a refused upload, so no retry may be
        // pending.
        EXPECT_EQ(m->coordinator.retryAttempt(), 0);
        m->coordinator.stop();
    }
}

// Each case alters the document on its way out of the service, while the service's own copy stays
// intact. The slot must be refused before it touches game or file, and the rest of the pass must
// still run.
TEST_F(CloudSyncCoordinatorTest, RefusedDownloadsFailThePassButNotTheOtherSlots) {
    struct Case {
        const char* name;
        // Changes one field of the JSON the client receives. The payload is replaced without its
        // digest and the signature without its text, so each check is tried separately.
        std::function<void(nlohmann::json&)> tamper;
    } cases[] = {
        {"wrong slot", [](nlohmann::json& d) { d["slotId"] = "snake"; }},
        {"bad digest", [](nlohmann::json& d) { d["payload"] = "eyJjaGVhdCI6MX0="; }},
        {"bad signature", [](nlohmann::json& d) { d["signature"] = LoopbackSync::sign("another key", {}); }},
        {"empty signature", [](nlohmann::json& d) { d["signature"] = ""; }},
        {"version 2", [](nlohmann::json& d) { d["version"] = 2; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& fresh = startOver();
        fresh.put(remoteSlot("runner", "{\"remote\":1}", dateIn(0)));
        fresh.setDocumentHook(c.tamper);
        // A slot after the refused one in the pass order still goes up.
        m->save("snake", "{\"snake\":1}");
        // One refused slot fails the whole pass, which is what brings the retry, although snake
        // was uploaded in the same pass.
        EXPECT_EQ(m->pass(), Outcome::failed);
        EXPECT_FALSE(m->local("runner")) << "nothing was applied";
        EXPECT_TRUE(m->applied.empty());
        EXPECT_FALSE(std::filesystem::exists(m->store.currentFile("runner")));
        ASSERT_TRUE(fresh.slot("snake"));
        EXPECT_EQ(fresh.slot("snake")->payload, "{\"snake\":1}");
        EXPECT_EQ(m->coordinator.retryAttempt(), 1);
        m->coordinator.stop();
    }
}

// A download counts as applied only once the game has taken it. Otherwise the store would hold a
// state the game never loaded, and the next pass would see equal revisions and do nothing.
TEST_F(CloudSyncCoordinatorTest, ARestoreThatFailsKeepsGameAndFileAndRetries) {
    sync.put(remoteSlot("runner", "{\"remote\":1}", dateIn(0)));
    m->refuseRestore = true;
    EXPECT_EQ(m->pass(), Outcome::failed);
    EXPECT_FALSE(m->local("runner"));
    EXPECT_EQ(m->coordinator.retryAttempt(), 1);
    m->refuseRestore = false;
    // The first retry comes after retryDelay(1), which is 2 s.
    m->advance(2);
    EXPECT_EQ(m->outcomes.back(), Outcome::complete) << "the retry 2 s later applies it";
    EXPECT_EQ(m->games["runner"], "{\"remote\":1}");
    EXPECT_EQ(m->coordinator.retryAttempt(), 0);
}

// A pass decides on the local copy it saw at the start. If the slot's revision has changed by the
// time the download arrives, the download must be dropped, or it would wipe out play from the last
// moments.
TEST_F(CloudSyncCoordinatorTest, RevisionGuardKeepsASaveMadeDuringTheDownload) {
    struct Case {
        const char* name;
        // When false, the pass started with no local copy at all, so the guard must also notice
        // that one has appeared.
        bool localBefore;
    } cases[] = {{"the local copy changed", true}, {"the first local copy appeared", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& fresh = startOver();
        if (c.localBefore) m->save("runner", "{\"local\":1}");
        // The service's copy is newer, so the pass downloads it; the download is slow.
        fresh.put(remoteSlot("runner", "{\"remote\":1}", dateIn(100)));
        // Only the slot's path is slow. The manifest comes quickly, so the pass has already chosen
        // to download when the save below is made.
        fresh.setFault(LoopbackSync::Fault::slow, "/api/sync/runner", 0.3);
        m->coordinator.start(true);
        // Waits until the service has received the slot's request. A save made earlier could
        // change the decision itself instead of testing the guard.
        ASSERT_TRUE(drainUntil(queue, [&] { return !fresh.requests().empty() && fresh.requests().back().path ==
                                                                                   "/api/sync/runner"; }));
        m->save("runner", "{\"played\":1}");
        const auto saved = m->local("runner");
        ASSERT_TRUE(drainUntil(queue, [&] { return !m->outcomes.empty(); }));
        EXPECT_EQ(m->outcomes.back(), Outcome::complete) << "a guarded slot is skipped, not failed";
        EXPECT_TRUE(m->applied.empty());
        // The whole snapshot is compared, so the revision and time of the new save must survive as
        // well as its payload.
        EXPECT_EQ(m->local("runner"), saved);
        EXPECT_EQ(savetest::text(m->local("runner")->payload), "{\"played\":1}");
        m->coordinator.stop();
    }
}

// The file was written by a later format that this build cannot read. It must stay byte for byte
// as it is, even though the service offers a readable copy.
TEST_F(CloudSyncCoordinatorTest, ANewerVersionsSlotIsNeverOverwritten) {
    savetest::writeFile(m->store.currentFile("runner"), R"({"version":2,"payload":"e30="})");
    EXPECT_THROW(m->store.load("runner", [](const auto&) {}), GameSaveStore::SaveError);
    sync.put(remoteSlot("runner", "{\"remote\":1}", dateIn(0)));
    m->save("snake", "{\"snake\":1}");
    // A failed pass would start retries that end the same way each time, so the slot is passed
    // over and the pass counts as complete.
    EXPECT_EQ(m->pass(), Outcome::complete) << "retrying cannot help until the game is restarted here";
    EXPECT_EQ(savetest::readFile(m->store.currentFile("runner")), R"({"version":2,"payload":"e30="})");
    EXPECT_TRUE(sync.slot("snake"));
    // To the sync the slot looks as if it had no local copy, a case that normally leads to a
    // download. The unchanged file above shows that this does not happen here.
    EXPECT_FALSE(m->store.cloudSnapshot("runner"));
}

TEST_F(CloudSyncCoordinatorTest, ThreeSavesGiveOnePassFiveSecondsAfterTheLast) {
    // With false, starting asks for no pass of its own, so the first one comes from the saves.
    m->coordinator.start(false);
    m->save("runner", "{\"n\":1}");
    m->advance(2);
    m->save("runner", "{\"n\":2}");
    m->advance(2);
    m->save("runner", "{\"n\":3}");
    m->save("navigation", "\"menu\"");
    // The saves fall at 0, 2 and 4 s, which brings the clock to 8 s. A wait counted from the first
    // save would have ended at 5 s; counted from the last it ends at 9 s.
    m->advance(4);
    EXPECT_TRUE(sync.requests().empty());
    m->advance(1);
    ASSERT_EQ(m->outcomes.size(), 1u);
    EXPECT_EQ(sync.requests().front().path, "/api/sync/manifest");
    EXPECT_EQ(slotRequests("PUT", "runner").size(), 1u);
    EXPECT_EQ(sync.slot("runner")->payload, "{\"n\":3}");
    EXPECT_FALSE(sync.slot("navigation")) << "the screen never leaves the machine";
    // Nothing changed since: the next loop tick compares and sends nothing more.
    m->advance(60);
    EXPECT_EQ(m->outcomes.size(), 2u);
    EXPECT_EQ(slotRequests("PUT", "runner").size(), 1u);
}

TEST_F(CloudSyncCoordinatorTest, NavigationSavesScheduleNothing) {
    m->coordinator.start(false);
    m->save("navigation", "\"runner\"");
    // Ten seconds is twice the debounce, so a pass scheduled by this save would have shown up.
    m->advance(10);
    EXPECT_TRUE(sync.requests().empty());
}

TEST_F(CloudSyncCoordinatorTest, BackoffGrowsToThirtyTwoSecondsWhileTheServiceFails) {
    // The service answers with an error in one round and drops the connection in the other. Both
    // must lead to the same delays.
    for (auto fault : {LoopbackSync::Fault::serverError, LoopbackSync::Fault::drop}) {
        m = machine();
        sync.setFault(fault);
        m->save("runner", "{\"kept\":1}");
        EXPECT_EQ(m->pass(), Outcome::failed);
        // Passes run at 0, 2, 6, 14, 30, 60 and 92 s. The tick at 60 s replaces the retry due at
        // 62 s, and its own failure sets the next one for 92 s.
        m->advance(100);
        std::vector<double> gaps;
        for (std::size_t i = 1; i < m->passTimes.size(); ++i) gaps.push_back(m->passTimes[i] - m->passTimes[i - 1]);
        // 2, 4, 8, 16, then the loop tick at 60 s comes before the 32 s retry, then 32 s; the tick at 120 s is
        // beyond the window.
        EXPECT_EQ(gaps, (std::vector<double>{2, 4, 8, 16, 30, 32}));
        EXPECT_EQ(m->coordinator.retryAttempt(), 7) << "the first pass and the six after it";

        // Nothing was lost meanwhile, and the first complete pass resets the count.
        sync.setFault(LoopbackSync::Fault::none);
        // Takes the clock from 100 to 132 s, past the tick at 120 s, which finds the service
        // working again.
        m->advance(32);
        EXPECT_EQ(m->outcomes.back(), Outcome::complete);
        EXPECT_EQ(m->coordinator.retryAttempt(), 0);
        EXPECT_EQ(sync.slot("runner")->payload, "{\"kept\":1}");
        m->coordinator.stop();
    }
}

TEST_F(CloudSyncCoordinatorTest, WithoutTokenOrKeyNothingIsSent) {
    // Round 0 takes away the token and round 1 the key; either one alone is enough to stop the
    // sync.
    for (int missing = 0; missing < 2; ++missing) {
        m = machine();
        (missing == 0 ? m->tokenValue : m->keyValue).reset();
        m->save("runner", "{\"n\":1}");
        EXPECT_EQ(m->pass(), Outcome::skipped);
        m->save("runner", "{\"n\":2}");
        // Long enough for the debounce after the second save and for the ticks at 60 and 120 s.
        m->advance(130);
        // Looks at the server's whole log, so not even the manifest may have been asked for.
        EXPECT_TRUE(server.requests().empty());
        // A skipped pass is not a failure, so it starts no retries.
        EXPECT_EQ(m->coordinator.retryAttempt(), 0);
        m->coordinator.stop();
    }
}

TEST_F(CloudSyncCoordinatorTest, ManifestEntriesOutsideTheGameSlotsAndDuplicates) {
    sync.put(remoteSlot("navigation", "\"farm\"", dateIn(0)));
    sync.put(remoteSlot("somethingElse", "{}", dateIn(0)));
    // Slots outside the list are ignored without failing the pass, so whatever else the service
    // stores does no harm here.
    EXPECT_EQ(m->pass(), Outcome::complete);
    EXPECT_TRUE(m->applied.empty());
    EXPECT_TRUE(slotRequests("GET", "navigation").empty());

    const std::string entry = R"({"slotId":"runner","revision":"00000000-0000-4000-8000-000000000001",)"
                              R"("modifiedAt":"2024-03-05T14:07:09.120Z","payloadSha256":"x"})";
    // Both entries are identical. They still count as a duplicate, and the slot is not downloaded.
    server.script("GET", "/api/sync/manifest", {test::LoopbackReply::json(200, R"({"slots":[)" + entry + "," + entry + "]}")});
    EXPECT_EQ(m->pass(), Outcome::failed) << "two entries for one slot say nothing reliable about it";
    EXPECT_TRUE(slotRequests("GET", "runner").empty());
}

TEST_F(CloudSyncCoordinatorTest, LifecycleStopPendingAndRestart) {
    // A pass asked for while one runs is run right after it.
    sync.setFault(LoopbackSync::Fault::slow, "/api/sync/manifest", 0.3);
    m->coordinator.start(true);
    // The second start must come while the first pass is running; before that it would not test
    // the waiting request.
    ASSERT_TRUE(drainUntil(queue, [&] { return m->coordinator.passUnderWay(); }));
    m->coordinator.start(true);
    ASSERT_TRUE(drainUntil(queue, [&] { return m->outcomes.size() == 2; }));
    // One manifest request per pass: both sides are empty, so there is nothing else to send.
    EXPECT_EQ(sync.requests().size(), 2u);

    // A stop during a pass: no retry, no further pass, and the hook is gone.
    sync.setFault(LoopbackSync::Fault::slow, "/api/sync/manifest", 5);
    m->coordinator.start(true);
    ASSERT_TRUE(drainUntil(queue, [&] { return sync.requests().size() == 3; }));
    m->coordinator.stop();
    EXPECT_FALSE(m->store.onSave);
    // With the hook gone the coordinator hears nothing of this save. It is picked up later because
    // a pass compares the stored snapshots and not a list of changes.
    m->save("runner", "{\"n\":1}");
    // Covers the 5 s debounce, the first retry delay and a full minute of the loop.
    m->advance(70);
    EXPECT_EQ(m->outcomes.size(), 2u);
    EXPECT_EQ(sync.requests().size(), 3u);
    EXPECT_EQ(m->coordinator.retryAttempt(), 0);

    // Started again, a fresh pass runs at once and uploads what was saved meanwhile.
    sync.setFault(LoopbackSync::Fault::none);
    EXPECT_EQ(m->pass(), Outcome::complete);
    EXPECT_EQ(sync.slot("runner")->payload, "{\"n\":1}");
    // A second start while running makes no second loop: one tick per minute.
    m->coordinator.start(false);
    const auto before = m->outcomes.size();
    m->advance(60);
    // A second loop would have added two outcomes in this minute.
    EXPECT_EQ(m->outcomes.size(), before + 1);
}

// A slot that no play changed (a fresh machine's start-up writes, a state only rewritten) never goes over a copy
// the service holds, whatever the times and revisions say; with nothing on the service it is shared as usual.
TEST_F(CloudSyncCoordinatorTest, ASlotNoPlayChangedNeverGoesOverTheServicesCopy) {
    // The lowest and highest revisions in sort order, so that the tie-break would go a known way
    // against the local random one.
    const std::string last = "ffffffff-ffff-4fff-bfff-ffffffffffff", first = "00000000-0000-4000-8000-000000000000";
    struct Case {
        const char* name;
        std::optional<std::string> remoteDate;  // none: the service has no copy
        std::string remoteRevision;
        // The methods are joined without a separator, so an upload tried first and refused would
        // read "PUTGET" and fail the case.
        const char* traffic;
        const char* held;  // the payload both sides hold afterwards
    } cases[] = {
        {"played on the service", wireDate(800000000), first, "GET", "{\"played\":1}"},
        {"also never played there, revision sorting first", wireDate(CloudSaveSnapshot::neverPlayed.sinceReference),
         first, "GET", "{\"played\":1}"},
        {"also never played there, revision sorting last", wireDate(CloudSaveSnapshot::neverPlayed.sinceReference),
         last, "GET", "{\"played\":1}"},
        {"nothing on the service", std::nullopt, "", "PUT", "{\"fresh\":1}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& fresh = startOver();
        // The last argument false marks a save that no play caused. With no earlier state in the
        // slot it gets the neverPlayed time, which the next line checks.
        m->store.save(savetest::bytes("{\"fresh\":1}"), "runner", false);
        ASSERT_EQ(m->local("runner")->modifiedAt, CloudSaveSnapshot::neverPlayed);
        if (c.remoteDate) fresh.put(remoteSlot("runner", "{\"played\":1}", *c.remoteDate, c.remoteRevision));
        ASSERT_EQ(m->pass(), Outcome::complete);
        std::string traffic;
        for (const auto& request : fresh.requests())
            if (request.path == "/api/sync/runner") traffic += request.method;
        EXPECT_EQ(traffic, c.traffic);
        EXPECT_EQ(fresh.slot("runner")->payload, c.held);
        EXPECT_EQ(savetest::text(m->local("runner")->payload), c.held);
        m->coordinator.stop();
    }

    // A state rewritten without play keeps the time of the state it holds: it still loses to a later play.
    auto& fresh = startOver();
    m->save("runner", "{\"played here\":1}");
    const Date played = m->local("runner")->modifiedAt;
    clock.advance(100);
    // Written 100 s after the play but dated at the play itself. The copy from elsewhere is 10 s
    // later than that play and wins; had the rewrite taken the current time, the local copy would
    // look 90 s newer and go up instead.
    m->store.save(savetest::bytes("{\"played here\":1,\"clock\":2}"), "runner", false);
    EXPECT_EQ(m->local("runner")->modifiedAt, played);
    fresh.put(remoteSlot("runner", "{\"played elsewhere\":1}", wireDate(played.sinceReference + 10)));
    ASSERT_EQ(m->pass(), Outcome::complete);
    EXPECT_EQ(m->games["runner"], "{\"played elsewhere\":1}");
    m->coordinator.stop();
}

// The loop's minute, the debounce and the retry delays go on while the machine sleeps: a wait that ended during
// the sleep is over at the wake.
TEST_F(CloudSyncCoordinatorTest, WaitsCountTheTimeTheMachineSlept) {
    ASSERT_EQ(m->pass(), Outcome::complete);
    // The tick is due 60 s after the start, one second before the wake.
    clock.sleep(61);
    // Also waits for the pass to end, so that the next save does not fall into a pass still
    // running.
    ASSERT_TRUE(drainUntil(queue, [&] { return m->outcomes.size() == 2 && !m->coordinator.passUnderWay(); }))
        << "the loop's tick came due during the sleep";

    m->save("runner", "{\"before the sleep\":1}");
    // The save's 5 s wait ends one second before the wake.
    clock.sleep(6);
    ASSERT_TRUE(drainUntil(queue, [&] { return m->outcomes.size() == 3 && !m->coordinator.passUnderWay(); }));
    EXPECT_EQ(sync.slot("runner")->payload, "{\"before the sleep\":1}") << "the debounced pass ran at the wake";

    sync.setFault(LoopbackSync::Fault::serverError);
    m->save("runner", "{\"failing\":1}");
    // Lets the debounced pass run and fail while awake, which sets the first retry for 2 s later.
    m->advance(5);
    ASSERT_EQ(m->outcomes.back(), Outcome::failed);
    // The fault is lifted before the sleep, so the retry that runs at the wake can succeed.
    sync.setFault(LoopbackSync::Fault::none);
    const std::size_t failed = m->outcomes.size();
    clock.sleep(3);
    ASSERT_TRUE(drainUntil(queue, [&] { return m->outcomes.size() > failed && !m->coordinator.passUnderWay(); }))
        << "the 2 s retry came due during the sleep";
    EXPECT_EQ(m->outcomes.back(), Outcome::complete);
    m->coordinator.stop();
}

TEST_F(CloudSyncCoordinatorTest, TwoMachinesConverge) {
    auto other = machine();
    m->save("runner", "{\"played on\":\"one\"}");
    EXPECT_EQ(m->pass(), Outcome::complete);
    EXPECT_EQ(other->pass(), Outcome::complete);
    EXPECT_EQ(other->games["runner"], "{\"played on\":\"one\"}");

    // Played on the second machine later: the next passes carry it back.
    clock.advance(30);
    other->save("runner", "{\"played on\":\"two\"}");
    // Five seconds bring the debounced upload; the minute after it brings the first machine's
    // tick, which fetches the copy.
    other->advance(5);
    m->advance(60);
    EXPECT_EQ(m->games["runner"], "{\"played on\":\"two\"}");
    // A download keeps the service's revision. With a new one on each machine, the copies would
    // look different forever and keep being sent back and forth.
    EXPECT_EQ(m->local("runner")->revision, other->local("runner")->revision);

    // What was applied is on disk: a restarted first machine loads it, and its signature checks out.
    GameSaveStore reopened(m->store.directory(), [this] { return clock.now(); },
                           [](const CloudSaveSnapshot& snapshot) { return snapshot.hasValidSignature(key); });
    std::string loaded;
    reopened.load("runner", [&](const auto& payload) { loaded = savetest::text(payload); });
    EXPECT_EQ(loaded, "{\"played on\":\"two\"}");

    // A document altered on the way is refused and changes nothing.
    clock.advance(30);
    other->save("runner", "{\"played on\":\"two, later\"}");
    other->advance(5);
    EXPECT_EQ(other->outcomes.back(), Outcome::complete);
    EXPECT_EQ(sync.slot("runner")->payload, "{\"played on\":\"two, later\"}");
    // Set after the upload, so the service holds the good copy and only the document the first
    // machine fetches is altered.
    sync.setDocumentHook([](nlohmann::json& d) { d["payload"] = "eyJjaGVhdCI6MX0="; });
    EXPECT_EQ(m->pass(), Outcome::failed);
    // The game keeps the last state it accepted.
    EXPECT_EQ(m->games["runner"], "{\"played on\":\"two\"}");
}

}  // namespace
}  // namespace lumetto
