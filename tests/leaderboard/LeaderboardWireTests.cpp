/*
 * Pins the JSON that the leaderboard code exchanges with the service and how strictly it is read.
 * Runs are checked in both directions, because the same encoding also stores the queue of pending
 * runs; server answers are only decoded. Most tests start from valid input and then remove or
 * spoil one part of it. The readers throw on a missing required key or a wrong type, while absent
 * optional keys come back empty.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "leaderboard/LeaderboardWire.h"

namespace lumetto {
namespace {

using namespace leaderboardwire;

// Leaves rulesVersion, mode and difficulty at their defaults, which the expected text below shows
// as 1, "normal" and "normal". The id is lower case, as ids are kept in memory.
LeaderboardRun sampleRun() {
    LeaderboardRun run;
    run.runId = "1b4e28ba-2fa1-4d2b-883f-0016d3cca427";
    run.gameId = "snake";
    run.score = 420;
    run.phase = 3;
    run.durationMs = 61000;
    run.completedAt = *parseDate("2025-03-01T10:00:00Z", false);
    return run;
}

TEST(LeaderboardWire, RunIsWrittenInKeyOrderWithUpperCaseIdAndWholeSeconds) {
    LeaderboardRun run = sampleRun();
    // The fraction must be cut off, not rounded: 10:00:00.75 is written as 10:00:00Z, where
    // rounding would give 10:00:01Z.
    run.completedAt = run.completedAt.addingSeconds(0.75);
    EXPECT_EQ(
        encodeRun(run).dump(),
        R"({"runId":"1B4E28BA-2FA1-4D2B-883F-0016D3CCA427","gameId":"snake","rulesVersion":1,"mode":"normal",)"
        R"("difficulty":"normal","score":420,"phase":3,"durationMs":61000,"completedAt":"2025-03-01T10:00:00Z"})");
}

TEST(LeaderboardWire, RunRoundTripsAndReadsLowerCaseIds) {
    auto runs = decodeRuns(encodeRuns({sampleRun()}));
    ASSERT_EQ(runs.size(), 1u);
    // The encoded id is upper case and the sample's is lower case, so equality here means that
    // decoding turns ids back to lower case.
    EXPECT_EQ(runs[0].runId, sampleRun().runId);
    EXPECT_EQ(runs[0].completedAt, sampleRun().completedAt);
    auto lower = encodeRun(sampleRun());
    lower["runId"] = "1b4e28ba-2fa1-4d2b-883f-0016d3cca427";
    // Going through text gives decodeRun a plain JSON object, the form in which a stored run is
    // read back.
    EXPECT_EQ(decodeRun(nlohmann::json::parse(lower.dump())).runId, sampleRun().runId);
}

TEST(LeaderboardWire, UnreadableRunsAreRefused) {
    struct Case {
        const char* key;
        nlohmann::json value;
    } cases[] = {
        {"completedAt", "2025-03-01T10:00:00.500Z"},  // another writer's fractional seconds
        {"completedAt", "2025-03-01T10:00:00"},       // no zone
        {"completedAt", "2025-02-30T10:00:00Z"},
        {"runId", "not-a-uuid"},
        {"score", 1.5},
        {"score", 18446744073709551615ull},  // past the signed range
        {"phase", nullptr},
    };
    for (const auto& c : cases) {
        // Starts each case from a fresh valid run, so the one replaced key is the only reason to
        // refuse it. The large score is 2^64 - 1, which would turn into -1 if it were forced into
        // a signed 64-bit number.
        auto json = nlohmann::json::parse(encodeRun(sampleRun()).dump());
        json[c.key] = c.value;
        EXPECT_ANY_THROW(decodeRun(json)) << c.key << " = " << c.value.dump();
    }
}

TEST(LeaderboardWire, DatesFormatAndParse) {
    EXPECT_EQ(formatDate(Date::fromUnix(0)), "1970-01-01T00:00:00Z");
    EXPECT_EQ(formatDate(Date::fromUnix(951782400)), "2000-02-29T00:00:00Z");
    // One second before the epoch belongs to the previous day, so the split into days and seconds
    // has to round down and not towards zero.
    EXPECT_EQ(formatDate(Date::fromUnix(-1)), "1969-12-31T23:59:59Z");
    // A quarter of a second is exact in binary, so the doubles can be compared for equality.
    EXPECT_EQ(parseDate("2025-03-01T10:00:00.250Z", true)->unixSeconds(), 1740823200.25);
    // 12:00 at two hours ahead of UTC is 10:00 UTC, the same instant as the line above without its
    // fraction.
    EXPECT_EQ(parseDate("2025-03-01T12:00:00+02:00", false)->unixSeconds(), 1740823200);
    // The flag decides only whether fractional seconds may appear. A missing zone or trailing text
    // is refused even when it is true.
    EXPECT_FALSE(parseDate("2025-03-01T10:00:00.250Z", false));
    EXPECT_FALSE(parseDate("2025-03-01T10:00:00", true));
    EXPECT_FALSE(parseDate("2025-03-01T10:00:00Zjunk", true));
}

// A null rank reads as absent, but a rank of the wrong type throws. The empty text throws here
// too, so the service has to handle that itself to count a 200 with an empty body as accepted.
TEST(LeaderboardWire, SubmissionReadsEmptyObjectAndRefusesNonObjects) {
    auto empty = decodeSubmission("{}");
    EXPECT_FALSE(empty.rank);
    EXPECT_FALSE(empty.qualified);
    auto full = decodeSubmission(R"({"rank": 12, "qualified": true, "extra": [1]})");
    EXPECT_EQ(full.rank, 12);
    EXPECT_EQ(full.qualified, true);
    EXPECT_FALSE(decodeSubmission(R"({"rank": null})").rank);
    EXPECT_ANY_THROW(decodeSubmission("[]"));
    EXPECT_ANY_THROW(decodeSubmission(""));
    EXPECT_ANY_THROW(decodeSubmission(R"({"rank": "12"})"));
}

// The first row lacks score, rating and contributingGames and is still read. Leaving out a row's
// avatarSeed or the board's rulesVersion makes the whole board fail.
TEST(LeaderboardWire, BoardRowsNeedTheirRequiredKeysOnly) {
    auto board = decodeBoard(
        R"({"gameId":"overall","rulesVersion":1,"entries":[{"rank":1,"playerId":"p","publicName":"A","avatarSeed":"s"},)"
        R"({"rank":2,"playerId":"q","publicName":"B","avatarSeed":"t","rating":9,"contributingGames":[{"gameId":"snake","rating":4}]}]})");
    ASSERT_EQ(board.entries.size(), 2u);
    EXPECT_FALSE(board.entries[0].score);
    EXPECT_FALSE(board.entries[0].contributingGames);
    EXPECT_EQ(board.entries[1].rating, 9);
    ASSERT_TRUE(board.entries[1].contributingGames);
    EXPECT_EQ((*board.entries[1].contributingGames)[0], (LeaderboardContributingGame{"snake", 4}));
    EXPECT_ANY_THROW(
        decodeBoard(R"({"gameId":"overall","rulesVersion":1,"entries":[{"rank":1,"playerId":"p","publicName":"A"}]})"));
    EXPECT_ANY_THROW(decodeBoard(R"({"gameId":"overall","entries":[]})"));
}

TEST(LeaderboardWire, ProfileEnvelope) {
    auto profile = decodeProfileEnvelope(
        R"({"profile":{"publicName":"Ann","avatarSeed":"s","createdAt":"2025-01-01T00:00:00Z","updatedAt":"2025-01-02T00:00:00Z"}})");
    EXPECT_EQ(profile.publicName, "Ann");
    EXPECT_FALSE(profile.renamedAt);
    EXPECT_FALSE(profile.playerId);
    // This profile has two defects, an unreadable createdAt and no updatedAt. The next one has no
    // "profile" wrapper.
    EXPECT_ANY_THROW(decodeProfileEnvelope(R"({"profile":{"publicName":"Ann","avatarSeed":"s","createdAt":"x"}})"));
    EXPECT_ANY_THROW(decodeProfileEnvelope(R"({"publicName":"Ann"})"));
}

TEST(LeaderboardWire, SummaryNeedsEveryKey) {
    auto summary = decodeSummary(R"({"availableGameIds":["snake"],"activePlayerCount":3,"activityWindowMinutes":5})");
    EXPECT_EQ(summary.activePlayerCount, 3);
    EXPECT_ANY_THROW(decodeSummary(R"({"availableGameIds":["snake"],"activePlayerCount":3})"));
}

}  // namespace
}  // namespace lumetto
