// The idle farm's rules: coins, 24 crops, seeds, the silo, 32 beds that ripen by date (also while closed), three
// upgrades and the save.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "games/idle/MinerNumber.h"
#include "platform/base/Clock.h"
#include "platform/base/Files.h"

namespace lumetto {

class FarmEconomy {
public:
    static constexpr int cropCount = 24;
    static constexpr int plotCount = 32;
    static constexpr int startingPlots = 4;
    static constexpr std::int64_t maxSeeds = 1000000;
    static constexpr std::int64_t maxLevel = 1000000;
    static constexpr std::int64_t maxSpeedLevel = 20;
    // log10 1.1, the soil bonus per level, as saves check it.
    static constexpr double soilLogPerLevel = 0.04139268515822508;
    // 0.96^20: the fastest growth.
    static constexpr double fastestGrowth = 0.4420024338794074;
    // How far a loaded clock may run ahead of the current date. A save further ahead (a wrong system clock, a
    // save from another machine) would stop every bed growing until the real date caught up, so its whole
    // timeline is moved back to this lead, keeping each bed's remaining time.
    static constexpr double maxClockLead = 600;

    enum class Upgrade { soil = 0, speed = 1, market = 2 };

    struct Crop {
        std::string id;
        std::string name;
        std::string imageName;
        MinerNumber seedPrice;
        MinerNumber salePrice;
        double growthSeconds = 0;
        MinerNumber unlockPrice;
    };

    struct Plot {
        std::optional<int> cropIndex;
        std::optional<Date> plantedAt;
        std::optional<Date> readyAt;
        MinerNumber harvestYield;
        friend bool operator==(const Plot&, const Plot&) = default;
    };

    // A save that decoded but breaks a rule of the farm.
    struct SaveError : std::runtime_error {
        SaveError() : std::runtime_error("Invalid farm save.") {}
    };

    static const std::array<Crop, cropCount>& crops();

    explicit FarmEconomy(Date now);

    // Forward only: earlier and non-finite dates are ignored.
    void advance(Date date);

    bool isReady(int plot) const;
    double remainingTime(int plot) const;
    double growthProgress(int plot) const;
    MinerNumber saleValue(int crop) const;
    MinerNumber nextPlotPrice() const;
    MinerNumber upgradePrice(int kind) const;
    MinerNumber harvestYieldFactor() const;
    bool canAfford(const MinerNumber& price) const;
    bool isOwned(int plot) const { return ownedPlotIndices.contains(plot); }

    // Owned beds ready to harvest, and the earliest date at which a growing bed ripens (none when none grows).
    int readyPlotCount() const;
    std::optional<Date> nextRipeningDate() const;

    bool spend(const MinerNumber& price);
    bool buySeeds(int crop, std::int64_t count);
    bool unlockCrop(int crop);
    bool sell(int crop);
    bool buyUpgrade(int kind);
    // Without an index, the lowest bed not yet owned.
    bool buyPlot(std::optional<int> plot = std::nullopt);
    bool plant(int plot, int crop);
    bool harvest(int plot);
    // Four Carrot seeds for a player who holds nothing that could become coins again.
    bool rescueIfStuck();

    // The JSON save; empty when encoding fails. The clock does not move.
    [[nodiscard]] files::Bytes saveData() const;
    // Installs a checked save whole, or throws (the decoder's error or SaveError) and changes nothing.
    void load(const files::Bytes& data, Date now);

    MinerNumber balance;
    MinerNumber lifetimeEarned;
    std::array<std::int64_t, cropCount> seeds{};
    std::array<MinerNumber, cropCount> harvests{};
    std::array<Plot, plotCount> plots{};
    std::int64_t ownedPlots = startingPlots;
    std::set<int> ownedPlotIndices;
    std::int64_t unlockedCrops = 1;
    std::int64_t soilLevel = 0;
    std::int64_t speedLevel = 0;
    std::int64_t marketLevel = 0;
    Date now;
};

}  // namespace lumetto
