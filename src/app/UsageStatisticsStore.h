// Local counters of how the program is used, kept as one record in the user defaults and never sent anywhere.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "panel/UsageRecording.h"
#include "platform/base/TimeZone.h"

namespace lumetto {

class Defaults;

struct GameUsageStatistics {
    std::int64_t visitCount = 0;
    std::int64_t finishedRunCount = 0;
    double activeSeconds = 0;
    std::int64_t scoreCount = 0;
    std::int64_t scoreTotal = 0;
    std::int64_t highestScore = 0;
    friend bool operator==(const GameUsageStatistics&, const GameUsageStatistics&) = default;
};

struct UsageStatisticsSnapshot {
    static constexpr std::int64_t currentVersion = 1;
    std::int64_t version = currentVersion;
    std::int64_t appLaunchCount = 0;
    // Keyed by the game identifier; identifiers this build does not know are kept as they were.
    std::map<std::string, GameUsageStatistics> games;
    std::array<std::int64_t, 24> visitStartsByHour{};

    // The stored JSON bytes, keys in declaration order.
    std::string encode() const;
    // Nothing for data that is not a complete version 1 record with 24 hour entries.
    static std::optional<UsageStatisticsSnapshot> decode(const std::string& bytes);
    friend bool operator==(const UsageStatisticsSnapshot&, const UsageStatisticsSnapshot&) = default;
};

class UsageStatisticsStore final : public UsageRecording {
public:
    static constexpr const char* defaultsKey = "usageStatistics.v1";
    // The longest the play time added each second waits for the settings file's next write.
    static constexpr std::chrono::milliseconds activeTimeWriteDelay{10000};

    // Loads the stored record; unreadable or foreign data starts a fresh one, replaced at the next save.
    UsageStatisticsStore(Defaults& defaults, TimeZone timeZone);

    void recordAppLaunch();
    void recordVisit(ArcadeGame game, Date at) override;
    void addActiveTime(double seconds, ArcadeGame game) override;
    void recordRunEnd(ArcadeGame game, std::optional<std::int64_t> score, bool finished) override;

    const UsageStatisticsSnapshot& snapshot() const { return snapshot_; }

private:
    GameUsageStatistics& record(ArcadeGame game);
    // `within`: how long the change may wait for the file's next write (Defaults::setData).
    void save(std::chrono::milliseconds within = {});

    Defaults& defaults_;
    TimeZone timeZone_;
    UsageStatisticsSnapshot snapshot_;
};

}  // namespace lumetto
