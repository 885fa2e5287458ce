// The usage statistics record in a real defaults file: its exact form, the hour buckets in a given time zone,
// what it refuses, saturation, and a restart.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/UsageStatisticsStore.h"
#include "platform/base/Defaults.h"
#include "platform/base/SerialWriter.h"
#include "support/TempDir.h"

namespace lumetto {
namespace {

// The top of the counters' range, written into stored text and compared with what comes back.
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
// Twenty-four zeros in compact JSON without spaces, because one test compares the stored text
// character by character.
const std::string zeroHours = "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]";

// The members are destroyed in reverse order: the store, then the defaults it was made from, then
// the directory that holds their file.
class UsageStatisticsTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return temp.path() / "defaults.json"; }
    // The store as a fresh start of the program makes it: the defaults read from the file again.
    UsageStatisticsStore& restart(const std::string& zone = "UTC") {
        // The old store goes first, since it was made from the Defaults object that the next line
        // destroys. A reference returned by an earlier restart() is dead from here on.
        store.reset();
        defaults = std::make_unique<Defaults>(file());
        store = std::make_unique<UsageStatisticsStore>(*defaults, TimeZone::named(zone));
        return *store;
    }
    std::string stored() const {
        // Reads through the current Defaults object, so restart() must have run before. An absent
        // key gives an empty string.
        auto bytes = defaults->dataValue(UsageStatisticsStore::defaultsKey);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }
    void storeRaw(const std::string& json) {
        // Writes through a Defaults object of its own and leaves the fixture's one alone, so a
        // test calls restart() afterwards to read this text.
        Defaults raw(file());
        raw.setData(UsageStatisticsStore::defaultsKey, Defaults::Bytes(json.begin(), json.end()));
    }

    TempDir temp;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<UsageStatisticsStore> store;
};

TEST_F(UsageStatisticsTest, AFreshInstallationAfterOneLaunchStoresTheExactRecord) {
    restart().recordAppLaunch();
    // Comparing the whole text fixes the key order and the spacing as well as the values.
    EXPECT_EQ(stored(), R"({"version":1,"appLaunchCount":1,"games":{},"visitStartsByHour":)" + zeroHours + "}");
}

TEST_F(UsageStatisticsTest, AGameRecordKeepsItsKeysInOrder) {
    restart().recordRunEnd(ArcadeGame::snake, 12, true);
    // ordered_json keeps the keys in the order of the text. Plain nlohmann::json would sort them
    // and hide a changed order.
    auto json = nlohmann::ordered_json::parse(stored());
    std::vector<std::string> keys;
    for (auto& [key, value] : json["games"]["snake"].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"visitCount", "finishedRunCount", "activeSeconds", "scoreCount",
                                              "scoreTotal", "highestScore"}));
}

TEST_F(UsageStatisticsTest, ForeignOrDamagedDataStartsAFreshRecord) {
    const std::string game = R"({"visitCount":1,"finishedRunCount":1,"activeSeconds":2.5,"scoreCount":1,"scoreTotal":5,"highestScore":5})";
    // One hour short of a day; everything else in the record that uses it is valid.
    const std::string hours23 = "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]";
    // The records that parse as objects hold 9 launches, so accepting one by mistake would show as
    // 10 after the next launch. They fail on a missing key, another version, a short hour list, an
    // incomplete game and a fractional count.
    const std::vector<std::string> texts = {
        "not json",
        "[]",
        R"({"version":1,"appLaunchCount":9,"games":{}})",
        R"({"version":2,"appLaunchCount":9,"games":{},"visitStartsByHour":)" + zeroHours + "}",
        R"({"version":1,"appLaunchCount":9,"games":{},"visitStartsByHour":)" + hours23 + "}",
        R"({"version":1,"appLaunchCount":9,"games":{"snake":{"visitCount":1}},"visitStartsByHour":)" + zeroHours + "}",
        R"({"version":1,"appLaunchCount":9.5,"games":{},"visitStartsByHour":)" + zeroHours + "}",
    };
    for (const auto& text : texts) {
        storeRaw(text);
        restart().recordAppLaunch();
        // 1 means the stored 9 was dropped and counting began again from zero.
        EXPECT_EQ(store->snapshot().appLaunchCount, 1) << text;
        EXPECT_TRUE(store->snapshot().games.empty()) << text;
    }
    // The same record, complete, is read as it is.
    storeRaw(R"({"visitStartsByHour":)" + zeroHours + R"(,"games":{"snake":)" + game +
             R"(},"appLaunchCount":9,"version":1})");
    // The launch is added to the stored 9, which shows that the record was accepted and that the
    // rejections above come from their single defects.
    restart().recordAppLaunch();
    EXPECT_EQ(store->snapshot().appLaunchCount, 10) << "keys in any order";
    EXPECT_EQ(store->snapshot().games.at("snake").activeSeconds, 2.5);
}

