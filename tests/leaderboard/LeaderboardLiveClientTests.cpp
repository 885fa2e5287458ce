/*
 * Drives the live feed client against a loopback WebSocket server, with a manual clock and queue
 * behind its timers and callbacks. A start opens the socket with the token, a first activity frame
 * goes out, and readable messages come back to the callback; a lost or refused connection leads to
 * a timed wait and another try. The clock moves when a test moves it, but the socket runs in real
 * time, so tests settle on an observed state before advancing.
 */
#include <gtest/gtest.h>

#include "LeaderboardTestSupport.h"
#include "leaderboard/LeaderboardLiveClient.h"
#include "platform/net/WebSocket.h"

namespace lumetto {
namespace {

using namespace test;
using Client = LeaderboardLiveClient;
const std::string livePath = "/api/leaderboards/live";

// The web scheme maps to its socket counterpart, https to wss and http to ws, while ws stays as it
// is. A missing port is filled in from the scheme, and a base path is kept with one slash before
// the feed path.
TEST(LeaderboardLiveRules, FeedUrlSchemeMapping) {
    struct Case {
        const char* base;
        std::optional<std::string> feed;
    } cases[] = {
        {"https://api.example.com", "wss://api.example.com:443/api/leaderboards/live"},
        {"https://api.example.com:8443/base/", "wss://api.example.com:8443/base/api/leaderboards/live"},
        {"http://127.0.0.1:9000", "ws://127.0.0.1:9000/api/leaderboards/live"},
        {"ws://[::1]:9", "ws://[::1]:9/api/leaderboards/live"},
        {"not a url", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Client::feedUrl(c.base), c.feed) << c.base;
}

// The wait doubles from one second and is capped at 30: attempt 4 gives 16, attempt 5 would give
// 32 and gets 30. Attempt -1 counts like attempt 0, and the + 1 shifts it to index 0 of the table.
TEST(LeaderboardLiveRules, BackoffTable) {
    const double expected[] = {1, 1, 2, 4, 8, 16, 30, 30, 30};
    for (int attempt = -1; attempt <= 7; ++attempt)
        EXPECT_EQ(Client::reconnectDelay(attempt), expected[attempt + 1]) << attempt;
}

// A type is required and gameIds must be a list. A negative count passes unchanged here;
// LeaderboardModel clamps it.
TEST(LeaderboardLiveRules, ReadableEvents) {
    struct Case {
        net::WebSocketMessage message;
        std::optional<LeaderboardLiveEvent> event;
    } cases[] = {
        {{R"({"type":"activity","activePlayerCount":12})", false}, LeaderboardLiveEvent{"activity", 12, std::nullopt}},
        {{R"({"type":"activity","activePlayerCount":12})", true}, LeaderboardLiveEvent{"activity", 12, std::nullopt}},
        {{R"({"type":"x","activePlayerCount":-3,"gameIds":["snake"]})", false},
         LeaderboardLiveEvent{"x", -3, std::vector<std::string>{"snake"}}},
        {{"ping", false}, std::nullopt},
        {{R"({"activePlayerCount":1})", false}, std::nullopt},
        {{R"({"type":"x","gameIds":"snake"})", false}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Client::readEvent(c.message), c.event) << c.message.data;
}

// Members are destroyed in reverse order, so the client goes first, while the queue, server and
// event list it refers to still exist.
class LeaderboardLiveTest : public ::testing::Test {
protected:
    LeaderboardLiveTest() { server.webSocketRoute(livePath); }

    bool settle(const std::function<bool()>& condition) { return drainUntil(queue, condition); }
    // Connections are numbered from 0 in the order they open, so frames sent after a reconnect
    // appear under 1.
    std::vector<std::string> framesOf(std::size_t connection) {
        std::vector<std::string> out;
        for (const auto& frame : server.frames())
            if (frame.connection == connection) out.push_back(frame.data);
        return out;
    }
    std::size_t upgradeCount() { return server.requestsTo("GET", livePath).size(); }

    ManualClock clock;
    ManualQueue queue{clock};
    LoopbackService server;
    std::vector<LeaderboardLiveEvent> events;
    std::unique_ptr<Client> client = std::make_unique<Client>(
        server.baseUrl(), [this](const auto& event) { events.push_back(event); }, queue);
};

TEST_F(LeaderboardLiveTest, SaysItIsActiveOnOpeningAndEveryMinute) {
    client->start("tok");
    ASSERT_TRUE(settle([&] { return framesOf(0).size() == 1; }));
    EXPECT_EQ(framesOf(0)[0], R"({"type":"activity"})");
    EXPECT_EQ(server.requestsTo("GET", livePath)[0].header("authorization"), "Bearer tok");
    clock.advance(59);
    queue.drain();
    // Socket traffic isn't driven by the manual clock, so a frame sent too early gets 50 real
    // milliseconds to arrive before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(framesOf(0).size(), 1u);
    clock.advance(1);
    ASSERT_TRUE(settle([&] { return framesOf(0).size() == 2; }));
    clock.advance(60);
    ASSERT_TRUE(settle([&] { return framesOf(0).size() == 3; }));
}

TEST_F(LeaderboardLiveTest, EventsReachTheCallback) {
    client->start("tok");
    ASSERT_TRUE(settle([&] { return server.openWebSocketCount() == 1 && !framesOf(0).empty(); }));
    server.sendToAll("ping");
    server.sendToAll(R"({"type":"activity","activePlayerCount":12})", true);
    server.sendToAll(R"({"type":"scores","gameIds":["snake"]})");
    ASSERT_TRUE(settle([&] { return events.size() == 2; }));
    EXPECT_EQ(events[0].activePlayerCount, 12);
    EXPECT_EQ(events[1].gameIds, std::vector<std::string>{"snake"});
}

TEST_F(LeaderboardLiveTest, StartingAgainReusesOrReplacesTheConnection) {
    client->start("tok");
    ASSERT_TRUE(settle([&] { return !framesOf(0).empty(); }));
    client->start("tok");
    queue.drain();
    EXPECT_EQ(upgradeCount(), 1u);
    client->start("other");
    // The new connection's frame and the old one's close can arrive in either order, so both are
    // awaited.
    ASSERT_TRUE(settle([&] { return !framesOf(1).empty() && !server.closeCodes().empty(); }));
    EXPECT_EQ(server.closeCodes(), std::vector<std::uint16_t>{1001});
    EXPECT_EQ(server.requestsTo("GET", livePath)[1].header("authorization"), "Bearer other");
    client->stop();
    ASSERT_TRUE(settle([&] { return server.closeCodes().size() == 2; }));
    EXPECT_EQ(server.closeCodes()[1], 1001);
    EXPECT_FALSE(client->hasSocket());
    client->stop();  // again: harmless
}

TEST_F(LeaderboardLiveTest, DroppedConnectionReconnectsAfterASecond) {
    client->start("tok");
    ASSERT_TRUE(settle([&] { return !framesOf(0).empty(); }));
    server.dropWebSockets();
    // The clock must not move before the wait has begun, or the one-second delay would be counted
    // from the later time and stay unfinished.
    ASSERT_TRUE(settle([&] { return client->isWaitingToReconnect(); }));
    clock.advance(1);
    ASSERT_TRUE(settle([&] { return !framesOf(1).empty(); }));
    EXPECT_FALSE(client->isWaitingToReconnect());
}

TEST_F(LeaderboardLiveTest, RefusedConnectionsBackOff) {
    server.webSocketRoute(livePath, false);
    client->start("tok");
    const double delays[] = {1, 2, 4, 8, 16, 30, 30};
    for (std::size_t i = 0; i < std::size(delays); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(settle([&] { return client->isWaitingToReconnect(); }));
        EXPECT_EQ(upgradeCount(), i + 1);
        // Stops just short of the delay to show that the retry isn't early; the next 0.01 seconds
        // make it due.
        clock.advance(delays[i] - 0.01);
        queue.drain();
        EXPECT_TRUE(client->isWaitingToReconnect());
        clock.advance(0.01);
        queue.drain();
        EXPECT_FALSE(client->isWaitingToReconnect());
        ASSERT_TRUE(settle([&] { return upgradeCount() == i + 2; }));
    }
}

TEST_F(LeaderboardLiveTest, StopCancelsAWaitingReconnect) {
    server.webSocketRoute(livePath, false);
    client->start("tok");
    ASSERT_TRUE(settle([&] { return client->isWaitingToReconnect(); }));
    client->stop();
    // Far past the one-second delay, so a timer that survived stop would fire.
    clock.advance(60);
    queue.drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    queue.drain();
    EXPECT_EQ(upgradeCount(), 1u);
    EXPECT_FALSE(client->isRunning());
}

TEST_F(LeaderboardLiveTest, PlainWsReachesOnlyLoopbackAndNothingOpensWithoutAStart) {
    // Plain http maps to ws, and the .invalid ending is reserved so that it resolves to no real
    // host.
    Client remote("http://example.invalid", nullptr, queue);
    remote.start("tok");
    ASSERT_TRUE(settle([&] { return remote.isWaitingToReconnect(); }));
    EXPECT_TRUE(server.requests().empty());
    Client idle(server.baseUrl(), nullptr, queue);
    idle.stop();
    EXPECT_FALSE(idle.hasSocket());
}

TEST_F(LeaderboardLiveTest, TheHeartbeatAndTheReconnectCountTheTimeTheMachineSlept) {
    client->start("tok");
    ASSERT_TRUE(settle([&] { return framesOf(0).size() == 1; }));
    // Passes the minute as machine sleep, so a heartbeat that counted waking time alone would
    // still be waiting.
    clock.sleep(60);
    ASSERT_TRUE(settle([&] { return framesOf(0).size() == 2; })) << "the minute ended during the sleep";

    server.dropWebSockets();
    ASSERT_TRUE(settle([&] { return client->isWaitingToReconnect(); }));
    clock.sleep(1);
    ASSERT_TRUE(settle([&] { return !framesOf(1).empty(); }));
}

TEST_F(LeaderboardLiveTest, ATokenWithLineBreaksOpensNothing) {
    // A line break ends an HTTP header, so this token would split the authorization header and add
    // a second one.
    client->start("tok\r\nX-Injected: yes");
    queue.drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    queue.drain();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(client->hasSocket());
    // A clean token afterwards connects as usual.
    client->start("tok");
    ASSERT_TRUE(settle([&] { return !framesOf(0).empty(); }));
    EXPECT_EQ(server.requestsTo("GET", livePath)[0].header("authorization"), "Bearer tok");
}

}  // namespace
}  // namespace lumetto
