/*
 * Checks the leaderboard model by scripting HTTP replies on a loopback server and watching the
 * model's state after an operation. The board and the profile have separate states but share the
 * service, the token and the current time. An operation sends its requests, updates state as
 * replies arrive through the queue and then reports through its done callback, even when it
 * decides to do nothing. Scripting a path again replaces its earlier replies, so a test can change
 * the service's answer between two operations.
 */
#include <gtest/gtest.h>

#include "LeaderboardTestSupport.h"
#include "leaderboard/LeaderboardModel.h"

namespace lumetto {
namespace {

using namespace test;
using BoardKind = LeaderboardModel::BoardState::Kind;
using ProfileKind = LeaderboardModel::ProfileState::Kind;

// An omitted renamedAt or playerId leaves the key out instead of writing null. Without them the
// model sees no rename wait and has to recognise the player by avatar seed.
std::string profileJson(const std::string& name, const std::string& seed, std::optional<std::string> renamedAt = {},
                        std::optional<std::string> playerId = {}) {
    nlohmann::json profile{{"publicName", name},
                           {"avatarSeed", seed},
                           {"createdAt", "2025-01-01T00:00:00Z"},
                           {"updatedAt", "2025-01-02T00:00:00Z"}};
    if (renamedAt) profile["renamedAt"] = *renamedAt;
    if (playerId) profile["playerId"] = *playerId;
    return nlohmann::json{{"profile", profile}}.dump();
}

std::string boardJson(const std::string& gameId, const std::vector<std::pair<std::string, std::string>>& rows) {
    // Created as an array so that an empty row list is written as []; a default json value would
    // be written as null.
    auto entries = nlohmann::json::array();
    int rank = 1;
    for (const auto& [playerId, seed] : rows)
        entries.push_back({{"rank", rank++}, {"playerId", playerId}, {"publicName", "P"}, {"avatarSeed", seed}});
    return nlohmann::json{{"gameId", gameId}, {"rulesVersion", 1}, {"entries", entries}}.dump();
}

// The window of 7 differs from the model's starting 2, and -5 is out of range, so a test can tell
// that the summary was read and its count clamped.
const std::string summaryJson = R"({"availableGameIds":[],"activePlayerCount":-5,"activityWindowMinutes":7})";

// ServiceFixture is a base, so its server, queue and service exist before the model member is
// built. Token and time are declared ahead of the model and read through lambdas, which lets a
// test change the token midway.
class LeaderboardModelTest : public ::testing::Test, public ServiceFixture {
protected:
    LeaderboardModelTest() {
        token = "tok";
        server.script("GET", "/api/leaderboards/summary", {LoopbackReply::json(200, summaryJson)});
    }
    // Starts one operation and drains the queue until its callback has run. A failed ASSERT here
    // leaves just this helper; the calling test goes on.
    void run(const std::function<void(LeaderboardModel::Done)>& operation) {
        bool done = false;
        operation([&] { done = true; });
        ASSERT_TRUE(drainUntil(queue, [&] { return done; }));
    }
    void loadProfile(const std::string& json) {
        server.script("GET", "/api/profile", {LoopbackReply::json(200, json)});
        run([&](auto done) { model.loadProfile(done); });
        ASSERT_EQ(model.profileState().kind, ProfileKind::loaded);
    }