TEST_F(UsageStatisticsTest, AVisitCountsInTheHourOfTheStoresTimeZone) {
    // 2025-03-01 22:30:00 UTC
    const Date at = Date::fromUnix(1740868200);
    struct Case {
        const char* zone;
        std::size_t hour;
    };
    // 22:30 UTC is 23:30 in Rome in winter, 07:30 the next day in Tokyo and 17:30 in New York.
    // Kolkata is 5 h 30 min ahead, which gives 04:00; an offset cut to whole hours would give 3.
    const Case cases[] = {{"UTC", 22}, {"+01:00", 23}, {"Europe/Rome", 23}, {"Asia/Tokyo", 7}, {"America/New_York", 17},
                          {"Asia/Kolkata", 4}};
    for (const auto& c : cases) {
        // Without the file the next store starts from zero, so the counts of one zone don't add to
        // those of the next.
        std::filesystem::remove(file());
        auto& statistics = restart(c.zone);
        statistics.recordVisit(ArcadeGame::snake, at);
        std::array<std::int64_t, 24> expected{};
        expected[c.hour] = 1;
        // Comparing all 24 buckets also shows that no other hour was touched.
        EXPECT_EQ(statistics.snapshot().visitStartsByHour, expected) << c.zone;
        EXPECT_EQ(statistics.snapshot().games.at("snake").visitCount, 1) << c.zone;
    }
    // A date no calendar can place still counts the visit, in no hour.
    std::filesystem::remove(file());
    restart().recordVisit(ArcadeGame::pong, Date{1e300});
    EXPECT_EQ(store->snapshot().games.at("pong").visitCount, 1);
    EXPECT_EQ(store->snapshot().visitStartsByHour, (std::array<std::int64_t, 24>{}));
}

TEST_F(UsageStatisticsTest, ActiveTimeOnlyGrowsByFinitePositiveAmounts) {
    auto& statistics = restart();
    // An infinity or NaN added once would stay in the sum for good, so these amounts must be
    // refused before the addition.
    for (double seconds : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        statistics.addActiveTime(seconds, ArcadeGame::runner);
        // No write has happened in this test yet, so a missing file proves that neither making the
        // store nor the refused amount saved anything.
        EXPECT_FALSE(std::filesystem::exists(file())) << seconds << " writes nothing";
    }
    // Both amounts and their sum are exact in binary, so the 1.75 below can be compared without a
    // tolerance.
    statistics.addActiveTime(1.5, ArcadeGame::runner);
    statistics.addActiveTime(0.25, ArcadeGame::runner);
    EXPECT_EQ(restart().snapshot().games.at("runner").activeSeconds, 1.75);
}

