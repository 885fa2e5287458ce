// The idle miner's rules: ore, machines, upgrades, income over time (also while closed, up to a week) and the save.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "games/idle/MinerNumber.h"
#include "platform/base/Clock.h"
#include "platform/base/Files.h"

namespace lumetto {

class MinerEconomy {
public:
    static constexpr int producerCount = 18;
    static constexpr int upgradeCount = 6;
    // The most machines of one kind, and the highest upgrade level.
    static constexpr std::int64_t maxOwned = 1000000;
    // Seven days: the most time one advance credits.
    static constexpr double offlineCap = 604800;

    struct Producer {
        std::string id;
        std::string name;
        MinerNumber cost;  // the first machine
        MinerNumber rate;  // ore per second of one machine
        int index = 0;
    };

    struct Upgrade {
        const char* name;
        const char* description;
        double baseCost;
        double growth;
    };

    // A save that decoded but breaks a rule of the economy.
    struct SaveError : std::runtime_error {
        SaveError() : std::runtime_error("Invalid miner save.") {}
    };

    static const std::array<Producer, producerCount>& producers();
    static const std::array<Upgrade, upgradeCount>& upgrades();

    explicit MinerEconomy(Date now);

    int unlockedProducerCount() const;
    // The price of `count` more machines; 0 means as many as the balance buys.
    MinerNumber producerCost(int index, std::int64_t count) const;
    std::int64_t maxAffordable(int index) const;
    bool buyProducers(int index, std::int64_t count);
    MinerNumber upgradeCost(int index) const;
    bool buyUpgrade(int index);

    MinerNumber prestigeMultiplier() const;
    MinerNumber machineIncome() const;
    MinerNumber baseStrikeValue() const;
    MinerNumber strikeValue() const;
    MinerNumber incomePerSecond() const;

    void earn(const MinerNumber& amount);
    void strike();
    // Credits the income since `lastUpdate`; a date before it only moves `lastUpdate` back.
    void advance(Date date);

    // The JSON save after advancing to `date`; empty when encoding fails.
    [[nodiscard]] files::Bytes saveData(Date date);
    // Installs a checked save whole and credits the time since it was written, or throws (the decoder's error or
    // SaveError) and changes nothing.
    void load(const files::Bytes& data, Date date);

    MinerNumber balance;
    MinerNumber lifetime;
    MinerNumber runEarned;
    std::array<std::int64_t, producerCount> producerCounts{};
    std::array<std::int64_t, upgradeCount> upgradeLevels{};
    MinerNumber cores;
    MinerNumber relics;
    std::int64_t totalClicks = 0;
    // Ore earned between the loaded save's `lastUpdate` and the load; not saved.
    MinerNumber lastOfflineEarned;
    std::int64_t rebirthCount = 0;
    std::int64_t ascensionCount = 0;
    MinerNumber claimedCores;
    MinerNumber claimedRelics;
    Date lastUpdate;
};

}  // namespace lumetto
