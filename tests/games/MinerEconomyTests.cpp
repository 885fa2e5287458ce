/*
 * Pins down the rules of the miner's ore economy by setting its fields directly, calling its
 * operations and comparing prices, income, balance and save bytes. Amounts are held as base-ten
 * logarithms, so numbers read back as plain doubles are compared with a tolerance. Time is passed
 * in as a date, so days can go by without waiting. The later tests go through saveData and load,
 * where balance and run earnings must stay at or below lifetime earnings, or the economy would
 * refuse its own save.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "games/arcade/ArcadeJson.h"
#include "games/arcade/SplitMix64.h"
#include "games/idle/miner/MinerEconomy.h"

namespace lumetto {
namespace {

const Date start{800000000};

files::Bytes bytes(const std::string& text) { return files::Bytes(text.begin(), text.end()); }

// Turns the stored logarithm back into a plain double, which rounds. Amounts near the save bound
// lie far outside a double's range, so those tests compare MinerNumber or logValue directly.
double amount(const MinerNumber& n) { return n.value(); }

TEST(MinerEconomy, NewEconomy) {
    MinerEconomy e(start);
    EXPECT_EQ(e.unlockedProducerCount(), 3);
    EXPECT_TRUE(e.incomePerSecond().isZero());
    EXPECT_NEAR(amount(e.strikeValue()), 1, 1e-12);
    EXPECT_NEAR(amount(e.producerCost(0, 1)), 15, 1e-9);
    EXPECT_EQ(e.lastUpdate, start);
    EXPECT_TRUE(e.balance.isZero());
}

// Spot checks on the table of machine kinds, whose position is also the index used in
// producerCounts. Values are divided by the expected ones, so the tolerance is relative from 15 up
// to 6.8e21. Costs get the looser 1e-5 because the large ones are written here with only six
// digits.
TEST(MinerEconomy, ProducerTableCosts) {
    struct Case {
        int index;
        const char* name;
        double cost;
        double rate;
    };
    const Case cases[] = {
        {0, "Miner", 15, 0.1},
        {5, "Tunnel Machine", 1400000, 1400},
        {6, "Core Rig", 2.8e7, 7800},
        {8, "Crystal Extractor", 1.39944e10, 260000},
        {17, "Reality Mine", 6.80327e21, 8.3e12},
    };
    for (const Case& c : cases) {
        const auto& p = MinerEconomy::producers()[c.index];
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.id, "producer-" + std::to_string(c.index));
        EXPECT_NEAR(amount(p.cost) / c.cost, 1, 1e-5) << c.name;
        EXPECT_NEAR(amount(p.rate) / c.rate, 1, 1e-12) << c.name;
    }
}

TEST(MinerEconomy, ProducerPrices) {
    MinerEconomy e(start);
    EXPECT_NEAR(amount(e.producerCost(0, 1)), 15, 1e-9);
    EXPECT_NEAR(amount(e.producerCost(0, 10)), 310, 1e-9);
    e.producerCounts[0] = 1;
    EXPECT_NEAR(amount(e.producerCost(0, 1)), 20, 1e-9);
    e.producerCounts[1] = 5;
    EXPECT_NEAR(amount(e.producerCost(1, 1)), 210, 1e-9);
    // An index outside 0 to 17 or a negative count gives a price of zero. Zero here means no
    // price, not free: buyProducers refuses the same arguments even with a full balance.
    EXPECT_TRUE(e.producerCost(-1, 1).isZero());
    EXPECT_TRUE(e.producerCost(18, 1).isZero());
    EXPECT_TRUE(e.producerCost(0, -1).isZero());
    // Max with nothing affordable prices nothing.
    EXPECT_TRUE(e.producerCost(0, 0).isZero());
    // Large counts are priced in log space without overflow.
    EXPECT_FALSE(e.producerCost(0, 5000).isZero());
    EXPECT_GT(e.producerCost(0, 5000), e.producerCost(0, 999));
}

TEST(MinerEconomy, BuyingProducers) {
    MinerEconomy e(start);
    EXPECT_EQ(e.maxAffordable(0), 0);
    // A count of zero asks for as many as the balance allows. With no ore that is none, and the
    // purchase reports failure instead of succeeding with nothing bought.
    EXPECT_FALSE(e.buyProducers(0, 0));
    e.balance = MinerNumber(15);
    e.lifetime = MinerNumber(15);
    EXPECT_EQ(e.maxAffordable(0), 1);
    EXPECT_TRUE(e.buyProducers(0, 1));
    EXPECT_EQ(e.producerCounts[0], 1);
    EXPECT_TRUE(e.balance.isZero());
    EXPECT_FALSE(e.buyProducers(0, 1));

    e.balance = MinerNumber(1e9);
    e.lifetime = MinerNumber(1e9);
    EXPECT_FALSE(e.buyProducers(-1, 1));
    EXPECT_FALSE(e.buyProducers(0, -1));
    // The largest count is bracketed from both sides: its price fits the balance and the price of
    // one more does not. Buying with count zero must then add exactly this many to the one machine
    // already owned.
    const std::int64_t most = e.maxAffordable(0);
    EXPECT_FALSE(e.producerCost(0, most).isZero());
    EXPECT_TRUE(e.producerCost(0, most).isAtMost(e.balance));
    EXPECT_FALSE(e.producerCost(0, most + 1).isAtMost(e.balance));
    EXPECT_TRUE(e.buyProducers(0, 0));
    EXPECT_EQ(e.producerCounts[0], 1 + most);

    // Producer 3 is refused while only three producers are open.
    MinerEconomy locked(start);
    // The balance is ample, so the refusal can only come from the lifetime earnings, which at 1099
    // are one short of opening the fourth kind.
    locked.balance = MinerNumber(1e6);
    locked.lifetime = MinerNumber(1099);
    EXPECT_EQ(locked.unlockedProducerCount(), 3);
    EXPECT_FALSE(locked.buyProducers(3, 1));
    locked.lifetime = MinerNumber(1e6);
    EXPECT_TRUE(locked.buyProducers(3, 1));

    // No more than a million machines of one kind.
    MinerEconomy full(start);
    // Ten to the millionth ore keeps money out of the question, so the count limit decides. With
    // one place left, a request for two is refused whole and not cut down to one, while
    // maxAffordable does stop at one.
    full.balance = full.lifetime = MinerNumber::fromLog(1e6);
    full.producerCounts[0] = MinerEconomy::maxOwned - 1;
    EXPECT_FALSE(full.buyProducers(0, 2));
    EXPECT_EQ(full.maxAffordable(0), 1);
    EXPECT_TRUE(full.buyProducers(0, 1));
    EXPECT_EQ(full.maxAffordable(0), 0);
}

// The balance is copied from the price itself, so both are the same number. The search for the
// largest count and the purchase must both accept equality, or a player with exactly enough would
// be offered two machines instead of three.
TEST(MinerEconomy, ExactBalanceAffordsThePrice) {
    MinerEconomy e(start);
    e.producerCounts[0] = 7;
    e.balance = e.lifetime = e.producerCost(0, 3);
    EXPECT_EQ(e.maxAffordable(0), 3);
    EXPECT_TRUE(e.buyProducers(0, 3));
}

// Opening depends on what was ever earned, so spending does not close a kind again. Three kinds
// are open from the start, and thresholds are inclusive: 1100 already opens the fourth. Beyond the
// last threshold the count stays at 18.
TEST(MinerEconomy, UnlockingByLifetimeEarnings) {
    struct Case {
        double lifetime;
        int unlocked;
    };
    const Case cases[] = {{0, 3}, {99, 3}, {100, 3}, {1100, 4}, {12000, 5}, {6.80327e21, 18}, {1e30, 18}};
    for (const Case& c : cases) {
        MinerEconomy e(start);
        e.lifetime = MinerNumber(c.lifetime);
        EXPECT_EQ(e.unlockedProducerCount(), c.unlocked) << c.lifetime;
    }
}

// Each full 25 machines add a quarter of the base income, and the steps add up instead of
// compounding. 24 miners earn 2.4, 25 earn 2.5 × 1.25 = 3.125, and 50 earn 5 × 1.5 = 7.5, where
// compounding would give 7.8125.
TEST(MinerEconomy, MilestonesRaiseIncomeEveryTwentyFiveMachines) {
    struct Case {
        std::int64_t miners;
        double income;
    };
    const Case cases[] = {{1, 0.1}, {24, 2.4}, {25, 3.125}, {49, 6.125}, {50, 7.5}, {100, 20}};
    for (const Case& c : cases) {
        MinerEconomy e(start);
        e.producerCounts[0] = c.miners;
        EXPECT_NEAR(amount(e.incomePerSecond()), c.income, c.income * 1e-12) << c.miners;
    }
}

// Rows are upgrades and columns are the level already owned, so the first column is the price of
// the first purchase. An index past the last upgrade is priced at zero, as with machines.
TEST(MinerEconomy, UpgradePriceTable) {
    const double prices[6][5] = {
        {100, 1200, 18000, 350000, 9200000},    {500, 6900, 130000, 3000000, 95000000},
        {2500, 44000, 980000, 3e7, 1.2e9},      {10000, 180000, 4000000, 1.2e8, 4.7e9},
        {50000, 580000, 8700000, 1.8e8, 4.6e9}, {250000, 4400000, 9.8e7, 3e9, 1.2e11},
    };
    for (int u = 0; u < 6; ++u) {
        for (int level = 0; level < 5; ++level) {
            MinerEconomy e(start);
            e.upgradeLevels[u] = level;
            EXPECT_NEAR(amount(e.upgradeCost(u)) / prices[u][level], 1, 1e-12) << u << " " << level;
        }
    }
    EXPECT_TRUE(MinerEconomy(start).upgradeCost(6).isZero());
}

TEST(MinerEconomy, BuyingUpgrades) {
    MinerEconomy e(start);
    e.upgradeLevels[0] = 1;
    // With one level owned the next costs 1200, so 1199 is one ore short. The refusal must leave
    // the level alone, and the purchase that follows spends the balance to exactly zero.
    e.balance = e.lifetime = MinerNumber(1199);
    EXPECT_FALSE(e.buyUpgrade(0));
    EXPECT_EQ(e.upgradeLevels[0], 1);
    e.balance = MinerNumber(1200);
    EXPECT_TRUE(e.buyUpgrade(0));
    EXPECT_EQ(e.upgradeLevels[0], 2);
    EXPECT_TRUE(e.balance.isZero());
    EXPECT_FALSE(e.buyUpgrade(6));
    EXPECT_FALSE(e.buyUpgrade(-1));

    MinerEconomy capped(start);
    capped.balance = capped.lifetime = MinerNumber::fromLog(1e11);
    capped.upgradeLevels[0] = MinerEconomy::maxOwned;
    EXPECT_FALSE(capped.buyUpgrade(0));
}

TEST(MinerEconomy, UpgradeEffects) {
    MinerEconomy e(start);
    e.producerCounts[1] = 10;  // 10 ore/s from carts
    EXPECT_NEAR(amount(e.strikeValue()), 1, 1e-12);
    EXPECT_NEAR(amount(e.incomePerSecond()), 10, 1e-12);
    // Power Strike and Auto Hammer at level 0 add nothing.
    e.upgradeLevels[0] = 2;
    EXPECT_NEAR(amount(e.strikeValue()), 2.25, 1e-12);
    // This upgrade gives a strike a share of the machines' income: 10 × 0.005 × ln 2, about 0.035
    // ore at level 1.
    e.upgradeLevels[3] = 1;
    EXPECT_NEAR(amount(e.strikeValue()), 2.25 + 10 * 0.005 * std::log(2.0), 1e-12);
    // Three levels add 0.3 strikes a second to the income, counted at 2.25 ore and without the
    // machine share just added. Strikes draw on machine income and income draws on strikes, so
    // leaving that share out keeps the two from feeding each other.
    e.upgradeLevels[4] = 3;
    EXPECT_NEAR(amount(e.incomePerSecond()), 10 + 2.25 * 0.3, 1e-12);
    e.upgradeLevels[1] = 1;
    e.upgradeLevels[5] = 1;
    // Machine income leaves out the automatic strikes: 10 × 1.25 × 1.1 = 13.75, without the 0.675
    // they add. Cores and relics are set only after this check, because relics multiply income and
    // would change the number.
    EXPECT_NEAR(amount(e.machineIncome()), 10 * 1.25 * 1.1, 1e-11);
    e.upgradeLevels[2] = 1;
    e.cores = MinerNumber(10);
    e.relics = MinerNumber(0.01);
    // (1 + 0.1 × 10) × (1 + 100 × 0.01)² × 1.1
    EXPECT_NEAR(amount(e.prestigeMultiplier()), 2 * 4 * 1.1, 1e-12);
}

TEST(MinerEconomy, StrikeCountsClicksUpToTheLargestInteger) {
    MinerEconomy e(start);
    e.strike();
    EXPECT_EQ(e.totalClicks, 1);
    EXPECT_NEAR(amount(e.balance), 1, 1e-12);
    EXPECT_EQ(e.balance, e.lifetime);
    EXPECT_EQ(e.runEarned, e.lifetime);
    // One more click at the largest value would overflow a signed integer, which C++ leaves
    // undefined, so the counter has to stay where it is.
    e.totalClicks = std::numeric_limits<std::int64_t>::max();
    e.strike();
    EXPECT_EQ(e.totalClicks, std::numeric_limits<std::int64_t>::max());
}

// Twenty miners earn 2 ore a second and the upgrade adds 0.5. After eight days only 604800 seconds
// are paid, yet lastUpdate moves the full eight days, so the unpaid day is lost and not credited
// later. A clock that went back earns nothing but still moves lastUpdate back.
TEST(MinerEconomy, AdvanceCreditsAtMostSevenDays) {
    struct Case {
        const char* name;
        double seconds;
        double earned;
        double lastUpdateShift;
    };
    const Case cases[] = {
        {"one hour", 3600, 3600 * 2.5, 3600},
        {"eight days", 8 * 86400, 604800 * 2.5, 8 * 86400},
        {"exactly seven days", 604800, 604800 * 2.5, 604800},
        {"the clock went back an hour", -3600, 0, -3600},
        {"the same date", 0, 0, 0},
    };
    for (const Case& c : cases) {
        MinerEconomy e(start);
        e.producerCounts[0] = 20;  // 2 ore/s
        e.upgradeLevels[4] = 5;    // + 0.5 ore/s
        e.advance(start.addingSeconds(c.seconds));
        EXPECT_NEAR(amount(e.balance), c.earned, c.earned * 1e-12 + 1e-12) << c.name;
        EXPECT_EQ(e.lastUpdate, start.addingSeconds(c.lastUpdateShift)) << c.name;
    }
    MinerEconomy e(start);
    e.producerCounts[1] = 1;
    // Dates that are not finite must leave both the clock and the balance untouched. Once stored,
    // a NaN would make every later time difference NaN as well.
    e.advance(Date{std::numeric_limits<double>::quiet_NaN()});
    e.advance(Date{std::numeric_limits<double>::infinity()});
    EXPECT_EQ(e.lastUpdate, start);
    EXPECT_TRUE(e.balance.isZero());
    // After the clock went back, time from the new date on is credited again.
    e.advance(start.addingSeconds(-100));
    // The clock now stands at -100, so reaching -40 pays 60 seconds at 1 ore each, although both
    // dates lie before the start.
    e.advance(start.addingSeconds(-40));
    EXPECT_NEAR(amount(e.balance), 60, 1e-9);
}

// Amounts that would leave the range a save accepts stop at its edge, so the next load still accepts the save.
TEST(MinerEconomy, EarningNearTheLogBoundStaysSavable) {
    MinerEconomy e(start);
    e.claimedRelics = e.relics = MinerNumber::fromLog(MinerNumber::maxSavedLog - 1);
    e.producerCounts[0] = 1;
    // Guards the setup: relics enter the multiplier squared, so a relic logarithm just under the
    // bound gives an income logarithm of about twice the bound. Without this the test could pass
    // with no amount ever being limited.
    ASSERT_GT(*e.incomePerSecond().logValue(), MinerNumber::maxSavedLog);
    e.strike();
    e.advance(start.addingSeconds(10));
    EXPECT_EQ(e.lifetime.logValue(), MinerNumber::maxSavedLog);
    EXPECT_LE(e.balance, e.lifetime);
    const files::Bytes saved = e.saveData(start.addingSeconds(20));
    MinerEconomy loaded(start);
    EXPECT_NO_THROW(loaded.load(saved, start.addingSeconds(20)));
    EXPECT_EQ(loaded.lifetime, e.lifetime);
}

// Rounding in log space can order two sums against their operands: here balance < lifetime, yet
// balance + x > lifetime + x when computed. A save with the balance above the lifetime would not load again.
TEST(MinerEconomy, EarningKeepsTheBalanceAtMostTheLifetime) {
    const MinerNumber balance = MinerNumber::fromLog(0.3166440197421438);
    const MinerNumber lifetime = MinerNumber::fromLog(0.31664401974214385);
    const MinerNumber income = MinerNumber::fromLog(-0.08847584911133577);
    ASSERT_LT(balance, lifetime);
    // Both assertions stop the test if the arithmetic changes so that these inputs no longer show
    // the reversal, since the checks below would then prove nothing.
    ASSERT_GT(balance.adding(income), lifetime.adding(income)) << "the rounding this test is about";
    MinerEconomy e(start);
    e.balance = balance;
    e.lifetime = e.runEarned = lifetime;
    e.earn(income);
    EXPECT_LE(e.balance, e.lifetime);
    MinerEconomy loaded(start);
    EXPECT_NO_THROW(loaded.load(e.saveData(start), start));
}

// The smallest save that load accepts, for tests to change one thing at a time. Amounts are
// base-ten logarithms, so balance 2 is 100 ore and lifetime 3 is 1000, and null stands for zero,
// which has no logarithm. The two lists need exactly 18 and 6 entries.
nlohmann::json validSave() {
    nlohmann::json j;
    j["version"] = 1;
    j["balance"] = 2;
    j["lifetime"] = 3;
    j["runEarned"] = 3;
    j["producerCounts"] = std::vector<int>(18, 0);
    j["upgradeLevels"] = std::vector<int>(6, 0);
    j["cores"] = nullptr;
    j["relics"] = nullptr;
    j["claimedCores"] = nullptr;
    j["claimedRelics"] = nullptr;
    j["totalClicks"] = 5;
    j["rebirthCount"] = 0;
    j["ascensionCount"] = 0;
    j["lastUpdate"] = start.sinceReference;
    return j;
}

TEST(MinerEconomy, LoadValidationTable) {
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> edit;
        // The outcome tells how far a save gets. Text that is not valid JSON fails in the parser,
        // a missing key, wrong type or amount out of bounds fails in decoding, and readable values
        // that break a rule of the economy raise SaveError. So version 1.5 is a decoding error and
        // version 2 a SaveError.
        enum { saveError, decodeError, parseError, accepted } outcome;
    };
    // Amounts in the edits are logarithms too: a balance of 3.5 is about 3162 ore against a
    // lifetime of 1000, and cores of 1 are 10 cores against none claimed.
    const Case cases[] = {
        {"valid", [](nlohmann::json&) {}, Case::accepted},
        {"version 2", [](nlohmann::json& j) { j["version"] = 2; }, Case::saveError},
        {"17 producer counts", [](nlohmann::json& j) { j["producerCounts"].erase(0); }, Case::saveError},
        {"7 upgrade levels", [](nlohmann::json& j) { j["upgradeLevels"].push_back(0); }, Case::saveError},
        {"a count of 1,000,001", [](nlohmann::json& j) { j["producerCounts"][4] = 1000001; }, Case::saveError},
        {"a count of 1,000,000", [](nlohmann::json& j) { j["producerCounts"][4] = 1000000; }, Case::accepted},
        {"a negative level", [](nlohmann::json& j) { j["upgradeLevels"][2] = -1; }, Case::saveError},
        {"negative clicks", [](nlohmann::json& j) { j["totalClicks"] = -1; }, Case::saveError},
        {"negative rebirths", [](nlohmann::json& j) { j["rebirthCount"] = -1; }, Case::saveError},
        {"negative ascensions", [](nlohmann::json& j) { j["ascensionCount"] = -1; }, Case::saveError},
        {"balance above lifetime", [](nlohmann::json& j) { j["balance"] = 3.5; }, Case::saveError},
        {"run above lifetime", [](nlohmann::json& j) { j["runEarned"] = 3.5; }, Case::saveError},
        {"lifetime zero with a balance", [](nlohmann::json& j) { j["lifetime"] = nullptr; }, Case::saveError},
        {"cores above claimed", [](nlohmann::json& j) { j["cores"] = 1; }, Case::saveError},
        {"relics above claimed",
         [](nlohmann::json& j) {
             j["relics"] = 2;
             j["claimedRelics"] = 1;
         },
         Case::saveError},
        {"cores within claimed",
         [](nlohmann::json& j) {
             j["cores"] = 1;
             j["claimedCores"] = 1;
         },
         Case::accepted},
        // JSON holds no infinity: an overflowing literal is refused by the parser.
        {"an infinite last update", [](nlohmann::json& j) { j["lastUpdate"] = 123456.75; }, Case::parseError},
        {"an amount beyond the bound", [](nlohmann::json& j) { j["lifetime"] = 1.0000001e12; }, Case::decodeError},
        {"a missing key", [](nlohmann::json& j) { j.erase("relics"); }, Case::decodeError},
        {"a string count", [](nlohmann::json& j) { j["producerCounts"][0] = "1"; }, Case::decodeError},
        {"a string date", [](nlohmann::json& j) { j["lastUpdate"] = "today"; }, Case::decodeError},
        {"a fractional version", [](nlohmann::json& j) { j["version"] = 1.5; }, Case::decodeError},
        {"an unknown key", [](nlohmann::json& j) { j["extra"] = true; }, Case::accepted},
    };
    for (const Case& c : cases) {
        nlohmann::json j = validSave();
        c.edit(j);
        std::string text = j.dump();
        if (std::string(c.name) == "an infinite last update") {
            // The library cannot write an infinite number, so the edit puts in a marker of nine
            // characters and the finished text gets the overflowing literal in its place.
            text.replace(text.find("123456.75"), 9, "1e999");
        }
        MinerEconomy e(start);
        // The strike makes this economy differ from a new one, so a failed load that resets or
        // half fills it shows up in the bytes. Both saves are taken at the same date, so no income
        // can slip in between them.
        e.strike();
        const files::Bytes before = e.saveData(start);
        switch (c.outcome) {
            case Case::accepted:
                EXPECT_NO_THROW(e.load(bytes(text), start)) << c.name;
                break;
            case Case::saveError:
                EXPECT_THROW(e.load(bytes(text), start), MinerEconomy::SaveError) << c.name;
                break;
            case Case::decodeError:
                EXPECT_THROW(e.load(bytes(text), start), SnapshotDecodeError) << c.name;
                break;
            case Case::parseError:
                EXPECT_THROW(e.load(bytes(text), start), nlohmann::json::exception) << c.name;
                break;
        }
        if (c.outcome != Case::accepted) {
            // A refused save must leave everything as it was, so load has to finish its checks
            // before it changes any field.
            EXPECT_EQ(e.saveData(start), before) << c.name << " changed the economy";
        }
    }
    MinerEconomy e(start);
    EXPECT_THROW(e.load(bytes("{\"version\":"), start), nlohmann::json::exception);
}

TEST(MinerEconomy, LoadingAllZeroAmountsGivesANewGame) {
    nlohmann::json j = validSave();
    for (const char* key : {"balance", "lifetime", "runEarned"}) j[key] = nullptr;
    MinerEconomy e(start);
    // Gives the economy ore to lose: loading replaces what was there and does not add to it.
    e.strike();
    e.load(bytes(j.dump()), start);
    EXPECT_TRUE(e.balance.isZero());
    EXPECT_TRUE(e.lifetime.isZero());
    EXPECT_EQ(e.unlockedProducerCount(), 3);
    EXPECT_TRUE(e.lastOfflineEarned.isZero());
}

TEST(MinerEconomy, LoadCreditsTheTimeSinceTheSave) {
    nlohmann::json j = validSave();
    j["producerCounts"][1] = 1;  // 1 ore/s
    MinerEconomy e(start);
    // Two hours at 1 ore a second give 7200, on top of the saved 100. Only the 7200 count as
    // earned offline. The same economy is loaded again below, and each load starts over from the
    // saved amounts.
    e.load(bytes(j.dump()), start.addingSeconds(7200));
    EXPECT_NEAR(amount(e.lastOfflineEarned), 7200, 1e-6);
    EXPECT_NEAR(amount(e.balance), 7200 + 100, 1e-6);
    EXPECT_EQ(e.lastUpdate, start.addingSeconds(7200));
    // Ten days away still credit seven.
    e.load(bytes(j.dump()), start.addingSeconds(10 * 86400));
    EXPECT_NEAR(amount(e.lastOfflineEarned), 604800, 1e-3);
    // A save from the future earns nothing and moves the clock back to now.
    e.load(bytes(j.dump()), start.addingSeconds(-3600));
    EXPECT_TRUE(e.lastOfflineEarned.isZero());
    EXPECT_EQ(e.lastUpdate, start.addingSeconds(-3600));
}

// Whatever is played, the save that results loads back to the same economy.
TEST(MinerEconomy, RandomPlayAlwaysReloadsWhatItSaved) {
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        SplitMix64 random(seed);
        Date now = start;
        MinerEconomy e(now);
        // Cores and relics are set together with their claimed totals, because load refuses more
        // than was claimed.
        if (seed % 4 == 0) e.cores = e.claimedCores = MinerNumber::fromLog(random.nextReal(0, 30));
        // Squared in the multiplier, these relics reach about 1.2 times the save bound, so every
        // eighth seed plays at the limit where amounts must stop.
        if (seed % 8 == 0) e.relics = e.claimedRelics = MinerNumber::fromLog(MinerNumber::maxSavedLog * 0.6);
        for (int step = 0; step < 300; ++step) {
            switch (random.next(6)) {
                case 0:
                    for (int k = 0; k < 20; ++k) e.strike();
                    break;
                case 1:
                    // The amounts are 0, 5 or 10, where 0 buys as many as possible. Many attempts
                    // are refused, which is part of the play being tested.
                    e.buyProducers(static_cast<int>(random.next(18)), static_cast<std::int64_t>(random.next(3)) * 5);
                    break;
                case 2:
                    e.buyUpgrade(static_cast<int>(random.next(6)));
                    break;
                case 3:
                    // Moves only the local date, by up to 25 hours. The economy learns of it at
                    // the next advance or save, so several jumps forward and back can add up
                    // first.
                    now = now.addingSeconds(random.nextReal(0, 90000));
                    break;
                case 4:
                    now = now.addingSeconds(-random.nextReal(0, 500));
                    break;
                default:
                    e.advance(now);
                    break;
            }
            // Saves at steps 0, 25 and so on, twelve times for each seed.
            if (step % 25 != 0) continue;
            const files::Bytes saved = e.saveData(now);
            MinerEconomy loaded(start);
            ASSERT_NO_THROW(loaded.load(saved, now)) << "seed " << seed << " step " << step;
            EXPECT_EQ(loaded.saveData(now), saved) << "seed " << seed << " step " << step;
            // Holds only if saveData also credits the time up to now to the economy being saved.
            // Otherwise the loaded copy could be ahead by the income since the last advance.
            EXPECT_EQ(loaded.balance, e.balance);
            EXPECT_EQ(loaded.producerCounts, e.producerCounts);
            EXPECT_EQ(loaded.upgradeLevels, e.upgradeLevels);
        }
    }
}

}  // namespace
}  // namespace lumetto