TEST_F(UsageStatisticsTest, RunEndsCountScoresOnlyForScoredGamesAndValidScores) {
    struct Case {
        ArcadeGame game;
        std::optional<std::int64_t> score;
        bool finished;
        GameUsageStatistics expected;
    };
    // The scores of farm and idleCombat are ignored although they are valid numbers, and the
    // runner's -1 is ignored although its run still counts as finished. Snake's 0 is a real score:
    // scoreCount rises while total and highest stay 0. A score also counts when the run was not
    // finished.
    const Case cases[] = {
        {ArcadeGame::farm, 500, true, {.finishedRunCount = 1}},
        {ArcadeGame::miner, 500, false, {}},
        {ArcadeGame::idleCombat, 7, true, {.finishedRunCount = 1}},
        {ArcadeGame::runner, -1, true, {.finishedRunCount = 1}},
        {ArcadeGame::runner, std::nullopt, false, {}},
        {ArcadeGame::snake, 0, false, {.scoreCount = 1}},
        {ArcadeGame::twenty48, 2048, true, {.finishedRunCount = 1, .scoreCount = 1, .scoreTotal = 2048, .highestScore = 2048}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(file());
        auto& statistics = restart();
        statistics.recordRunEnd(c.game, c.score, c.finished);
        // Read back through a new store, so the record must have reached the file. at() throws
        // when there is no record, which makes the test fail for the rows that expect only zeros.
        EXPECT_EQ(restart().snapshot().games.at(std::string(toString(c.game))), c.expected)
            << toString(c.game) << " — a record exists even when nothing was counted";
    }
    // The file of the last table row is still there, but it holds only a twenty48 record, so pong
    // starts from nothing.
    auto& statistics = restart();
    statistics.recordRunEnd(ArcadeGame::pong, 30, true);
    statistics.recordRunEnd(ArcadeGame::pong, 10, true);
    // 30 + 10 gives the total of 40, while the lower second score leaves the highest at 30.
    EXPECT_EQ(statistics.snapshot().games.at("pong"),
              (GameUsageStatistics{.finishedRunCount = 2, .scoreCount = 2, .scoreTotal = 40, .highestScore = 30}));
}

TEST_F(UsageStatisticsTest, CountersStopAtTheTopOfTheirRangeInsteadOfWrapping) {
    const std::string max = std::to_string(int64Max);
    // Hour 0 starts full and 23 zeros follow, which makes the 24 entries a valid record needs.
    std::string hours = "[" + max;
    for (int h = 1; h < 24; ++h) hours += ",0";
    hours += "]";
    // The total starts 5 below the top, so the 100 points added later would pass it. The active
    // time is already the largest finite double. Only the highest score, 3, has room to move.
    storeRaw(R"({"version":1,"appLaunchCount":)" + max + R"(,"games":{"snake":{"visitCount":)" + max +
             R"(,"finishedRunCount":)" + max + R"(,"activeSeconds":1.7976931348623157e308,"scoreCount":)" + max +
             R"(,"scoreTotal":)" + std::to_string(int64Max - 5) + R"(,"highestScore":3}},"visitStartsByHour":)" +
             hours + "}");
    auto& statistics = restart();
    statistics.recordAppLaunch();
    // Midnight falls in hour 0, the one bucket that is already full.
    statistics.recordVisit(ArcadeGame::snake, Date::fromUnix(1740787200));  // midnight UTC
    // The plain sum would be infinity, which JSON has no number for.
    statistics.addActiveTime(1e308, ArcadeGame::snake);
    statistics.recordRunEnd(ArcadeGame::snake, 100, true);

    const auto& after = restart().snapshot();
    EXPECT_EQ(after.appLaunchCount, int64Max);
    EXPECT_EQ(after.visitStartsByHour[0], int64Max);
    const auto& snake = after.games.at("snake");
    EXPECT_EQ(snake.visitCount, int64Max);
    EXPECT_EQ(snake.finishedRunCount, int64Max);
    EXPECT_EQ(snake.scoreCount, int64Max);
    EXPECT_EQ(snake.scoreTotal, int64Max);
    // A full scoreCount or scoreTotal must not keep a better score from being noted.
    EXPECT_EQ(snake.highestScore, 100);
    EXPECT_EQ(snake.activeSeconds, std::numeric_limits<double>::max()) << "still a number the record can hold";
}

TEST_F(UsageStatisticsTest, TheRecordSurvivesARestartAndCountingGoesOn) {
    auto& first = restart("Europe/Rome");
    first.recordAppLaunch();
    first.recordVisit(ArcadeGame::breakout, Date::fromUnix(1740868200));
    first.addActiveTime(42, ArcadeGame::breakout);
    first.recordRunEnd(ArcadeGame::breakout, 900, true);
    // A copy, because restart() destroys the store that the snapshot came from.
    const UsageStatisticsSnapshot before = first.snapshot();

    auto& second = restart("Europe/Rome");
    EXPECT_EQ(second.snapshot(), before);
    second.recordAppLaunch();
    second.recordVisit(ArcadeGame::breakout, Date::fromUnix(1740868200));
    // This start uses UTC, where both visits would fall in hour 22. They stay in hour 23, because
    // the hour is fixed when a visit is recorded and the file holds only the counts.
    EXPECT_EQ(restart().snapshot().appLaunchCount, 2);
    EXPECT_EQ(store->snapshot().games.at("breakout").visitCount, 2);
    EXPECT_EQ(store->snapshot().visitStartsByHour[23], 2);
}

// Records how long each write of the settings file may wait, and writes it at once.
class WaitRecorder final : public SerialWriter {
public:
    // The write runs before submit() returns, so nothing is pending and drain() has nothing to
    // wait for. The Done callback is not called.
    void submit(const std::string&, Write write, Done, std::chrono::milliseconds within) override {
        write();
        waits.push_back(within);
    }
    void drain() override {}
    std::vector<std::chrono::milliseconds> waits;
};

// A second of play comes every second: it may wait for the settings file's next write, at most
// activeTimeWriteDelay; a run's end, and a batch holding any change that may not wait, goes at once.
TEST_F(UsageStatisticsTest, PlayTimeWaitsForTheSettingsFilesNextWriteAndARunsEndDoesNot) {
    UsageStatisticsStore& usage = restart();
    WaitRecorder writer;
    // From here on the settings file is written through the recorder, one entry in waits for each
    // submitted write.
    defaults->setWriter(&writer);
    using std::chrono::milliseconds;
    const milliseconds delay = UsageStatisticsStore::activeTimeWriteDelay;

    usage.addActiveTime(1, ArcadeGame::runner);
    usage.recordRunEnd(ArcadeGame::runner, 5, true);
    {
        // The batch holds its changes back and submits them as one write when the scope ends. With
        // play time alone in it, that write may still wait.
        Defaults::Batch frame(defaults.get());
        usage.addActiveTime(1, ArcadeGame::runner);
    }
    {
        // The best score may not wait, and since both changes share one write, the play time goes
        // at once with it.
        Defaults::Batch frame(defaults.get());
        usage.addActiveTime(1, ArcadeGame::runner);
        defaults->setInteger("bestScore.runner", 5);
    }
    // Five changes give four writes: the last batch joins two of them, and the shorter wait wins.
    EXPECT_EQ(writer.waits, (std::vector<milliseconds>{delay, milliseconds{0}, delay, milliseconds{0}}));
    // The recorder is a local and the defaults belong to the fixture, so it is detached before it
    // goes out of scope.
    defaults->setWriter(nullptr);
    // All three seconds arrived, including those whose writes were allowed to wait.
    EXPECT_DOUBLE_EQ(restart().snapshot().games.at("runner").activeSeconds, 3);
}

TEST_F(UsageStatisticsTest, IdentifiersThisBuildDoesNotKnowAreKept) {
    const std::string game = R"({"visitCount":3,"finishedRunCount":0,"activeSeconds":0,"scoreCount":0,"scoreTotal":0,"highestScore":0})";
    storeRaw(R"({"version":1,"appLaunchCount":1,"games":{"futureGame":)" + game + R"(},"visitStartsByHour":)" +
             zeroHours + "}");
    // The launch makes the store write its whole record again, which is the moment when an unknown
    // game could get lost.
    restart().recordAppLaunch();
    EXPECT_EQ(restart().snapshot().games.at("futureGame").visitCount, 3);
}

}  // namespace
}  // namespace lumetto
