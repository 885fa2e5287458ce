/*
 * Drives LeaderboardService over real HTTP against a loopback server, with the queue of pending
 * runs in a temporary defaults file. A test scripts the server's replies, starts an operation and
 * then drains the manual queue until the callback has run. It checks two sides: what the callback
 * and the stored queue hold, and which requests the server recorded. The cases go from the outcome
 * of a single post, through queueing, flushing and restarts, to board and profile requests and the
 * refusal of tokens that must not be sent.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "LeaderboardTestSupport.h"

namespace lumetto {
namespace {

using namespace test;
using Kind = LeaderboardService::PostOutcome::Kind;
const std::string runsPath = "/api/leaderboards/runs";

class LeaderboardServiceTest : public ::testing::Test, public ServiceFixture {
protected:
    // Turns the callback into a return value. An empty answer is a normal result, given when the
    // run was only queued or not accepted, so a separate flag tells "called with nothing" from
    // "not called yet". A service that skips the callback fails here on the timeout.
    std::optional<LeaderboardSubmission> submit(const LeaderboardRun& run, std::optional<std::string> token) {
        bool done = false;
        std::optional<LeaderboardSubmission> answer;
        service->submit(run, token, [&](std::optional<LeaderboardSubmission> submission) {
            answer = submission;
            done = true;
        });
        EXPECT_TRUE(drainUntil(queue, [&] { return done; }));
        return answer;
    }
    // The completion carries no result, so tests judge a flush by the queue it leaves and by the
    // requests the server saw.
    void flush(const std::string& token) {
        bool done = false;
        service->flushPendingRuns(token, [&] { done = true; });
        EXPECT_TRUE(drainUntil(queue, [&] { return done; }));
    }
    // Reads the runs back through the service in stored order. Entries that cannot be decoded are
    // missing from the list, so an empty list does not prove that the key is gone.
    std::vector<std::string> queuedIds() {
        std::vector<std::string> ids;
        for (const auto& run : service->loadPendingRuns()) ids.push_back(run.runId);
        return ids;
    }
    // T has to be named at each call, because it cannot be deduced from a lambda passed as
    // std::function. The result is empty only after a timeout, which the expectation has already
    // reported, so callers may go on to look inside it.
    template <class T>
    std::optional<net::ServiceResult<T>> wait(const std::function<void(net::ServiceCallback<T>)>& start) {
        std::optional<net::ServiceResult<T>> result;
        start([&](net::ServiceResult<T> r) { result.emplace(std::move(r)); });
        EXPECT_TRUE(drainUntil(queue, [&] { return result.has_value(); }));
        return result;
    }
};

// "Accepted" means that the service is finished with the run, not that the run was ranked. 400 and
// 409 belong there because sending the same run again would change nothing, while 500, 429 and a
// reply that is not HTTP are worth another try. A connection that drops without a reply is kept
// apart as failed.
TEST_F(LeaderboardServiceTest, PostOutcomeTable) {
    struct Case {
        const char* name;
        LoopbackReply reply;
        Kind kind;
        std::optional<std::int64_t> rank;
    } cases[] = {
        {"201 with a rank", LoopbackReply::json(201, R"({"rank": 12, "qualified": true})"), Kind::accepted, 12},
        {"200 empty body", LoopbackReply::json(200, ""), Kind::accepted, std::nullopt},
        {"200 not an object", LoopbackReply::json(200, "[1]"), Kind::accepted, std::nullopt},
        {"400 refused for good", LoopbackReply::json(400), Kind::accepted, std::nullopt},
        {"409 already held", LoopbackReply::json(409), Kind::accepted, std::nullopt},
        {"500", LoopbackReply::json(500), Kind::retryLater, std::nullopt},
        {"429", LoopbackReply::json(429), Kind::retryLater, std::nullopt},
        {"not HTTP", LoopbackReply::notHttpReply(), Kind::retryLater, std::nullopt},
        {"dropped connection", LoopbackReply::dropConnection(), Kind::failed, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.script("POST", runsPath, {c.reply});
        std::optional<LeaderboardService::PostOutcome> outcome;
        // Every row posts the same run id. That works because postRun is called directly; submit
        // sends nothing for a run that is still queued, as SameRunTwiceIsSentOnce shows.
        service->postRun(makeRun(runIdA), "tok", [&](auto o) { outcome = o; });
        ASSERT_TRUE(drainUntil(queue, [&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->kind, c.kind);
        // Folds a missing submission and a submission without a rank into one empty value. The
        // first row gives 12; the 200 with an empty body gives nothing, and so does the 409.
        EXPECT_EQ(outcome->submission && outcome->submission->rank ? outcome->submission->rank : std::nullopt, c.rank);
    }
    // The log holds the posts of every row, so index 0 is the one answered with 201.
    auto posted = server.requestsTo("POST", runsPath);
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted[0].header("authorization"), "Bearer tok");
    EXPECT_EQ(posted[0].header("content-type"), "application/json");
    // Ids are lower case in memory and upper case on the wire: runIdA ends in "a" but is sent
    // ending in "A".
    EXPECT_EQ(nlohmann::json::parse(posted[0].body)["runId"], "00000000-0000-4000-8000-00000000000A");
}

TEST_F(LeaderboardServiceTest, UnreachableServiceFailsThePost) {
    // Nothing is expected to listen on port 1 of the loopback address, so the connection itself
    // fails and no reply exists to classify.
    auto down = makeService("http://127.0.0.1:1");
    std::optional<LeaderboardService::PostOutcome> outcome;
    down->postRun(makeRun(runIdA), "tok", [&](auto o) { outcome = o; });
    ASSERT_TRUE(drainUntil(queue, [&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->kind, Kind::failed);
}

// A run is stored before it is posted and leaves the queue once it is accepted. A check of the
// answer alone would miss a run left behind, which the next flush would post again.
TEST_F(LeaderboardServiceTest, SubmitQueuesPostsAndRemovesAcceptedRuns) {
    server.script("POST", runsPath, {LoopbackReply::json(201, R"({"rank": 12, "qualified": true})")});
    auto answer = submit(makeRun(runIdA), "tok");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->rank, 12);
    EXPECT_EQ(answer->qualified, true);
    // Removing the last queued run removes the key itself.
    EXPECT_FALSE(defaults->contains(LeaderboardService::queueKey));
}

// The callback must still run when there is no token, or submit() would time out. The runs stay in
// the order they were submitted, which is the order a later flush posts them in.
TEST_F(LeaderboardServiceTest, SubmitWithoutTokenQueuesAndSendsNothing) {
    EXPECT_FALSE(submit(makeRun(runIdA), std::nullopt));
    EXPECT_FALSE(submit(makeRun(runIdB), std::nullopt));
    EXPECT_EQ(queuedIds(), (std::vector<std::string>{runIdA, runIdB}));
    EXPECT_TRUE(server.requests().empty());
}

// The 500 leaves the run queued. The second submit finds its id there, answers with nothing and
// sends nothing; sending it again is left to a flush.
TEST_F(LeaderboardServiceTest, SameRunTwiceIsSentOnce) {
    server.script("POST", runsPath, {LoopbackReply::json(500)});
    EXPECT_FALSE(submit(makeRun(runIdA), "tok"));
    EXPECT_FALSE(submit(makeRun(runIdA), "tok"));
    EXPECT_EQ(server.requestsTo("POST", runsPath).size(), 1u);
    EXPECT_EQ(queuedIds(), std::vector<std::string>{runIdA});
}

TEST_F(LeaderboardServiceTest, RefusedRunsStayQueuedUntilAFlushGetsThemThrough) {
    server.script("POST", runsPath, {LoopbackReply::json(500)});
    EXPECT_FALSE(submit(makeRun(runIdA), "tok"));
    EXPECT_EQ(queuedIds(), std::vector<std::string>{runIdA});
    server.script("POST", runsPath, {LoopbackReply::json(201, "{}")});
    flush("tok");
    EXPECT_TRUE(queuedIds().empty());
    // One request came from the submit that got the 500, the other from the flush.
    EXPECT_EQ(server.requestsTo("POST", runsPath).size(), 2u);
}

TEST_F(LeaderboardServiceTest, FlushKeepsOnlyRunsToRetry) {
    // Submitting without a token fills the queue with three runs and causes no traffic, so the log
    // below holds the flush's posts alone.
    for (const char* id : {runIdA, runIdB, runIdC}) submit(makeRun(id), std::nullopt);
    // Replies are handed out in request order and the flush posts in queue order, so A gets 500, B
    // gets 200 and C gets 400. The 500 must not stop the flush: B and C are still sent and leave
    // the queue, and only A is kept.
    server.script("POST", runsPath,
                  {LoopbackReply::json(500), LoopbackReply::json(200, "{}"), LoopbackReply::json(400)});
    flush("tok");
    EXPECT_EQ(queuedIds(), std::vector<std::string>{runIdA});
    auto posted = server.requestsTo("POST", runsPath);
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(nlohmann::json::parse(posted[2].body)["runId"], "00000000-0000-4000-8000-00000000000C");
}

TEST_F(LeaderboardServiceTest, FlushOfAnEmptyQueueRemovesTheKey) {
    // The service removes the key along with the last run, so the stored empty list is written by
    // hand. A flush has to clear it as well, without sending anything.
    defaults->setData(LeaderboardService::queueKey, {'[', ']'});
    flush("tok");
    EXPECT_FALSE(defaults->contains(LeaderboardService::queueKey));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(LeaderboardServiceTest, RunsQueuedDuringAFlushSurviveIt) {
    submit(makeRun(runIdA), std::nullopt);
    // The reply is held back for 0.3 seconds so that the flush is still in flight when the second
    // run is queued.
    server.script("POST", runsPath, {LoopbackReply::json(200, "{}").after(0.3)});
    bool flushed = false;
    service->flushPendingRuns("tok", [&] { flushed = true; });
    // This wait watches the server's log and does not drain the queue, so work that the reply puts
    // on the queue stays undone until B has been stored.
    ASSERT_TRUE(LoopbackService::waitFor([&] { return !server.requestsTo("POST", runsPath).empty(); }));
    // Queued while the flush waits on the network.
    service->submit(makeRun(runIdB), std::nullopt, nullptr);
    ASSERT_TRUE(drainUntil(queue, [&] { return flushed; }));
    // The flush has to take A out of the queue as it stands at the end. Writing back what remained
    // of the list it started with would lose B.
    EXPECT_EQ(queuedIds(), std::vector<std::string>{runIdB});
}

TEST_F(LeaderboardServiceTest, OneUnreadableQueuedRunLeavesTheOthersReadable) {
    submit(makeRun(runIdA), std::nullopt);
    submit(makeRun(runIdB), std::nullopt);
    auto stored = nlohmann::json::parse(leaderboardwire::encodeRuns(service->loadPendingRuns()));
    // The broken entry goes in at index 1, between the two good runs, so A is still at index 0 for
    // the next line.
    stored.insert(stored.begin() + 1, nlohmann::json{{"runId", "broken"}});
    // Fractional seconds are refused in a stored run, so this spoils A too. Of the three entries,
    // A, broken and B, only the last can still be read, which shows that reading goes on past a
    // bad entry.
    stored[0]["completedAt"] = "2025-03-01T10:00:00.5Z";
    const std::string text = stored.dump();
    defaults->setData(LeaderboardService::queueKey, Defaults::Bytes(text.begin(), text.end()));
    EXPECT_EQ(queuedIds(), std::vector<std::string>{runIdB});
    // A queue value that is no JSON at all reads as empty and is left for the next save to replace.
    defaults->setData(LeaderboardService::queueKey, {'{', 'x'});
    EXPECT_TRUE(queuedIds().empty());
    EXPECT_TRUE(defaults->contains(LeaderboardService::queueKey));
}

TEST_F(LeaderboardServiceTest, QueueIsBoundedByDroppingTheOldestRuns) {
    std::vector<LeaderboardRun> runs;
    for (std::size_t i = 0; i < LeaderboardService::maxQueuedRuns; ++i) {
        char id[40];
        // Gives numbered ids in hexadecimal, padded to twelve digits and counted from 1, so the
        // oldest run ends in 001 and the next in 002. An id has 36 characters and fits the buffer
        // with its terminator.
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012zx", i + 1);
        runs.push_back(makeRun(id));
    }
    // Saves a queue that is exactly full in one step, so the submit below is the first to go over
    // the limit.
    service->savePendingRuns(runs);
    submit(makeRun("ffffffff-0000-4000-8000-000000000000"), std::nullopt);
    auto ids = queuedIds();
    ASSERT_EQ(ids.size(), LeaderboardService::maxQueuedRuns);
    // Going one over the limit drops the oldest run, the one ending in 001, so 002 now leads. The
    // new run stands last, and the length is back at the limit.
    EXPECT_EQ(ids.front(), "00000000-0000-4000-8000-000000000002");
    EXPECT_EQ(ids.back(), "ffffffff-0000-4000-8000-000000000000");
}

TEST_F(LeaderboardServiceTest, QueueSurvivesARestartAndASigkillDuringThePost) {
    // The reply is held for 30 seconds, so the child is killed while its post is still unanswered.
    server.script("POST", runsPath, {LoopbackReply::json(201, "{}").after(30)});
    const auto file = defaults->file();
    const std::string url = server.baseUrl();
    // Only the calling thread exists in a forked child, so the child builds its own defaults,
    // clock, queue and service from the file path and the URL instead of using the fixture's. The
    // loopback server keeps running in the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Defaults childDefaults(file);
        ManualClock childClock;
        ManualQueue childQueue(childClock);
        LeaderboardService childService(url, childDefaults, {}, childQueue);
        childService.submit(makeRun(runIdA), std::string("tok"), nullptr);
        // pause() returns after a handled signal, hence the loop. The child must not leave this
        // block, or it would run the rest of the test as a second copy of the parent.
        for (;;) ::pause();
    }
    // Once the request has arrived the child is past the point where the run must be on disk.
    // Killing it earlier would not test that the run is stored before it is sent.
    ASSERT_TRUE(LoopbackService::waitFor([&] { return !server.requestsTo("POST", runsPath).empty(); }));
    ::kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so that it cannot be using the defaults file when the
    // file is opened again below.
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    // The next start finds the run and sends it once the service answers again.
    defaults = std::make_unique<Defaults>(file);
    // Rebuilt over the reopened defaults, as a fresh start would do it. The earlier service was
    // made with the Defaults object that has just been replaced.
    service = makeService();
    EXPECT_EQ(queuedIds(), std::vector<std::string>{runIdA});
    // The scripted 30-second reply would outlast the ten seconds that drainUntil allows, so the
    // flush gets an immediate one.
    server.script("POST", runsPath, {LoopbackReply::json(201, "{}")});
    flush("tok");
    EXPECT_TRUE(queuedIds().empty());
    // The run went out twice, once from the killed child and once from the flush. A service that
    // already held it could answer 409, which also counts as accepted.
    EXPECT_EQ(server.requestsTo("POST", runsPath).size(), 2u);
}

TEST_F(LeaderboardServiceTest, BoardRequestCarriesTheQueryAndTheStoredTokenOnlyWhenThereIsOne) {
    const std::string board = R"({"gameId":"runner","rulesVersion":1,"entries":[]})";
    server.script("GET", "/api/leaderboards/runner", {LoopbackReply::json(200, board)});
    // Takes no token argument: fetchBoard asks the fixture's provider, which reads storedToken
    // when it is called. Setting storedToken between two fetches is therefore enough, and the
    // service need not be rebuilt.
    auto fetch = [&] {
        return wait<LeaderboardResponse>([&](auto done) { service->fetchBoard("runner", "normal", "medium", done); });
    };
    ASSERT_TRUE(fetch()->ok());
    storedToken = "secret";
    ASSERT_TRUE(fetch()->ok());
    auto sent = server.requestsTo("GET", "/api/leaderboards/runner");
    ASSERT_EQ(sent.size(), 2u);
    // The caller gives only the mode and the difficulty; the service adds the nearby view itself.
    EXPECT_EQ(sent[0].target, "/api/leaderboards/runner?mode=normal&difficulty=medium&view=nearby");
    EXPECT_FALSE(sent[0].header("authorization"));
    EXPECT_EQ(sent[1].header("authorization"), "Bearer secret");
}

// No replies are scripted and the results are ignored, because only the requested path matters. A
// slash inside an id becomes %2F and cannot start a new segment. An id that is just ".." gets its
// dots encoded too, since a plain ".." segment means the parent path; the dots inside the longer
// id can stay.
TEST_F(LeaderboardServiceTest, GameIdsArePercentEncodedIntoOnePathSegment) {
    wait<LeaderboardResponse>([&](auto done) { service->fetchBoard("a b/../c", "normal", "normal", done); });
    wait<LeaderboardResponse>([&](auto done) { service->fetchBoard("..", "normal", "normal", done); });
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0].path, "/api/leaderboards/a%20b%2F..%2Fc");
    EXPECT_EQ(server.requests()[1].path, "/api/leaderboards/%2E%2E");
}

// Each row must end in its own kind of error, and only a real HTTP error carries a status. The
// unreadable row is valid JSON without the required keys. The too large row is 2 MiB of spaces,
// which is no JSON either, so getting a transport error instead of a decoding error shows that the
// size limit acts before the body is parsed.
TEST_F(LeaderboardServiceTest, FetchFailuresCarryWhatWentWrong) {
    using EKind = net::ServiceError::Kind;
    struct Case {
        const char* name;
        LoopbackReply reply;
        EKind kind;
        std::optional<long> status;
    } cases[] = {
        {"404", LoopbackReply::json(404), EKind::status, 404},
        {"not HTTP", LoopbackReply::notHttpReply(), EKind::badServerResponse, std::nullopt},
        {"dropped", LoopbackReply::dropConnection(), EKind::transport, std::nullopt},
        {"unreadable", LoopbackReply::json(200, R"({"profile":{}})"), EKind::decoding, std::nullopt},
        {"too large", LoopbackReply::json(200, std::string(2 << 20, ' ')), EKind::transport, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.script("GET", "/api/profile", {c.reply});
        auto result = wait<PlayerProfile>([&](auto done) { service->fetchProfile("tok", done); });
        ASSERT_FALSE(result->ok());
        EXPECT_EQ(result->error().kind, c.kind);
        EXPECT_EQ(net::statusCode(result->error()), c.status);
    }
}

TEST_F(LeaderboardServiceTest, ProfileOperationsSendTheirBodies) {
    const std::string envelope =
        R"({"profile":{"publicName":"Ann","avatarSeed":"new","createdAt":"2025-01-01T00:00:00Z","updatedAt":"2025-01-02T00:00:00Z"}})";
    // A rename succeeds on a bare 204: its result type holds nothing, so no body is needed. The
    // avatar change answers with a full profile, which is decoded.
    server.script("PUT", "/api/profile", {LoopbackReply::json(204)});
    server.script("PUT", "/api/profile/avatar", {LoopbackReply::json(200, envelope)});
    server.script(
        "GET", "/api/leaderboards/summary",
        {LoopbackReply::json(200, R"({"availableGameIds":[],"activePlayerCount":4,"activityWindowMinutes":2})")});
    EXPECT_TRUE((wait<std::monostate>([&](auto done) { service->updateName("Ann", "tok", done); })->ok()));
    auto avatar = wait<PlayerProfile>([&](auto done) { service->updateAvatar("new", "tok", done); });
    ASSERT_TRUE(avatar->ok());
    EXPECT_EQ(avatar->value().avatarSeed, "new");
    auto summary = wait<LeaderboardSummary>([&](auto done) { service->fetchSummary(done); });
    ASSERT_TRUE(summary->ok());
    EXPECT_EQ(summary->value().activePlayerCount, 4);
    // Each operation was waited for before the next began, so the log's order is the call order:
    // name, avatar, summary.
    auto log = server.requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].body, R"({"publicName":"Ann"})");
    EXPECT_EQ(log[1].body, R"({"avatarSeed":"new"})");
    EXPECT_FALSE(log[2].header("authorization"));
}

TEST_F(LeaderboardServiceTest, TokensNeverGoOutOverPlainHttpToARemoteHost) {
    // The .invalid domain is reserved and does not resolve. A request that was tried would end as
    // a transport error, so the invalidUrl kind shows that it was refused beforehand. Plain HTTP
    // to the loopback address is allowed, as the other tests use it with a token.
    auto remote = makeService("http://example.invalid");
    auto result = wait<PlayerProfile>([&](auto done) { remote->fetchProfile("tok", done); });
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().kind, net::ServiceError::Kind::invalidUrl);
    // A base URL that cannot be parsed must still reach the callback as an error, even for a
    // request without a token.
    auto malformed = makeService("not a url");
    auto board =
        wait<LeaderboardResponse>([&](auto done) { malformed->fetchBoard("snake", "normal", "normal", done); });
    ASSERT_FALSE(board->ok());
}

// A token holding a line break would end "Authorization" and add headers of its own: every request that carries
// it is refused before anything is sent, as cloud sync refuses it.
TEST_F(LeaderboardServiceTest, UnsafeTokensAreRefusedByEveryRequestThatCarriesThem) {
    const std::string injected = "tok\r\nX-Injected: yes";
    using Check = std::function<std::optional<net::ServiceError>(const std::string& token)>;
    // Gives nothing both for a request that never answered and for one that succeeded, so the
    // single assertion on the error below catches either.
    auto errorOf = [](const auto& result) -> std::optional<net::ServiceError> {
        if (!result || result->ok()) return std::nullopt;
        return result->error();
    };
    const std::vector<std::pair<const char*, Check>> requests = {
        {"board",
         [&](const std::string& token) {
             // The board request takes its token from the provider and not from an argument, so
             // the bad token is planted there and removed again after the call.
             storedToken = token;
             auto result =
                 wait<LeaderboardResponse>([&](auto done) { service->fetchBoard("snake", "normal", "normal", done); });
             storedToken.reset();
             return errorOf(result);
         }},
        {"profile",
         [&](const std::string& token) {
             return errorOf(wait<PlayerProfile>([&](auto done) { service->fetchProfile(token, done); }));
         }},
        {"name",
         [&](const std::string& token) {
             return errorOf(wait<std::monostate>([&](auto done) { service->updateName("Ann", token, done); }));
         }},
        {"avatar",
         [&](const std::string& token) {
             return errorOf(wait<PlayerProfile>([&](auto done) { service->updateAvatar("s", token, done); }));
         }},
    };
    // The expected error comes from the shared token check, so every request has to give that same
    // message; the next check pins its wording.
    const auto expected = net::refuseUnsafeToken(injected);
    ASSERT_TRUE(expected);
    EXPECT_EQ(expected->message, "the access token holds control characters");
    // The length 6 is needed because a string built from the bare literal would stop at the zero
    // byte and hold just "nul", a harmless token.
    for (const std::string& bad : {injected, std::string("tok\n"), std::string("nul\0in", 6)}) {
        for (const auto& [name, check] : requests) {
            SCOPED_TRACE(name);
            auto error = check(bad);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind, net::ServiceError::Kind::invalidToken);
            EXPECT_EQ(error->message, expected->message);
        }
        // A run posted with it stays queued.
        EXPECT_FALSE(submit(makeRun(runIdA), bad));
        // From the second token on, the run is already queued and submit sends nothing for that
        // reason alone. The flush is what tries each bad token on a queued run, and it must keep
        // the run instead of dropping it.
        flush(bad);
        EXPECT_EQ(queuedIds(), std::vector<std::string>{runIdA});
    }
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace lumetto