    std::optional<std::string> token;
    Date now = Date::fromUnix(1740823200);  // 2025-03-01T10:00:00Z
    LeaderboardModel model{*service, [this] { return token; }, [this] { return now; }};
};

// The name is trimmed before it is measured: "  ab  " has 2 characters left and fails, 16 letters
// pass and 17 fail. Trimming includes Unicode spaces such as U+3000 and U+00A0, but a tab or line
// break inside the name is refused. The invalid bytes sit in a literal of their own because a hex
// escape would also swallow the letters a, b and c.
TEST(LeaderboardModelRules, PublicNameRule) {
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        {"  ab  ", false},
        {"abc", true},
        {"Player_One-2", true},
        {"abcdefghijklmnopq", false},
        {"abcdefghijklmnop", true},
        {"José", false},
        {"two\twords", false},
        {"\u3000Ann\u00A0\n", true},
        {"a\nb c", false},
        {"Ann!", false},
        {"\xff\xfe"
         "abc",
         false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(LeaderboardModel::isValidPublicName(c.name), c.valid) << c.name;
    EXPECT_EQ(LeaderboardModel::trimmedName("\u2003 Ann Lee\u2029"), "Ann Lee");
}

// Loading is the starting state, not a sign of a request under way. An absent player count means
// unknown, which differs from 0.
TEST_F(LeaderboardModelTest, StartsOnTheOverallBoard) {
    EXPECT_EQ(model.boardState().kind, BoardKind::loading);
    EXPECT_EQ(model.profileState().kind, ProfileKind::loading);
    EXPECT_EQ(model.selectedGameId(), "overall");
    EXPECT_EQ(model.difficulty(), "normal");
    EXPECT_EQ(model.availableGameIds().size(), 10u);
    EXPECT_EQ(model.activityWindowMinutes(), 2);
    EXPECT_FALSE(model.activePlayerCount());
}

TEST_F(LeaderboardModelTest, ReloadTakesTheSummaryAndTheBoard) {
    server.script("GET", "/api/leaderboards/overall", {LoopbackReply::json(200, boardJson("overall", {{"p1", "s"}}))});
    // Counts notifications, not replies: the summary and the board come from two requests but are
    // published in one step.
    int changes = 0;
    model.onChange = [&] { ++changes; };
    run([&](auto done) { model.reload(done); });
    EXPECT_EQ(model.boardState().kind, BoardKind::loaded);
    EXPECT_EQ(model.entries().size(), 1u);
    EXPECT_EQ(model.activePlayerCount(), 0);  // the service's -5, clamped
    EXPECT_EQ(model.activityWindowMinutes(), 7);
    EXPECT_EQ(changes, 2);  // loading, then loaded
}

TEST_F(LeaderboardModelTest, EitherFailureOfAReloadShowsTheMessage) {
    for (const std::string failing : {"/api/leaderboards/summary", "/api/leaderboards/overall"}) {
        SCOPED_TRACE(failing);
        server.script("GET", "/api/leaderboards/summary", {LoopbackReply::json(200, summaryJson)});
        server.script("GET", "/api/leaderboards/overall", {LoopbackReply::json(200, boardJson("overall", {}))});
        server.script("GET", failing, {LoopbackReply::json(503)});
        run([&](auto done) { model.reload(done); });
        EXPECT_EQ(model.boardState().kind, BoardKind::failed);
        EXPECT_EQ(model.boardState().message, "Cannot load scores. Try again.");
        // With a good summary and a failed board, the summary's count, clamped to 0, would show
        // here if half a reload were applied.
        EXPECT_FALSE(model.activePlayerCount());
    }
}

TEST_F(LeaderboardModelTest, SelectGameTakesOnlyKnownBoardsAndTheRunnersDifficulty) {
    server.script("GET", "/api/leaderboards/runner", {LoopbackReply::json(200, boardJson("runner", {}))});
    // An unknown id changes nothing and sends nothing, yet done is still called, which is what
    // lets run finish.
    run([&](auto done) { model.selectGame("miner", done); });
    EXPECT_EQ(model.selectedGameId(), "overall");
    EXPECT_TRUE(server.requests().empty());
    run([&](auto done) { model.selectGame("runner", done); });
    EXPECT_EQ(model.difficulty(), "medium");
    auto sent = server.requestsTo("GET", "/api/leaderboards/runner");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].query, "mode=normal&difficulty=medium&view=nearby");
}

TEST_F(LeaderboardModelTest, AnAnswerForAnEarlierBoardIsDropped) {
    server.script("GET", "/api/leaderboards/snake", {LoopbackReply::json(200, boardJson("snake", {{"s", "x"}}))});
    server.script("GET", "/api/leaderboards/pong",
                  {LoopbackReply::json(200, boardJson("pong", {{"p1", "x"}, {"p2", "y"}}))});
    // Both selections are under way at once. Snake's board has one row and pong's two, so the row
    // count shows whose answer was kept; the dropped one still calls its done.
    bool snakeDone = false;
    model.selectGame("snake", [&] { snakeDone = true; });
    run([&](auto done) { model.selectGame("pong", done); });
    EXPECT_TRUE(snakeDone);
    EXPECT_EQ(model.selectedGameId(), "pong");
    EXPECT_EQ(model.entries().size(), 2u);
}

TEST_F(LeaderboardModelTest, LiveActivityAndQuietRefresh) {
    model.applyLiveActivity(-4);
    EXPECT_EQ(model.activePlayerCount(), 0);
    EXPECT_EQ(model.activityWindowMinutes(), 2);

    // While the board still loads, a refresh does nothing.
    run([&](auto done) { model.refreshIfShowing({"overall"}, done); });
    EXPECT_TRUE(server.requests().empty());

    server.script("GET", "/api/leaderboards/snake", {LoopbackReply::json(200, boardJson("snake", {}))});
    run([&](auto done) { model.selectGame("snake", done); });
    server.script("GET", "/api/leaderboards/snake", {LoopbackReply::json(200, boardJson("snake", {{"a", "b"}}))});
    int changes = 0;
    model.onChange = [&] { ++changes; };
    run([&](auto done) { model.refreshIfShowing({"pong"}, done); });
    EXPECT_EQ(changes, 0);
    run([&](auto done) { model.refreshIfShowing({"pong", "snake"}, done); });
    EXPECT_EQ(changes, 1);  // straight to loaded, no loading state shown
    EXPECT_EQ(model.entries().size(), 1u);
    // A failed quiet refresh keeps what is shown.
    server.script("GET", "/api/leaderboards/snake", {LoopbackReply::json(500)});
    run([&](auto done) { model.refreshIfShowing({"snake"}, done); });
    EXPECT_EQ(model.boardState().kind, BoardKind::loaded);
    EXPECT_EQ(model.entries().size(), 1u);
}

// The failures differ in what they leave behind: a 500 keeps the last profile, while a 404 means
// there is none and clears it. Without a token the load fails before a request is made, which is
// why the count stays at the three earlier ones.
TEST_F(LeaderboardModelTest, ProfileLoadOutcomes) {
    loadProfile(profileJson("Ann", "s1"));
    server.script("GET", "/api/profile", {LoopbackReply::json(500)});
    run([&](auto done) { model.loadProfile(done); });
    EXPECT_EQ(model.profileState().kind, ProfileKind::failed);
    EXPECT_EQ(model.profileState().message, "Cannot load your profile. Try again.");
    EXPECT_TRUE(model.profile());  // a failure keeps the last profile
    server.script("GET", "/api/profile", {LoopbackReply::json(404)});
    run([&](auto done) { model.loadProfile(done); });
    EXPECT_EQ(model.profileState().kind, ProfileKind::missing);
    EXPECT_FALSE(model.profile());
    token.reset();
    run([&](auto done) { model.loadProfile(done); });
    EXPECT_EQ(model.profileState().kind, ProfileKind::failed);
    EXPECT_EQ(server.requestsTo("GET", "/api/profile").size(), 3u);
}

// A rename blocks the next one while renamedAt plus 30 days is later than now. From 30 January
// 10:00:00 that moment is 1 March 10:00:00, equal to now, so there is no wait; a rename one second
// later still waits.
TEST_F(LeaderboardModelTest, RenameWaitFromRenamedAt) {
    struct Case {
        const char* renamedAt;
        bool waiting;
    } cases[] = {
        {"2025-03-01T10:00:00.250Z", true}, {"2025-03-01T10:00:00Z", true},
        {"2025-01-30T10:00:00Z", false},  // exactly 30 days before now: the moment is not later
        {"2025-01-30T10:00:01Z", true},     {"2025-03-01T10:00:00", false},  // no zone: unreadable, so no wait
    };
    for (const auto& c : cases) {
        loadProfile(profileJson("Ann", "s", std::string(c.renamedAt)));
        EXPECT_EQ(model.renameUnlockDate().has_value(), c.waiting) << c.renamedAt;
    }
}

// A name that breaks the rule, or a different name during the rename wait, is refused without a
// request; the wait doesn't apply when the trimmed name equals the current one. Otherwise the PUT
// status decides, and a 409 needs a fresh profile read to tell a taken name from a running wait.
TEST_F(LeaderboardModelTest, NameMessages) {
    struct Case {
        const char* name;
        std::string input;
        std::optional<std::string> renamedAt;
        LoopbackReply put;
        std::vector<LoopbackReply> reads;  // after the first profile load
        std::optional<std::string> message;
        bool sent;
    } cases[] = {
        {"breaks the rule", " ab ", {}, LoopbackReply::json(204), {}, LeaderboardModel::nameBreaksRule, false},
        {"other name during the wait",
         "Bob",
         "2025-02-20T00:00:00Z",
         LoopbackReply::json(204),
         {},
         LeaderboardModel::renameWaitRunning,
         false},
        {"same name during the wait",
         " Ann ",
         "2025-02-20T00:00:00Z",
         LoopbackReply::json(204),
         {LoopbackReply::json(200, profileJson("Ann", "s"))},
         std::nullopt,
         true},
        {"saved",
         "Bob",
         {},
         LoopbackReply::json(204),
         {LoopbackReply::json(200, profileJson("Bob", "s"))},
         std::nullopt,
         true},
        // The service took the name; a failed fresh read does not make the save a failure.
        {"saved, the fresh read failed",
         "Bob",
         {},
         LoopbackReply::json(204),
         {LoopbackReply::json(500)},
         std::nullopt,
         true},
        {"400", "Bob", {}, LoopbackReply::json(400), {}, LeaderboardModel::nameInvalid, true},
        {"409 taken",
         "Bob",
         {},
         LoopbackReply::json(409),
         {LoopbackReply::json(200, profileJson("Ann", "s"))},
         LeaderboardModel::nameUnavailable,
         true},
        {"409 and the wait runs",
         "Bob",
         {},
         LoopbackReply::json(409),
         {LoopbackReply::json(200, profileJson("Ann", "s", std::string("2025-02-28T00:00:00Z")))},
         LeaderboardModel::renameWaitRunning,
         true},
        {"409 then 404",
         "Bob",
         {},
         LoopbackReply::json(409),
         {LoopbackReply::json(404)},
         LeaderboardModel::nameUnavailable,
         true},
        {"409 then 500",
         "Bob",
         {},
         LoopbackReply::json(409),
         {LoopbackReply::json(500)},
         LeaderboardModel::nameNeedsReload,
         true},
        {"500", "Bob", {}, LoopbackReply::json(500), {}, LeaderboardModel::saveProfileFailed, true},
        {"no reply", "Bob", {}, LoopbackReply::dropConnection(), {}, LeaderboardModel::saveProfileFailed, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one model, so the profile goes back to Ann first. This load logs a
        // request of its own, which is why the log is cleared after it.
        loadProfile(profileJson("Ann", "s", c.renamedAt));
        server.clearLog();
        server.script("PUT", "/api/profile", {c.put});
        if (!c.reads.empty()) server.script("GET", "/api/profile", c.reads);
        run([&](auto done) { model.saveName(c.input, done); });
        EXPECT_EQ(model.nameError(), c.message);
        EXPECT_FALSE(model.isSavingProfile());
        // A success must show the new name even when the fresh read returned 500, so the name
        // can't depend on that read.
        if (!c.message) {
            EXPECT_EQ(model.profile()->publicName, LeaderboardModel::trimmedName(c.input));
        }
        auto puts = server.requestsTo("PUT", "/api/profile");
        // Curl sends a request again once when a kept-alive connection turns out dead, so a drop may log two.
        EXPECT_EQ(!puts.empty(), c.sent);
        if (!puts.empty()) {
            EXPECT_EQ(nlohmann::json::parse(puts[0].body)["publicName"], LeaderboardModel::trimmedName(c.input));
        }
    }
}

TEST_F(LeaderboardModelTest, NameWithoutTokenIsNotSent) {
    loadProfile(profileJson("Ann", "s"));
    token.reset();
    server.clearLog();
    run([&](auto done) { model.saveName("Bob", done); });
    EXPECT_EQ(model.nameError(), LeaderboardModel::saveProfileFailed);
    EXPECT_TRUE(server.requests().empty());
}

// A failed save keeps the generated seed pending, so a retry asks for the same picture and not a
// new one.
TEST_F(LeaderboardModelTest, FailedAvatarKeepsItsSeedForTheRetry) {
    loadProfile(profileJson("Ann", "old"));
    server.script("PUT", "/api/profile/avatar", {LoopbackReply::json(500)});
    run([&](auto done) { model.saveAvatar(done); });
    EXPECT_EQ(model.avatarError(), LeaderboardModel::saveAvatarFailed);
    ASSERT_TRUE(model.pendingAvatarSeed());
    // Copied, because the successful retry below clears the pending seed.
    const std::string seed = *model.pendingAvatarSeed();
    // The length of a UUID in text: 32 hex digits and 4 hyphens.
    EXPECT_EQ(seed.size(), 36u);
    server.script("PUT", "/api/profile/avatar", {LoopbackReply::json(200, profileJson("Ann", seed))});
    run([&](auto done) { model.saveAvatar(done); });
    EXPECT_FALSE(model.avatarError());
    EXPECT_FALSE(model.pendingAvatarSeed());
    auto puts = server.requestsTo("PUT", "/api/profile/avatar");
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(puts[0].body, puts[1].body);
}

// The player's id is on the first and third rows, so both must change while the second keeps its
// seed. The single request is the PUT, so the rows were updated in place.
TEST_F(LeaderboardModelTest, SavedAvatarReachesThePlayersRowsWithoutAReload) {
    server.script("GET", "/api/leaderboards/overall",
                  {LoopbackReply::json(200, boardJson("overall", {{"me", "old"}, {"you", "other"}, {"me", "old"}}))});
    run([&](auto done) { model.reload(done); });
    loadProfile(profileJson("Ann", "old", {}, std::string("me")));
    server.script("PUT", "/api/profile/avatar",
                  {LoopbackReply::json(200, profileJson("Ann", "new", {}, std::string("me")))});
    server.clearLog();
    run([&](auto done) { model.setAvatar("new", done); });
    ASSERT_EQ(model.entries().size(), 3u);
    EXPECT_EQ(model.entries()[0].avatarSeed, "new");
    EXPECT_EQ(model.entries()[1].avatarSeed, "other");
    EXPECT_EQ(model.entries()[2].avatarSeed, "new");
    EXPECT_EQ(server.requests().size(), 1u);
}

// The id decides when the profile has one: "someone" differs from "me", so the equal seed no
// longer counts. The seed is compared when the id is absent, and without a profile the row doesn't
// match.
TEST_F(LeaderboardModelTest, CurrentPlayerByIdOrElseBySeed) {
    LeaderboardEntry row;
    row.playerId = "me";
    row.avatarSeed = "seed";
    EXPECT_FALSE(model.isCurrentPlayer(row));
    loadProfile(profileJson("Ann", "seed"));
    EXPECT_TRUE(model.isCurrentPlayer(row));
    loadProfile(profileJson("Ann", "seed", {}, std::string("someone")));
    EXPECT_FALSE(model.isCurrentPlayer(row));
}

}  // namespace
}  // namespace lumetto
