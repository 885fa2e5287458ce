/*
 * Holds the ore economy and turns it into a JSON save and back. Time enters through advance(),
 * which multiplies the elapsed seconds by incomePerSecond() and pays the result through earn();
 * manual strikes are paid through earn() too, so the limits on the ore totals are kept in one
 * place. Prices and incomes are worked out afresh from the owned counts and levels. Large powers
 * are handled as sums of logarithms, because they outgrow a double. Advance before a purchase: the
 * rate at the time of the call is applied to the whole gap since the last one.
 */
#include "games/idle/miner/MinerEconomy.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "games/arcade/ArcadeJson.h"

namespace lumetto {

namespace {

using nlohmann::json;

// A level times one of these is the decimal exponent of the power, so 1.15^1000000 becomes an
// exponent near 60,698 instead of overflowing a double.
const double log10Of1_1 = std::log10(1.1);
const double log10Of1_15 = std::log10(1.15);
const double log10Of1_25 = std::log10(1.25);
const double ln1_15 = std::log(1.15);

struct ProducerRow {
    const char* name;
    double listedCost;
    double rate;
};

// The order matters: load() matches saved counts to machines by position alone, and the icon table
// in MinerGame uses the same index. Rising prices make the kinds unlock one after another.
constexpr std::array<ProducerRow, MinerEconomy::producerCount> producerRows{{
    {"Miner", 15, 0.1},
    {"Cart", 100, 1},
    {"Drill", 1100, 8},
    {"Excavator", 12000, 47},
    {"Quarry", 130000, 260},
    {"Tunnel Machine", 1400000, 1400},
    {"Core Rig", 2e7, 7800},
    {"Magma Pump", 3.3e8, 44000},
    {"Crystal Extractor", 5.1e9, 260000},
    {"Moon Mine", 7.5e10, 1.6e6},
    {"Asteroid Fleet", 1e12, 1e7},
    {"Planet Cracker", 1.4e13, 6.5e7},
    {"Solar Collector", 1.7e14, 4.3e8},
    {"Star Forge", 2.1e15, 2.9e9},
    {"Black Hole Extractor", 2.6e16, 2.1e10},
    {"Rift Drill", 3.1e17, 1.5e11},
    {"Matter Engine", 7.1e18, 1.1e12},
    {"Reality Mine", 1.2e20, 8.3e12},
}};

bool validIndex(int index, int count) { return index >= 0 && index < count; }

// A product of powers written as one logarithm; zero when it is not finite.
MinerNumber growthFactor(double logValue) { return MinerNumber::fromLog(logValue); }

MinerNumber readAmount(const json& root, const char* key) {
    return MinerNumber::fromJson(arcadejson::require(root, key));
}

}  // namespace

// Built once, on first use. Core Rig, index 6, costs 2e7 × 1.4 = 2.8e7 and Magma Pump, index 7,
// costs 3.3e8 × 1.96 = 6.468e8.
const std::array<MinerEconomy::Producer, MinerEconomy::producerCount>& MinerEconomy::producers() {
    static const auto list = [] {
        std::array<Producer, producerCount> out;
        for (int i = 0; i < producerCount; ++i) {
            const ProducerRow& row = producerRows[i];
            // From the seventh machine on, each kind costs a further 40 % more than its listed price.
            const double cost = row.listedCost * std::pow(1.4, std::max(i - 5, 0));
            out[i] = Producer{"producer-" + std::to_string(i), row.name, MinerNumber(cost), MinerNumber(row.rate), i};
        }
        return out;
    }();
    return list;
}

// The income formulas below pick levels by fixed position and repeat these percentages as their
// own constants, so reordering the list or changing a percentage means changing them as well.
const std::array<MinerEconomy::Upgrade, MinerEconomy::upgradeCount>& MinerEconomy::upgrades() {
    static constexpr std::array<Upgrade, upgradeCount> list{{
        {"Sharp Pick", "Increase base strike income by 50%.", 100, 10},
        {"Skilled Crew", "Increase machine production by 25%.", 500, 12},
        {"Deep Veins", "Increase all income by 10%.", 2500, 15},
        {"Power Strike", "Add a small share of machine income to manual strikes.", 10000, 15},
        {"Auto Hammer", "Add one base strike every ten seconds.", 50000, 10},
        {"Ore Sorting", "Recover 10% more ore from every machine.", 250000, 15},
    }};
    return list;
}

MinerEconomy::MinerEconomy(Date now) : lastUpdate(now) {}

// Goes by lifetime ore, not the balance, so spending does not lock a kind again. One kind beyond
// the dearest one reached is shown, and at least three: 1100 lifetime ore reaches index 2, which
// gives 4.
int MinerEconomy::unlockedProducerCount() const {
    int highest = -1;
    for (int i = 0; i < producerCount; ++i) {
        if (producers()[i].cost <= lifetime) highest = i;
    }
    if (highest < 0) return 3;
    return std::min(std::max(highest + 2, 3), producerCount);
}

MinerNumber MinerEconomy::producerCost(int index, std::int64_t count) const {
    if (!validIndex(index, producerCount) || count < 0) return {};
    if (count == 0) {
        // This does not recurse without end, since maxAffordable() asks only for counts of 1 or
        // more.
        count = maxAffordable(index);
        if (count < 1) return {};
    }
    const double owned = static_cast<double>(producerCounts[index]);
    // The sum of `count` prices that each rise by 15 %: cost × 1.15^owned × (1.15^count − 1) / 0.15.
    MinerNumber series;
    // Up to 999 the power fits a double, and expm1 keeps the digits that subtracting 1 from a
    // power near 1 would lose. Ten Miners with none owned cost 15 × 20.304, about 304.56 before
    // rounding.
    if (count <= 999) {
        series = MinerNumber(std::expm1(static_cast<double>(count) * ln1_15) / 0.15);
    } else {
        series = growthFactor(static_cast<double>(count) * log10Of1_15)
                     .subtracting(MinerNumber::one())
                     .divided(MinerNumber(0.15));
    }
    return producers()[index].cost.multiplied(growthFactor(owned * log10Of1_15)).multiplied(series).roundedPrice();
}

// Binary search for the largest count whose total price fits the balance, which works because the
// total rises with the count. With 20 ore and no Miners, one costs 15 and two cost 32.25 before
// rounding, so the answer is 1.
std::int64_t MinerEconomy::maxAffordable(int index) const {
    if (!validIndex(index, producerCount)) return 0;
    std::int64_t hi = maxOwned - producerCounts[index];
    if (hi < 1) return 0;
    std::int64_t lo = 0;
    while (lo < hi) {
        // Rounds up so that `lo = mid` always moves forward: with lo 0 and hi 1, rounding down
        // would give 0 again and the loop would not end.
        const std::int64_t mid = lo + (hi - lo + 1) / 2;
        const MinerNumber price = producerCost(index, mid);
        if (price.isZero() || price.isAtMost(balance)) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return lo;
}

// Buys the whole count or nothing. A count of 0 is resolved to a real number first, because that
// number is also what gets added to the owned machines.
bool MinerEconomy::buyProducers(int index, std::int64_t count) {
    if (!validIndex(index, producerCount) || index >= unlockedProducerCount() || count < 0) return false;
    if (count == 0) {
        count = maxAffordable(index);
        if (count < 1) return false;
    }
    if (producerCounts[index] + count > maxOwned) return false;
    const MinerNumber price = producerCost(index, count);
    if (!price.isAtMost(balance)) return false;
    balance = balance.subtracting(price);
    producerCounts[index] += count;
    return true;
}

// The squared term makes each level dearer by a growing factor. Sharp Pick costs 100 at level 0,
// 100 × 10^1.06 (about 1148) at level 1 and 100 × 10^2.24 (about 17,378) at level 2, before
// rounding.
MinerNumber MinerEconomy::upgradeCost(int index) const {
    if (!validIndex(index, upgradeCount)) return {};
    const Upgrade& upgrade = upgrades()[index];
    const double level = static_cast<double>(upgradeLevels[index]);
    const MinerNumber growth = growthFactor(0.06 * level * level + level * std::log10(upgrade.growth));
    return MinerNumber(upgrade.baseCost).multiplied(growth).roundedPrice();
}

bool MinerEconomy::buyUpgrade(int index) {
    if (!validIndex(index, upgradeCount) || upgradeLevels[index] >= maxOwned) return false;
    const MinerNumber price = upgradeCost(index);
    if (!price.isAtMost(balance)) return false;
    balance = balance.subtracting(price);
    upgradeLevels[index] += 1;
    return true;
}

// Applies to machines and strikes alike. Ten cores double the income, while a single relic
// multiplies it by 101² = 10,201.
MinerNumber MinerEconomy::prestigeMultiplier() const {
    const MinerNumber coreFactor = MinerNumber::one().adding(MinerNumber(0.1).multiplied(cores));
    const MinerNumber relicFactor = MinerNumber::one().adding(MinerNumber(100).multiplied(relics)).power(2);
    const double veins = static_cast<double>(upgradeLevels[2]);
    return coreFactor.multiplied(relicFactor).multiplied(growthFactor(veins * log10Of1_1));
}

MinerNumber MinerEconomy::machineIncome() const {
    MinerNumber sum;
    for (int i = 0; i < producerCount; ++i) {
        const std::int64_t count = producerCounts[i];
        // Skipped because the logarithm of a zero count is minus infinity.
        if (count < 1) continue;
        // Every full 25 machines of one kind add a quarter to that kind's output.
        const double milestone = 1 + 0.25 * static_cast<double>(count / 25);
        // The logarithm is read without a check, which relies on each rate in the table being
        // above zero.
        const double rateLog = *producers()[i].rate.logValue();
        sum.add(MinerNumber::fromLog(std::log10(static_cast<double>(count)) + rateLog + std::log10(milestone)));
    }
    const double crew = static_cast<double>(upgradeLevels[1]);
    const double sorting = static_cast<double>(upgradeLevels[5]);
    return sum.multiplied(prestigeMultiplier()).multiplied(growthFactor(crew * log10Of1_25 + sorting * log10Of1_1));
}

MinerNumber MinerEconomy::baseStrikeValue() const {
    const double pick = static_cast<double>(upgradeLevels[0]);
    return prestigeMultiplier().multiplied(growthFactor(pick * std::log10(1.5)));
}

// The machine share grows with the logarithm of the level: none at level 0, since ln 1 is 0, and
// 0.005 × ln 11, about 1.2 % of one second's machine income, at level 10.
MinerNumber MinerEconomy::strikeValue() const {
    const double power = static_cast<double>(upgradeLevels[3]);
    return baseStrikeValue().adding(machineIncome().multiplied(MinerNumber(0.005 * std::log(1 + power))));
}

// The hammer repeats the base strike, without the machine share that strikeValue() adds. Ten
// levels make one base strike a second.
MinerNumber MinerEconomy::incomePerSecond() const {
    const double hammer = static_cast<double>(upgradeLevels[4]);
    return machineIncome().adding(baseStrikeValue().multiplied(MinerNumber(0.1 * hammer)));
}

void MinerEconomy::earn(const MinerNumber& amount) {
    // Held where a save can hold them, and the balance and the run's ore never above all ore ever earned, which
    // rounding in log space could otherwise break by a last digit.
    lifetime = lifetime.adding(amount).savable();
    balance = std::min(balance.adding(amount).savable(), lifetime);
    runEarned = std::min(runEarned.adding(amount).savable(), lifetime);
}

void MinerEconomy::strike() {
    earn(strikeValue());
    // Stops at the largest value instead of overflowing.
    if (totalClicks < std::numeric_limits<std::int64_t>::max()) totalClicks += 1;
}

// After ten days away seven are paid, yet `lastUpdate` still moves the full ten, so the other
// three are not credited later.
void MinerEconomy::advance(Date date) {
    const double dt = date.sinceReference - lastUpdate.sinceReference;
    // A gap that is not finite leaves `lastUpdate` as it was, so one bad clock reading cannot
    // spoil later ones.
    if (!std::isfinite(dt) || dt == 0) return;
    if (dt > 0) earn(incomePerSecond().multiplied(MinerNumber(std::min(dt, offlineCap))));
    lastUpdate = date;
}

// Changes the economy, since it advances to `date` first; work on a copy where that is unwanted.
// The keys must match those load() asks for.
files::Bytes MinerEconomy::saveData(Date date) {
    advance(date);
    try {
        nlohmann::ordered_json j;
        j["version"] = 1;
        j["balance"] = balance.toJson();
        j["lifetime"] = lifetime.toJson();
        j["runEarned"] = runEarned.toJson();
        j["producerCounts"] = producerCounts;
        j["upgradeLevels"] = upgradeLevels;
        j["cores"] = cores.toJson();
        j["relics"] = relics.toJson();
        j["claimedCores"] = claimedCores.toJson();
        j["claimedRelics"] = claimedRelics.toJson();
        j["totalClicks"] = totalClicks;
        j["rebirthCount"] = rebirthCount;
        j["ascensionCount"] = ascensionCount;
        j["lastUpdate"] = lastUpdate.sinceReference;
        const std::string text = j.dump();
        return files::Bytes(text.begin(), text.end());
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

// Everything is read into `next`, and `*this` is replaced by the last statement, so a throw on the
// way leaves the current game as it was.
void MinerEconomy::load(const files::Bytes& data, Date date) {
    const json root = json::parse(data.begin(), data.end());
    using arcadejson::readInt64;
    const std::int64_t version = readInt64(root, "version");
    MinerEconomy next(date);
    next.balance = readAmount(root, "balance");
    next.lifetime = readAmount(root, "lifetime");
    next.runEarned = readAmount(root, "runEarned");
    const json& counts = arcadejson::readArray(root, "producerCounts");
    const json& levels = arcadejson::readArray(root, "upgradeLevels");
    next.cores = readAmount(root, "cores");
    next.relics = readAmount(root, "relics");
    next.claimedCores = readAmount(root, "claimedCores");
    next.claimedRelics = readAmount(root, "claimedRelics");
    next.totalClicks = readInt64(root, "totalClicks");
    next.rebirthCount = readInt64(root, "rebirthCount");
    next.ascensionCount = readInt64(root, "ascensionCount");
    const json& lastUpdate = arcadejson::require(root, "lastUpdate");
    if (!lastUpdate.is_number()) throw SnapshotDecodeError("Expected a number for \"lastUpdate\".");
    // The values are dropped here on purpose: an entry of the wrong type raises the decoder's
    // error before any rule check can raise SaveError.
    for (const json& entry : counts) arcadejson::int64Value(entry, "producerCounts");
    for (const json& entry : levels) arcadejson::int64Value(entry, "upgradeLevels");

    if (version != 1) throw SaveError();
    // Must come before the copy loops, which index the fixed-size arrays by the saved lengths.
    if (counts.size() != producerCount || levels.size() != upgradeCount) throw SaveError();
    const auto inRange = [](std::int64_t v) { return v >= 0 && v <= maxOwned; };
    for (std::size_t i = 0; i < counts.size(); ++i) {
        next.producerCounts[i] = arcadejson::int64Value(counts[i], "producerCounts");
        if (!inRange(next.producerCounts[i])) throw SaveError();
    }
    for (std::size_t i = 0; i < levels.size(); ++i) {
        next.upgradeLevels[i] = arcadejson::int64Value(levels[i], "upgradeLevels");
        if (!inRange(next.upgradeLevels[i])) throw SaveError();
    }
    if (next.totalClicks < 0 || next.rebirthCount < 0 || next.ascensionCount < 0) throw SaveError();
    if (next.balance > next.lifetime || next.runEarned > next.lifetime) throw SaveError();
    if (next.cores > next.claimedCores || next.relics > next.claimedRelics) throw SaveError();
    next.lastUpdate = Date{lastUpdate.get<double>()};
    if (!std::isfinite(next.lastUpdate.sinceReference)) throw SaveError();

    // Kept so that the ore credited for the time away can be told from the saved balance. If the
    // save's clock is ahead of `date`, advance() pays nothing and the difference is zero.
    const MinerNumber before = next.balance;
    next.advance(date);
    next.lastOfflineEarned = next.balance.subtracting(before);
    *this = next;
}

}  // namespace lumetto
