/*
 * Keeps the farm's state and applies its rules; time enters as dates handed in, since nothing here
 * reads a clock. Coins become seeds, seeds go into beds, ripe beds fill the stock of harvests, and
 * selling turns that stock back into coins. Ripeness is derived from a bed's dates and now, so
 * advance must run before a caller asks what is ready. The actions check first and change state
 * last, returning false when refused, although some refused purchases can still hand out rescue
 * seeds. A save is decoded and checked in a second object and replaces this one only at the end.
 */
#include "games/idle/farm/FarmEconomy.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "games/arcade/ArcadeJson.h"

namespace lumetto {

namespace {

using nlohmann::json;

// A crop's place in the table is its number everywhere: in seeds, in harvests and in a bed's
// cropIndex. Saves store those numbers, so reordering the rows would turn saved seeds and beds
// into other crops.
struct CropRow {
    const char* name;
    double growthMinutes;
};

constexpr std::array<CropRow, FarmEconomy::cropCount> cropRows{{
    {"Carrot", 2},      {"Wheat", 3},     {"Potato", 5},        {"Lettuce", 8},      {"Radish", 12},
    {"Corn", 18},       {"Tomato", 25},   {"Strawberry", 35},   {"Pumpkin", 45},     {"Blueberry", 60},
    {"Sunflower", 75},  {"Eggplant", 90}, {"Watermelon", 120},  {"Grapes", 150},     {"Chili", 180},
    {"Pineapple", 210}, {"Cotton", 240},  {"Rice", 300},        {"Saffron", 360},    {"Dragon Fruit", 420},
    {"Vanilla", 480},   {"Cacao", 600},   {"Golden Pear", 660}, {"Moonflower", 720},
}};

// The price at level n is basePrice times factor to the power n, before rounding. At the cap,
// buyUpgrade refuses.
struct UpgradeRow {
    double basePrice;
    double factor;
    std::int64_t cap;
};

// The rows follow the Upgrade values: soil, speed, market. The member pointer lists in
// upgradePrice and buyUpgrade must keep the same order, or one upgrade would be charged at
// another's price.
constexpr std::array<UpgradeRow, 3> upgradeRows{{
    {150, 2.5, FarmEconomy::maxLevel},
    {300, 2.2, FarmEconomy::maxSpeedLevel},
    {500, 2.5, FarmEconomy::maxLevel},
}};

bool validPlot(int plot) { return plot >= 0 && plot < FarmEconomy::plotCount; }

// Takes whole numbers as well as fractions, because a date may have been written either way. A key
// with any other type of value is a decoding error, not a SaveError.
double readNumber(const json& object, const char* key) {
    const json& value = arcadejson::require(object, key);
    if (!value.is_number()) throw SnapshotDecodeError("Expected a number for \"" + std::string(key) + "\".");
    return value.get<double>();
}

// A missing key means the bed has no such date. A key that is present but holds null still throws,
// as null is not a number.
std::optional<Date> readOptionalDate(const json& object, const char* key) {
    if (!object.contains(key)) return std::nullopt;
    return Date{readNumber(object, key)};
}

// Plots whose index does not fit an int are out of range either way.
int plotIndexValue(const json& value) {
    // The range test comes before the narrowing, so a huge index cannot wrap into a valid one. The
    // -1 is turned into a SaveError by load once everything has been decoded.
    const std::int64_t raw = arcadejson::int64Value(value, "ownedPlotIndices");
    return raw < 0 || raw >= FarmEconomy::plotCount ? -1 : static_cast<int>(raw);
}

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep
// references into it.
const std::array<FarmEconomy::Crop, FarmEconomy::cropCount>& FarmEconomy::crops() {
    static const auto list = [] {
        std::array<Crop, cropCount> out;
        static constexpr std::array<double, 4> firstSeedPrices{5, 10, 25, 50};
        static constexpr std::array<double, 4> firstUnlockPrices{0, 25, 100, 250};
        for (int i = 0; i < cropCount; ++i) {
            Crop& crop = out[i];
            crop.id = "crop-" + std::to_string(i);
            crop.name = cropRows[i].name;
            crop.imageName = crop.id;
            crop.growthSeconds = cropRows[i].growthMinutes * 60;
            // The first four crops have hand-set prices. From the fifth on they follow a curve
            // that starts from the fourth seed price of 50, which is why the power is i - 3.
            if (i < 4) {
                crop.seedPrice = MinerNumber(firstSeedPrices[i]).roundedPrice();
                crop.unlockPrice = MinerNumber(firstUnlockPrices[i]).roundedPrice();
            } else {
                // For crop 4 the seed price is 50 × 2.5 = 125 and the unlock price 125 × 5 × 1.2 =
                // 750, both before rounding. The unlock price builds on the rounded seed price.
                crop.seedPrice = MinerNumber(50).multiplied(MinerNumber(2.5).power(i - 3)).roundedPrice();
                crop.unlockPrice =
                    crop.seedPrice.multiplied(MinerNumber(5)).multiplied(MinerNumber(1.2).power(i - 3)).roundedPrice();
            }
            // The margin grows with the crop number: 2.4 times the seed price for Carrot, so 5
            // becomes 12, and 4.24 times for crop 23. Unlike the other two prices, this one is not
            // rounded.
            crop.salePrice = crop.seedPrice.multiplied(MinerNumber(0.08 * i + 2.4));
        }
        return out;
    }();
    return list;
}

// A non-finite start would make every later comparison with now fail, leaving the clock stuck, so
// it is replaced by the default date.
FarmEconomy::FarmEconomy(Date date) : now(std::isfinite(date.sinceReference) ? date : Date{}) {
    seeds[0] = 4;
    for (int i = 0; i < startingPlots; ++i) ownedPlotIndices.insert(i);
}

void FarmEconomy::advance(Date date) {
    if (std::isfinite(date.sinceReference) && date >= now) now = date;
}

// Comparing with exactly 0 works because remainingTime cuts overdue times to 0. The crop test is
// needed too, since an empty bed also has no time remaining.
bool FarmEconomy::isReady(int plot) const {
    return validPlot(plot) && plots[plot].cropIndex.has_value() && remainingTime(plot) == 0;
}

double FarmEconomy::remainingTime(int plot) const {
    if (!validPlot(plot) || !plots[plot].readyAt) return 0;
    return std::max(plots[plot].readyAt->sinceReference - now.sinceReference, 0.0);
}

double FarmEconomy::growthProgress(int plot) const {
    if (!validPlot(plot) || !plots[plot].plantedAt || !plots[plot].readyAt) return 0;
    const double planted = plots[plot].plantedAt->sinceReference;
    const double progress = (now.sinceReference - planted) / (plots[plot].readyAt->sinceReference - planted);
    // Equal planting and ripening dates give 0 / 0 at that moment, and clamp would pass the NaN
    // through, so it counts as no progress.
    return std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
}

// Each market level multiplies the price by 1.1, so Carrot sells for 12 at level 0 and 13.2 at
// level 1. The level at the time of the sale counts, not the one at planting or harvest.
MinerNumber FarmEconomy::saleValue(int crop) const {
    if (crop < 0 || crop >= cropCount) return {};
    return crops()[crop].salePrice.multiplied(MinerNumber(1.1).power(static_cast<double>(marketLevel)));
}

// The price doubles with each bed bought: 100 with four beds, 200 with five, 400 with six. It is
// built as a logarithm, log10 2 per extra bed plus 2 for the first 100. With all beds owned it is
// zero, so buyPlot must test the count before it spends.
MinerNumber FarmEconomy::nextPlotPrice() const {
    if (ownedPlots > plotCount - 1) return {};
    return MinerNumber::fromLog(static_cast<double>(ownedPlots - startingPlots) * std::log10(2.0) + 2);
}

MinerNumber FarmEconomy::upgradePrice(int kind) const {
    if (kind < 0 || kind > 2) return {};
    static constexpr std::array<const std::int64_t FarmEconomy::*, 3> levels{
        &FarmEconomy::soilLevel, &FarmEconomy::speedLevel, &FarmEconomy::marketLevel};
    const UpgradeRow& row = upgradeRows[kind];
    const double level = static_cast<double>(this->*levels[kind]);
    // Soil at level 2 costs 150 × 2.5 × 2.5 = 937.5 before rounding.
    return MinerNumber(row.basePrice).multiplied(MinerNumber(row.factor).power(level)).roundedPrice();
}

// Equals 1.1 to the power of the soil level, since the constant is log10 1.1. load computes its
// upper limit for a bed's yield with the same product, so the two must change together.
MinerNumber FarmEconomy::harvestYieldFactor() const {
    return MinerNumber::fromLog(static_cast<double>(soilLevel) * soilLogPerLevel);
}

bool FarmEconomy::canAfford(const MinerNumber& price) const { return price.isAtMost(balance); }

int FarmEconomy::readyPlotCount() const {
    int count = 0;
    for (int plot : ownedPlotIndices) count += isReady(plot) ? 1 : 0;
    return count;
}

// Beds that are already ripe are skipped; otherwise a date in the past would hide the next real
// change.
std::optional<Date> FarmEconomy::nextRipeningDate() const {
    std::optional<Date> earliest;
    for (int plot : ownedPlotIndices) {
        const Plot& bed = plots[plot];
        if (!bed.cropIndex || !bed.readyAt || isReady(plot)) continue;
        if (!earliest || *bed.readyAt < *earliest) earliest = bed.readyAt;
    }
    return earliest;
}

// Checks and pays in one call. Callers put it last in their conditions, so coins leave the balance
// only once nothing else can refuse the purchase.
bool FarmEconomy::spend(const MinerNumber& price) {
    if (!canAfford(price)) return false;
    balance = balance.subtracting(price);
    return true;
}

bool FarmEconomy::buySeeds(int crop, std::int64_t count) {
    if (crop < 0 || crop >= unlockedCrops || count < 1 || count > maxSeeds) return false;
    // Both numbers are at most maxSeeds here, so the sum stays within two million and cannot
    // overflow.
    if (seeds[crop] + count > maxSeeds) return false;
    if (!spend(crops()[crop].seedPrice.multiplied(MinerNumber(static_cast<double>(count))))) return false;
    seeds[crop] += count;
    return true;
}

bool FarmEconomy::unlockCrop(int crop) {
    // Crops open strictly in order: only the one numbered unlockedCrops can be bought. As that
    // count starts at 1, a negative number fails the first test.
    const bool done = crop == unlockedCrops && crop < cropCount && spend(crops()[crop].unlockPrice);
    if (done) unlockedCrops += 1;
    rescueIfStuck();
    return done;
}

bool FarmEconomy::sell(int crop) {
    // An empty stock is refused, so a sale that brings nothing is not reported as done.
    if (crop < 0 || crop >= unlockedCrops || harvests[crop].isZero()) return false;
    const MinerNumber value = harvests[crop].multiplied(saleValue(crop));
    // Kept where a save can hold them, with the balance never above all coins ever earned, which rounding in log
    // space could otherwise break by a last digit.
    lifetimeEarned = lifetimeEarned.adding(value).savable();
    balance = std::min(balance.adding(value).savable(), lifetimeEarned);
    harvests[crop] = MinerNumber();
    return true;
}

bool FarmEconomy::buyUpgrade(int kind) {
    static constexpr std::array<std::int64_t FarmEconomy::*, 3> levels{
        &FarmEconomy::soilLevel, &FarmEconomy::speedLevel, &FarmEconomy::marketLevel};
    bool done = false;
    // The price is worked out from the level before it is raised, and spend runs only when the
    // kind is valid and the cap is not reached.
    if (kind >= 0 && kind <= 2 && this->*levels[kind] < upgradeRows[kind].cap && spend(upgradePrice(kind))) {
        this->*levels[kind] += 1;
        done = true;
    }
    rescueIfStuck();
    return done;
}

bool FarmEconomy::buyPlot(std::optional<int> plot) {
    bool done = false;
    if (ownedPlots < plotCount) {
        // The search for a free bed stops as soon as plot is set. With beds 0 to 3 and 5 owned it
        // picks 4.
        if (!plot) {
            for (int i = 0; i < plotCount && !plot; ++i) {
                if (!isOwned(i)) plot = i;
            }
        }
        if (plot && validPlot(*plot) && !isOwned(*plot) && spend(nextPlotPrice())) {
            // The set and the count have to grow together: the count sets the next price, and load
            // rejects a save in which they differ.
            ownedPlotIndices.insert(*plot);
            ownedPlots += 1;
            done = true;
        }
    }
    rescueIfStuck();
    return done;
}

bool FarmEconomy::plant(int plot, int crop) {
    if (!validPlot(plot) || !isOwned(plot) || crop < 0 || crop >= unlockedCrops) return false;
    if (plots[plot].cropIndex || seeds[crop] < 1) return false;
    seeds[crop] -= 1;
    // Each speed level leaves 96% of the growth time: Carrot takes 120 s at level 0 and 115.2 s at
    // level 1. The ripening date and the yield are fixed here, so later upgrades do not touch beds
    // already planted.
    const double growth = crops()[crop].growthSeconds * std::pow(0.96, static_cast<double>(speedLevel));
    plots[plot] = Plot{crop, now, now.addingSeconds(growth), harvestYieldFactor()};
    return true;
}

bool FarmEconomy::harvest(int plot) {
    if (!isReady(plot)) return false;
    Plot& bed = plots[plot];
    // The yield must be added before the bed is reset, because bed refers to the stored plot and
    // loses its crop in the next step.
    harvests[*bed.cropIndex] = harvests[*bed.cropIndex].adding(bed.harvestYield).savable();
    bed = Plot{};
    return true;
}

// Needs all of these: the balance is below the Carrot price, no seeds, no harvests and no planted
// bed. It runs after purchases that can drain the coins and when a save is loaded. Buying seeds
// does not need it, as the player then holds seeds.
bool FarmEconomy::rescueIfStuck() {
    const MinerNumber& carrotPrice = crops()[0].seedPrice;
    if (carrotPrice.isZero() || carrotPrice.isAtMost(balance)) return false;
    for (int i = 0; i < cropCount; ++i) {
        if (seeds[i] > 0 || !harvests[i].isZero()) return false;
    }
    for (const Plot& bed : plots) {
        if (bed.cropIndex) return false;
    }
    seeds[0] = 4;
    return true;
}

files::Bytes FarmEconomy::saveData() const {
    try {
        nlohmann::ordered_json j;
        j["version"] = 1;
        j["balance"] = balance.toJson();
        j["lifetimeEarned"] = lifetimeEarned.toJson();
        j["seeds"] = seeds;
        // The harvests and beds are written in index order, locked crops and unowned beds
        // included, because load finds them by position and insists on full lists.
        auto& harvestList = j["harvests"] = nlohmann::ordered_json::array();
        for (const MinerNumber& stock : harvests) harvestList.push_back(stock.toJson());
        auto& plotList = j["plots"] = nlohmann::ordered_json::array();
        for (const Plot& bed : plots) {
            nlohmann::ordered_json entry = nlohmann::ordered_json::object();
            if (bed.cropIndex) entry["cropIndex"] = *bed.cropIndex;
            if (bed.plantedAt) entry["plantedAt"] = bed.plantedAt->sinceReference;
            if (bed.readyAt) entry["readyAt"] = bed.readyAt->sinceReference;
            entry["harvestYield"] = bed.harvestYield.toJson();
            plotList.push_back(std::move(entry));
        }
        j["ownedPlots"] = ownedPlots;
        j["ownedPlotIndices"] = ownedPlotIndices;
        j["unlockedCrops"] = unlockedCrops;
        j["soilLevel"] = soilLevel;
        j["speedLevel"] = speedLevel;
        j["marketLevel"] = marketLevel;
        j["now"] = now.sinceReference;
        const std::string text = j.dump();
        return files::Bytes(text.begin(), text.end());
    } catch (const nlohmann::json::exception&) {
        // The empty result is the failure signal; FarmGame turns it into an exception instead of
        // storing it.
        return {};
    }
}

void FarmEconomy::load(const files::Bytes& data, Date date) {
    const json root = json::parse(data.begin(), data.end());
    using arcadejson::int64Value;
    using arcadejson::readInt64;

    // Decode everything first, so that a type error wins over a broken rule wherever it stands.
    FarmEconomy next(date);
    const std::int64_t version = readInt64(root, "version");
    next.balance = MinerNumber::fromJson(arcadejson::require(root, "balance"));
    next.lifetimeEarned = MinerNumber::fromJson(arcadejson::require(root, "lifetimeEarned"));
    std::vector<std::int64_t> seedList;
    for (const json& entry : arcadejson::readArray(root, "seeds")) seedList.push_back(int64Value(entry, "seeds"));
    std::vector<MinerNumber> harvestList;
    for (const json& entry : arcadejson::readArray(root, "harvests"))
        harvestList.push_back(MinerNumber::fromJson(entry));
    std::vector<Plot> plotList;
    for (const json& entry : arcadejson::readArray(root, "plots")) {
        if (!entry.is_object()) throw SnapshotDecodeError("Expected an object for a plot.");
        Plot bed;
        if (entry.contains("cropIndex")) {
            const std::int64_t crop = int64Value(entry.at("cropIndex"), "cropIndex");
            // An unknown crop becomes -1 so that reading can go on; the rule check below then
            // rejects it.
            bed.cropIndex = crop < 0 || crop >= cropCount ? -1 : static_cast<int>(crop);
        }
        bed.plantedAt = readOptionalDate(entry, "plantedAt");
        bed.readyAt = readOptionalDate(entry, "readyAt");
        bed.harvestYield = MinerNumber::fromJson(arcadejson::require(entry, "harvestYield"));
        plotList.push_back(bed);
    }
    next.ownedPlots = readInt64(root, "ownedPlots");
    std::optional<std::vector<int>> listedOwned;
    if (root.contains("ownedPlotIndices")) {
        listedOwned.emplace();
        for (const json& entry : arcadejson::readArray(root, "ownedPlotIndices"))
            listedOwned->push_back(plotIndexValue(entry));
    }
    next.unlockedCrops = readInt64(root, "unlockedCrops");
    next.soilLevel = readInt64(root, "soilLevel");
    next.speedLevel = readInt64(root, "speedLevel");
    next.marketLevel = readInt64(root, "marketLevel");
    const Date savedNow{readNumber(root, "now")};

    // From here on the rules are checked. The list sizes come first, because the loops below index
    // the lists without further tests.
    if (version != 1) throw SaveError();
    if (seedList.size() != cropCount || harvestList.size() != seedList.size()) throw SaveError();
    if (plotList.size() != plotCount) throw SaveError();
    if (next.ownedPlots < startingPlots || next.ownedPlots > plotCount) throw SaveError();
    if (next.unlockedCrops < 1 || next.unlockedCrops > cropCount) throw SaveError();
    // The constructor has already put the starting beds into the set, so it is cleared before the
    // saved ones go in.
    next.ownedPlotIndices.clear();
    if (listedOwned) {
        for (int plot : *listedOwned) {
            if (plot < 0) throw SaveError();
            next.ownedPlotIndices.insert(plot);
        }
    } else {
        // Without a list, the lowest beds up to the saved count are taken as owned.
        for (int i = 0; i < next.ownedPlots; ++i) next.ownedPlotIndices.insert(i);
    }
    // Duplicate indices collapse in the set and show up here as a size below the count.
    if (static_cast<std::int64_t>(next.ownedPlotIndices.size()) != next.ownedPlots) throw SaveError();
    const auto within = [](std::int64_t v, std::int64_t hi) { return v >= 0 && v <= hi; };
    if (!within(next.soilLevel, maxLevel) || !within(next.speedLevel, maxSpeedLevel) ||
        !within(next.marketLevel, maxLevel))
        throw SaveError();
    for (int i = 0; i < cropCount; ++i) {
        if (!within(seedList[i], maxSeeds)) throw SaveError();
        next.seeds[i] = seedList[i];
        next.harvests[i] = harvestList[i];
    }
    if (!std::isfinite(savedNow.sinceReference) || !std::isfinite(date.sinceReference)) throw SaveError();
    if (next.balance > next.lifetimeEarned) throw SaveError();
    // A locked crop may hold neither seeds nor harvests, since buying and planting both require it
    // to be unlocked.
    for (int i = static_cast<int>(next.unlockedCrops); i < cropCount; ++i) {
        if (next.seeds[i] != 0 || !next.harvests[i].isZero()) throw SaveError();
    }
    const double maxYieldLog = static_cast<double>(next.soilLevel) * soilLogPerLevel;
    for (int i = 0; i < plotCount; ++i) {
        const Plot& bed = plotList[i];
        if (bed.cropIndex) {
            const int crop = *bed.cropIndex;
            if (!next.isOwned(i) || crop < 0 || crop >= next.unlockedCrops) throw SaveError();
            if (!bed.plantedAt || !bed.readyAt) throw SaveError();
            const double planted = bed.plantedAt->sinceReference, ready = bed.readyAt->sinceReference;
            if (!std::isfinite(planted) || !std::isfinite(ready)) throw SaveError();
            if (planted > savedNow.sinceReference || !(ready > planted)) throw SaveError();
            const double growth = crops()[crop].growthSeconds;
            const double span = ready - planted;
            // Speed upgrades can cut the growth time to 0.442 of the full one at most. For Carrot
            // the span must lie between about 53.04 s and 120 s, with a millisecond of tolerance
            // for rounding in the dates.
            if (span < growth * fastestGrowth - 0.001 || span > growth + 0.001) throw SaveError();
            // A yield below 1 cannot arise at any soil level. The upper limit uses the saved
            // level, which is enough because levels do not fall after planting.
            if (MinerNumber::one() > bed.harvestYield || *bed.harvestYield.logValue() > maxYieldLog) throw SaveError();
        } else if (bed.plantedAt || bed.readyAt || !bed.harvestYield.isZero()) {
            throw SaveError();
        }
        next.plots[i] = bed;
    }

    // Taking the later date lets beds ripen while the farm was closed, without turning the clock
    // back.
    next.now = std::max(savedNow, date);
    const double lead = next.now.sinceReference - date.sinceReference;
    // A save 10,000 s ahead is moved back by 9,400 s. The clock and both dates of each bed move by
    // the same amount, so a bed with 50 s left still has 50 s left.
    if (lead > maxClockLead) {
        const double shift = lead - maxClockLead;
        next.now = next.now.addingSeconds(-shift);
        for (Plot& bed : next.plots) {
            if (bed.plantedAt) bed.plantedAt = bed.plantedAt->addingSeconds(-shift);
            if (bed.readyAt) bed.readyAt = bed.readyAt->addingSeconds(-shift);
        }
    }
    // Runs on the new state before it is installed, so a save with nothing left to play with
    // starts with Carrot seeds.
    next.rescueIfStuck();
    *this = next;
}

}  // namespace lumetto
