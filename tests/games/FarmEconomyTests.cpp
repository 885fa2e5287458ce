/*
 * Checks the farm's rules for prices, planting, selling, saving and loading without any real
 * clock: time moves only when a test passes a date to advance or load. Most tests build a farm at
 * one fixed date, write its public fields to reach the wanted state, call one action and look at
 * the result. The loading tests take a valid save as JSON, spoil one thing in it and expect either
 * a particular error or a loaded farm. The last test plays at random and checks that the saves it
 * takes along the way can be loaded again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "games/arcade/ArcadeJson.h"
#include "games/arcade/SplitMix64.h"
#include "games/idle/farm/FarmEconomy.h"

namespace lumetto {
namespace {

const Date start{800000000};

files::Bytes bytes(const std::string& text) { return files::Bytes(text.begin(), text.end()); }
// Plain doubles suit the modest amounts here; the test near the upper bound compares logarithms
// instead.
double amount(const MinerNumber& n) { return n.value(); }

TEST(FarmEconomy, NewFarm) {
    FarmEconomy e(start);
    EXPECT_EQ(e.ownedPlotIndices, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(e.ownedPlots, 4);
    EXPECT_EQ(e.unlockedCrops, 1);
    EXPECT_EQ(e.seeds[0], 4);
    EXPECT_NEAR(amount(e.nextPlotPrice()), 100, 1e-9);
    EXPECT_FALSE(e.canAfford(MinerNumber(5)));
    // A zero price is affordable even with an empty purse.
    EXPECT_TRUE(e.canAfford(MinerNumber()));
    EXPECT_EQ(e.now, start);
    EXPECT_EQ(e.readyPlotCount(), 0);
    // There is no date at all when nothing is growing, so callers must handle the empty case.
    EXPECT_FALSE(e.nextRipeningDate());
}

// The listed sale prices are the seed price times 2.4 + 0.08 × index: for Radish, index 4, 130 ×
// 2.72 = 353.6.
TEST(FarmEconomy, CropTable) {
    struct Case {
        int index;
        const char* name;
        double minutes, seed, sale, unlock;
    };
    const Case cases[] = {
        {0, "Carrot", 2, 5, 12, 0},
        {1, "Wheat", 3, 10, 24.8, 25},
        {3, "Lettuce", 8, 50, 132, 250},
        {4, "Radish", 12, 130, 353.6, 780},
        {7, "Strawberry", 35, 2000, 5920, 21000},
        {13, "Grapes", 150, 480000, 1651200, 1.5e7},
        {23, "Moonflower", 720, 4.6e9, 1.9504e10, 8.9e11},
    };
    for (const Case& c : cases) {
        const auto& crop = FarmEconomy::crops()[c.index];
        EXPECT_EQ(crop.name, c.name);
        EXPECT_EQ(crop.imageName, "crop-" + std::to_string(c.index));
        EXPECT_EQ(crop.growthSeconds, c.minutes * 60);
        // Dividing by the expected price makes the tolerance relative, so one bound serves a seed
        // for 5 coins as well as one for 4.6 billion.
        EXPECT_NEAR(amount(crop.seedPrice) / c.seed, 1, 1e-12) << c.name;
        EXPECT_NEAR(amount(crop.salePrice) / c.sale, 1, 1e-12) << c.name;
        // The first crop is free to unlock, and an expected price of 0 can't be divided by.
        if (c.unlock == 0) {
            EXPECT_TRUE(crop.unlockPrice.isZero());
        } else {
            EXPECT_NEAR(amount(crop.unlockPrice) / c.unlock, 1, 1e-12) << c.name;
        }
    }
}

TEST(FarmEconomy, UpgradeAndBedPrices) {
    // Rows are soil, speed and market, columns the current level. The numbers fit a first price
    // grown by 2.5, 2.2 and 2.5 per level and rounded up to two significant digits: soil at level
    // 3 is 150 × 2.5³ = 2343.75, so 2400.
    const double prices[3][6] = {
        {150, 380, 940, 2400, 5900, 15000}, {300, 660, 1500, 3200, 7100, 16000}, {500, 1300, 3200, 7900, 20000, 49000}};
    for (int level = 0; level < 6; ++level) {
        FarmEconomy e(start);
        e.soilLevel = e.speedLevel = e.marketLevel = level;
        for (int kind = 0; kind < 3; ++kind)
            EXPECT_NEAR(amount(e.upgradePrice(kind)) / prices[kind][level], 1, 1e-12) << kind << " " << level;
    }
    FarmEconomy e(start);
    // A zero price here means there is nothing to buy, not that it is free: buyUpgrade(3) is
    // refused.
    EXPECT_TRUE(e.upgradePrice(3).isZero());
    e.ownedPlots = 31;
    // Beds start at 100 with four owned and double with each further one: 100 × 2^27 =
    // 13,421,772,800 for the last.
    EXPECT_NEAR(amount(e.nextPlotPrice()), 13421772800.0, 1);
    e.ownedPlots = 32;
    // With all 32 beds owned, zero again stands for nothing left to buy.
    EXPECT_TRUE(e.nextPlotPrice().isZero());
}

TEST(FarmEconomy, PlantingRipensByTheEconomysClock) {
    struct Case {
        std::int64_t speed, soil;
        double seconds, yield;
    };
    // Each speed level multiplies the growing time by 0.96, so 20 levels give 0.96^20 = 0.442 and
    // about 53 seconds instead of 120. Each soil level multiplies the yield by 1.1, so three give
    // 1.331.
    const Case cases[] = {{0, 0, 120, 1}, {20, 0, 120 * 0.4420024338794074, 1}, {0, 3, 120, 1.331}};
    for (const Case& c : cases) {
        FarmEconomy e(start);
        e.speedLevel = c.speed;
        e.soilLevel = c.soil;
        ASSERT_TRUE(e.plant(0, 0));
        EXPECT_EQ(e.seeds[0], 3);
        EXPECT_NEAR(e.plots[0].readyAt->sinceReference - start.sinceReference, c.seconds, 1e-6);
        // The yield is already stored in the bed at planting, before anything is ripe.
        EXPECT_NEAR(amount(e.plots[0].harvestYield), c.yield, 1e-12);
        EXPECT_EQ(e.nextRipeningDate(), e.plots[0].readyAt);
        e.advance(start.addingSeconds(c.seconds - 0.01));
        EXPECT_FALSE(e.isReady(0));
        EXPECT_GT(e.growthProgress(0), 0.99);
        // The refused harvest must leave the bed as it was, since the same bed is harvested a
        // moment later.
        EXPECT_FALSE(e.harvest(0));
        e.advance(start.addingSeconds(c.seconds));
        // Ripeness includes the exact moment: a bed is ready as soon as the clock equals readyAt.
        EXPECT_TRUE(e.isReady(0));
        EXPECT_EQ(e.readyPlotCount(), 1);
        // Ripe beds no longer count towards the next ripening date, so none is left.
        EXPECT_FALSE(e.nextRipeningDate());
        EXPECT_TRUE(e.harvest(0));
        EXPECT_NEAR(amount(e.harvests[0]), c.yield, 1e-12);
        // Harvesting returns the bed to its default state, ready for a new planting.
        EXPECT_EQ(e.plots[0], FarmEconomy::Plot{});
    }
}

// Earlier dates, NaN and infinity are ignored without an error. An infinite clock would make every
// planted bed ripe and could never be moved on again.
TEST(FarmEconomy, TheClockNeverGoesBack) {
    FarmEconomy e(start);
    e.advance(start.addingSeconds(-60));
    e.advance(Date{std::numeric_limits<double>::quiet_NaN()});
    e.advance(Date{std::numeric_limits<double>::infinity()});
    EXPECT_EQ(e.now, start);
    e.advance(start.addingSeconds(30));
    EXPECT_EQ(e.now, start.addingSeconds(30));
}

// Each action gets a fresh farm, so no case depends on an earlier one. The pairs around a limit
// show on which side the limit itself falls.
TEST(FarmEconomy, RefusedActionsTable) {
    struct Case {
        const char* name;
        std::function<bool(FarmEconomy&)> action;
        bool done;
    };
    const Case cases[] = {
        {"seeds: count 0", [](FarmEconomy& e) { return e.buySeeds(0, 0); }, false},
        {"seeds: count 1,000,001", [](FarmEconomy& e) { return e.buySeeds(0, 1000001); }, false},
        {"seeds: past a million held",
         [](FarmEconomy& e) {
             // 999,999 + 2 would pass the million that may be held, and the whole purchase is
             // refused instead of being cut down to one seed.
             e.seeds[0] = 999999;
             return e.buySeeds(0, 2);
         },
         false},
        {"seeds: up to a million held",
         [](FarmEconomy& e) {
             // Reaching exactly 1,000,000 is allowed.
             e.seeds[0] = 999999;
             return e.buySeeds(0, 1);
         },
         true},
        {"seeds: a locked crop", [](FarmEconomy& e) { return e.buySeeds(1, 1); }, false},
        {"unlock: not the next crop", [](FarmEconomy& e) { return e.unlockCrop(3); }, false},
        {"unlock: the next crop", [](FarmEconomy& e) { return e.unlockCrop(1); }, true},
        {"sell: an empty silo", [](FarmEconomy& e) { return e.sell(0); }, false},
        {"speed past level 20",
         [](FarmEconomy& e) {
             e.speedLevel = 20;
             return e.buyUpgrade(1);
         },
         false},
        {"soil at a million",
         [](FarmEconomy& e) {
             e.soilLevel = 1000000;
             return e.buyUpgrade(0);
         },
         false},
        {"an unknown upgrade", [](FarmEconomy& e) { return e.buyUpgrade(3); }, false},
        {"bed: already owned", [](FarmEconomy& e) { return e.buyPlot(2); }, false},
        {"bed: out of range", [](FarmEconomy& e) { return e.buyPlot(32); }, false},
        {"plant: a bed not owned", [](FarmEconomy& e) { return e.plant(4, 0); }, false},
        {"plant: no seeds",
         [](FarmEconomy& e) {
             // A new farm holds four seeds, so they have to be taken away first.
             e.seeds[0] = 0;
             return e.plant(0, 0);
         },
         false},
        {"plant: a planted bed",
         [](FarmEconomy& e) {
             // The first planting uses one of four seeds, so it is the occupied bed and not a lack
             // of seeds that stops the second.
             e.plant(0, 0);
             return e.plant(0, 0);
         },
         false},
    };
    for (const Case& c : cases) {
        FarmEconomy e(start);
        // The purse covers what should succeed, 5 for a seed and 25 for Wheat, and even 1,000,001
        // carrot seeds at about 5 million. Balance and lifetime earnings go up together because a
        // balance above the lifetime sum is not a valid farm.
        e.balance = e.lifetimeEarned = MinerNumber(1e9);
        EXPECT_EQ(c.action(e), c.done) << c.name;
    }
}

TEST(FarmEconomy, SellingAndBuyingBeds) {
    FarmEconomy e(start);
    e.unlockedCrops = 2;
    e.harvests[1] = MinerNumber(2);
    ASSERT_TRUE(e.sell(1));
    // Two Wheat at 24.8 each, with no market upgrade. The sale is added to lifetime earnings as
    // well, and the silo is emptied.
    EXPECT_NEAR(amount(e.balance), 49.6, 1e-9);
    EXPECT_EQ(e.lifetimeEarned, e.balance);
    EXPECT_TRUE(e.harvests[1].isZero());

    e.balance = e.lifetimeEarned = MinerNumber(1e12);
    ASSERT_TRUE(e.buyPlot());
    // Without an index the purchase takes a free bed itself, here the first one after 0 to 3.
    EXPECT_TRUE(e.isOwned(4));
    // The 28 beds together cost 100 × (2^28 - 1), about 27 billion, so 1e12 is enough for all of
    // them.
    for (int i = 5; i < 32; ++i) ASSERT_TRUE(e.buyPlot()) << i;
    EXPECT_EQ(e.ownedPlots, 32);
    EXPECT_FALSE(e.buyPlot());
}

// A farm with no seeds, no money for one and nothing growing could never earn again. The rescue
// gives it four carrot seeds, and it also runs when the action that was tried is refused, so a
// false result does not mean that the farm is unchanged.
TEST(FarmEconomy, StarterSeedRescue) {
    FarmEconomy broke(start);
    broke.seeds[0] = 0;
    EXPECT_FALSE(broke.buyUpgrade(0));
    EXPECT_EQ(broke.seeds[0], 4);

    FarmEconomy fiveCoins(start);
    fiveCoins.seeds[0] = 0;
    fiveCoins.balance = fiveCoins.lifetimeEarned = MinerNumber(5);
    EXPECT_FALSE(fiveCoins.buyUpgrade(0));
    // Five coins buy exactly one carrot seed, so this farm can still help itself.
    EXPECT_EQ(fiveCoins.seeds[0], 0);

    FarmEconomy growing(start);
    growing.seeds[0] = 1;
    growing.plant(0, 0);
    growing.seeds[0] = 0;
    // The planted bed will bring a harvest to sell, so an empty seed store alone is not being
    // stuck.
    EXPECT_FALSE(growing.rescueIfStuck());
}

TEST(FarmEconomy, SellingNearTheLogBoundStaysSavable) {
    FarmEconomy e(start);
    e.marketLevel = 1000000;
    e.harvests[0] = MinerNumber::fromLog(MinerNumber::maxSavedLog - 1);
    // Both the harvest and the balance lie just under the largest amount a save may hold, and the
    // market level pushes the sale far beyond it.
    e.balance = e.lifetimeEarned = MinerNumber::fromLog(MinerNumber::maxSavedLog - 0.5);
    ASSERT_TRUE(e.sell(0));
    // The sum is held at the bound exactly. Without that, the farm would write a save that its own
    // load refuses.
    EXPECT_EQ(e.lifetimeEarned.logValue(), MinerNumber::maxSavedLog);
    FarmEconomy loaded(start);
    EXPECT_NO_THROW(loaded.load(e.saveData(), start));
}

// The starting point for the loading tests: 50 coins out of 80 earned, and a carrot growing in bed
// 1. Saved amounts are base-10 logarithms, with null for zero.
nlohmann::json validSave() {
    FarmEconomy e(start);
    e.balance = MinerNumber(50);
    e.lifetimeEarned = MinerNumber(80);
    e.plant(1, 0);
    return nlohmann::json::parse(e.saveData());
}

// A SaveError marks a readable save that breaks a rule of the farm; a SnapshotDecodeError marks a
// missing field, a wrong type or an amount out of bounds. Unknown keys are accepted.
TEST(FarmEconomy, LoadValidationTable) {
    using J = nlohmann::json;
    struct Case {
        const char* name;
        std::function<void(J&)> edit;
        enum { saveError, decodeError, accepted } outcome;
    };
    // Amounts in the edits are logarithms too: a balance of 2 means 100, above the 80 earned. A
    // yield of 0.05 means about 1.12, more than soil level 0 gives, -0.01 means about 0.98, and 0
    // means 1 and not nothing.
    const Case cases[] = {
        {"valid", [](J&) {}, Case::accepted},
        {"version 2", [](J& j) { j["version"] = 2; }, Case::saveError},
        {"23 seed entries", [](J& j) { j["seeds"].erase(0); }, Case::saveError},
        {"harvests unlike seeds", [](J& j) { j["harvests"].push_back(nullptr); }, Case::saveError},
        {"31 plots", [](J& j) { j["plots"].erase(31); }, Case::saveError},
        {"ownedPlots 3", [](J& j) { j["ownedPlots"] = 3; }, Case::saveError},
        {"ownedPlots 33", [](J& j) { j["ownedPlots"] = 33; }, Case::saveError},
        {"unlockedCrops 0", [](J& j) { j["unlockedCrops"] = 0; }, Case::saveError},
        {"unlockedCrops 25", [](J& j) { j["unlockedCrops"] = 25; }, Case::saveError},
        {"a repeated owned index",
         [](J& j) {
             // Four entries name only three different beds, while ownedPlots still says four.
             j["ownedPlotIndices"] = {0, 1, 2, 2};
         },
         Case::saveError},
        {"an owned index 32",
         [](J& j) {
             j["ownedPlotIndices"] = {0, 1, 2, 32};
         },
         Case::saveError},
        {"speedLevel 21", [](J& j) { j["speedLevel"] = 21; }, Case::saveError},
        {"a negative soil level", [](J& j) { j["soilLevel"] = -1; }, Case::saveError},
        {"a seed count above a million", [](J& j) { j["seeds"][0] = 1000001; }, Case::saveError},
        {"balance above lifetime", [](J& j) { j["balance"] = 2; }, Case::saveError},
        {"seeds of a locked crop", [](J& j) { j["seeds"][5] = 1; }, Case::saveError},
        {"a harvest of a locked crop", [](J& j) { j["harvests"][5] = 0; }, Case::saveError},
        {"a planted bed not owned",
         [](J& j) {
             // The planted bed is moved, not copied, and bed 1 becomes a proper empty one, so
             // ownership is the only rule broken.
             j["plots"][9] = j["plots"][1];
             j["plots"][1] = J{{"harvestYield", nullptr}};
         },
         Case::saveError},
        {"a planted locked crop", [](J& j) { j["plots"][1]["cropIndex"] = 1; }, Case::saveError},
        {"a span longer than the crop's growth",
         [](J& j) { j["plots"][1]["readyAt"] = j["plots"][1]["plantedAt"].get<double>() + 120.002; }, Case::saveError},
        {"a span at the fastest growth",
         [](J& j) { j["plots"][1]["readyAt"] = j["plots"][1]["plantedAt"].get<double>() + 120 * 0.4420024338794074; },
         Case::accepted},
        {"a span below the fastest growth",
         [](J& j) { j["plots"][1]["readyAt"] = j["plots"][1]["plantedAt"].get<double>() + 53; }, Case::saveError},
        {"planted after the clock",
         [](J& j) {
             // The span stays at 120 seconds, so only the planting date after the saved clock is
             // wrong.
             j["plots"][1]["plantedAt"] = j["now"].get<double>() + 1;
             j["plots"][1]["readyAt"] = j["now"].get<double>() + 121;
         },
         Case::saveError},
        {"a yield above the soil's", [](J& j) { j["plots"][1]["harvestYield"] = 0.05; }, Case::saveError},
        {"a yield below 1", [](J& j) { j["plots"][1]["harvestYield"] = -0.01; }, Case::saveError},
        {"a planted bed without dates", [](J& j) { j["plots"][1].erase("readyAt"); }, Case::saveError},
        {"an empty bed with a date", [](J& j) { j["plots"][0]["plantedAt"] = 5; }, Case::saveError},
        {"an empty bed with a yield", [](J& j) { j["plots"][0]["harvestYield"] = 0; }, Case::saveError},
        {"a bed without its yield", [](J& j) { j["plots"][0].erase("harvestYield"); }, Case::decodeError},
        {"a missing clock", [](J& j) { j.erase("now"); }, Case::decodeError},
        {"a string level", [](J& j) { j["marketLevel"] = "1"; }, Case::decodeError},
        {"an amount beyond the bound", [](J& j) { j["lifetimeEarned"] = 2e12; }, Case::decodeError},
        {"no owned list, ownedPlots 6",
         [](J& j) {
             j.erase("ownedPlotIndices");
             j["ownedPlots"] = 6;
         },
         Case::accepted},
        {"an unknown key", [](J& j) { j["extra"] = 1; }, Case::accepted},
    };
    for (const Case& c : cases) {
        J j = validSave();
        c.edit(j);
        FarmEconomy e(start);
        // Nine seeds match neither the save's three nor a new farm's four, so a load that fails
        // halfway would show.
        e.seeds[0] = 9;
        const files::Bytes before = e.saveData();
        const files::Bytes data = bytes(j.dump());
        switch (c.outcome) {
            case Case::accepted:
                EXPECT_NO_THROW(e.load(data, start)) << c.name;
                break;
            case Case::saveError:
                EXPECT_THROW(e.load(data, start), FarmEconomy::SaveError) << c.name;
                break;
            case Case::decodeError:
                EXPECT_THROW(e.load(data, start), SnapshotDecodeError) << c.name;
                break;
        }
        if (c.outcome != Case::accepted) {
            // A refused load must leave the farm byte for byte as it was.
            EXPECT_EQ(e.saveData(), before) << c.name << " changed the farm";
        }
    }
}

TEST(FarmEconomy, LoadWithoutOwnedListOwnsTheFirstBeds) {
    nlohmann::json j = validSave();
    j.erase("ownedPlotIndices");
    j["ownedPlots"] = 6;
    FarmEconomy e(start);
    e.load(bytes(j.dump()), start);
    // The list can be rebuilt from the count alone: six owned beds become 0 to 5.
    EXPECT_EQ(e.ownedPlotIndices, (std::set<int>{0, 1, 2, 3, 4, 5}));
}

TEST(FarmEconomy, LoadKeepsTheLaterClock) {
    FarmEconomy e(start);
    e.load(bytes(validSave().dump()), start.addingSeconds(500));
    // The load date is later than the saved clock and wins. The carrot needed 120 seconds, so
    // after 500 it is ripe at once.
    EXPECT_EQ(e.now, start.addingSeconds(500));
    EXPECT_TRUE(e.isReady(1));
    // A clock a little ahead (another machine's) is kept.
    e.load(bytes(validSave().dump()), start.addingSeconds(-60));
    // The clock goes from start + 500 back to start: load replaces the farm's clock, unlike
    // advance, which only moves it forward.
    EXPECT_EQ(e.now, start);
}

// A save from a clock far ahead would stop every bed until the real date caught up: its timeline moves back to
// the allowed lead, and each bed keeps the growing time it had left.
TEST(FarmEconomy, AFarFutureClockIsBoundedOnLoad) {
    // Seen from this date the save's clock is 30 days ahead.
    const Date today = start.addingSeconds(-30 * 86400);
    FarmEconomy e(start);
    e.load(bytes(validSave().dump()), today);
    EXPECT_EQ(e.now, today.addingSeconds(FarmEconomy::maxClockLead));
    // The bed's dates moved back together with the clock; had only the clock moved, the wait would
    // have grown by the difference.
    EXPECT_NEAR(e.remainingTime(1), 120, 1e-6);
    e.advance(today.addingSeconds(FarmEconomy::maxClockLead + 120));
    EXPECT_TRUE(e.isReady(1));
    FarmEconomy again(start);
    // The shifted farm lies within the allowed lead, so its own save loads at the same date.
    EXPECT_NO_THROW(again.load(e.saveData(), today));
}

// Whatever is played, the save that results loads back to the same farm.
TEST(FarmEconomy, RandomPlayAlwaysReloadsWhatItSaved) {
    // Fixed seeds make a failure repeatable from the seed and step in its message.
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        SplitMix64 random(seed);
        Date now = start;
        FarmEconomy e(now);
        e.balance = e.lifetimeEarned = MinerNumber(random.nextReal(0, 1e6));
        for (int step = 0; step < 400; ++step) {
            // Bed and crop are drawn at every step, used or not. The bed may be unowned, empty or
            // already planted, so refused actions are part of the play.
            const int plot = static_cast<int>(random.next(32));
            const int crop = static_cast<int>(random.next(24));
            switch (random.next(9)) {
                case 0:
                    // The remainder keeps the crop among the unlocked ones, for example 17 % 3 =
                    // 2.
                    e.buySeeds(crop % e.unlockedCrops, static_cast<std::int64_t>(1 + random.next(10)));
                    break;
                case 1:
                    // The next crop's index equals the number unlocked; once all 24 are open it
                    // points past the table and has to be refused.
                    e.unlockCrop(static_cast<int>(e.unlockedCrops));
                    break;
                case 2:
                    e.sell(crop % e.unlockedCrops);
                    break;
                case 3:
                    e.buyUpgrade(static_cast<int>(random.next(3)));
                    break;
                case 4:
                    e.buyPlot(random.nextCoin() ? std::optional<int>(plot) : std::nullopt);
                    break;
                case 5:
                    e.plant(plot, crop % e.unlockedCrops);
                    break;
                case 6:
                    e.harvest(plot);
                    break;
                case 7:
                    // The date may slip back by up to 100 seconds and reaches the farm only when a
                    // later step calls advance, so the two clocks drift apart both ways.
                    now = now.addingSeconds(random.nextReal(-100, 3000));
                    break;
                default:
                    e.advance(now);
                    break;
            }
            if (step % 20 != 0) continue;
            const files::Bytes saved = e.saveData();
            FarmEconomy loaded(start);
            ASSERT_NO_THROW(loaded.load(saved, now)) << "seed " << seed << " step " << step;
            // Loading at an earlier date keeps the saved clock (within the lead), so the farm comes back whole.
            const double lead = e.now.sinceReference - now.sinceReference;
            // If the load date is later than the farm's clock, loading moves the clock on and the
            // bytes differ rightly; then it only matters that the load succeeds.
            if (lead >= 0 && lead <= FarmEconomy::maxClockLead) {
                EXPECT_EQ(loaded.saveData(), saved) << "seed " << seed << " step " << step;
            }
        }
    }
}

}  // namespace
}  // namespace lumetto
