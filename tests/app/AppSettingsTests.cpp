/*
 * Pins down how AppSettings maps typed settings onto a JSON-backed Defaults store. Tests write
 * either through the typed setters or straight into the store under raw keys, then read back from
 * the other side, which checks both the stored form and the tolerance for odd values. Reads have
 * to follow the store at every access, and a value of the wrong type turns into a default instead
 * of an error. The onChange counter shows which setters notify. The last tests leave the fixture
 * behind for the process-wide shared settings and for the plain name, title and colour tables.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "support/TempDir.h"

namespace lumetto {
namespace {

using nlohmann::json;

// GoogleTest builds a new fixture object for each test, so no stored value or count carries over
// from one test to the next.
class AppSettingsTest : public ::testing::Test {
protected:
    // Declaration order matters: the directory has to exist before the store gets a path inside
    // it, and the store before the settings built on it. Destruction runs the other way round, so
    // the directory goes last.
    TempDir dir;
    Defaults defaults{dir.path() / "defaults.json"};
    AppSettings settings{defaults};
    int changes = 0;

    void SetUp() override {
        // The hook only counts, so a test can tell one notification from two, and none from one.
        settings.onChange = [this] { ++changes; };
    }
};

TEST_F(AppSettingsTest, FreshStoreReadsTheDefaults) {
    EXPECT_EQ(settings.buddyColor(), BuddyColor::orange);
    EXPECT_TRUE(settings.farmNotifications());
    EXPECT_FALSE(settings.openShortcutData().has_value());
    // The default shortcut shows as "Alt Alt" where later tests ask for its cap text. Its first
    // number, 0x80000, is the 524288 found in the encoded JSON further down.
    EXPECT_EQ(settings.openShortcut(), (OpenShortcut{0x80000, 58, true}));
    EXPECT_EQ(settings.onboardingStage(), 0);
    // A stage of 0 and no stage at all read the same through onboardingStage(), so this second
    // query is what tells them apart.
    EXPECT_FALSE(settings.hasOnboardingStage());
    EXPECT_FALSE(settings.hasCompletedOnboarding());
    EXPECT_EQ(settings.display(), DisplayChoice::builtIn);
    EXPECT_FALSE(settings.quietMode());
    EXPECT_TRUE(settings.interfaceSounds());
    EXPECT_TRUE(settings.favoriteGames().empty());
    for (auto game : allArcadeGames) EXPECT_EQ(settings.bestScore(game), 0) << toString(game);
    // Reading has to stay free of side effects: after a getter for every setting above, the hook
    // has not run once.
    EXPECT_EQ(changes, 0);
}

TEST_F(AppSettingsTest, SettersStoreAndReadBack) {
    settings.setBuddyColor(BuddyColor::purple);
    settings.setFarmNotifications(false);
    settings.setOnboardingStage(4);
    settings.setHasCompletedOnboarding(true);
    settings.setDisplay(DisplayChoice::external);
    settings.setQuietMode(true);
    settings.setInterfaceSounds(false);
    EXPECT_EQ(settings.buddyColor(), BuddyColor::purple);
    EXPECT_FALSE(settings.farmNotifications());
    EXPECT_EQ(settings.onboardingStage(), 4);
    EXPECT_TRUE(settings.hasOnboardingStage());
    EXPECT_TRUE(settings.hasCompletedOnboarding());
    EXPECT_EQ(settings.display(), DisplayChoice::external);
    EXPECT_TRUE(settings.quietMode());
    EXPECT_FALSE(settings.interfaceSounds());

    // Raw values are the stored identifiers, and they survive a fresh read of the file.
    Defaults reread(defaults.file());
    // The second Defaults object is built from the file alone, so these values must already have
    // been written out by the setters. A change kept only in memory would fail here.
    EXPECT_EQ(reread.value("buddyColor"), json("purple"));
    EXPECT_EQ(reread.value("display"), json("external"));
    EXPECT_EQ(reread.value("onboardingStage"), json(4));
    EXPECT_EQ(reread.value("quietMode"), json(true));
    EXPECT_EQ(reread.value("interfaceSounds"), json(false));
}

TEST_F(AppSettingsTest, EveryReadFollowsTheStore) {
    EXPECT_FALSE(settings.quietMode());
    // Writing to the store directly goes around the setter. The getter must still see the change,
    // and must return to its default once the key is gone.
    defaults.setBool("quietMode", true);
    EXPECT_TRUE(settings.quietMode());
    defaults.remove("quietMode");
    EXPECT_FALSE(settings.quietMode());

    // The readings the frame loop keeps follow every kind of change to the store underneath, whoever makes it.
    AppSettings other(defaults);
    // These first reads come before any change on purpose: a reading that is kept between calls
    // has to exist before it can be shown to go stale.
    EXPECT_TRUE(settings.farmNotifications());
    EXPECT_EQ(settings.openShortcutCapText(), "Alt Alt");
    defaults.setBool(AppSettings::farmNotificationsKey, false);
    EXPECT_FALSE(settings.farmNotifications());
    // Text is not a boolean, so the stored "no" reads as the default, true. The step before stored
    // false, so a kept reading that ignored the change of type would show up.
    defaults.setValue(AppSettings::farmNotificationsKey, "no");
    EXPECT_TRUE(settings.farmNotifications());
    other.setFarmNotifications(false);
    EXPECT_FALSE(settings.farmNotifications());
    defaults.remove(AppSettings::farmNotificationsKey);
    EXPECT_TRUE(settings.farmNotifications());

    // Written through a second AppSettings over the same store, so the first one can learn of it
    // only from the store and not from its own setter.
    other.setOpenShortcut(OpenShortcut{0x40000 | 0x80000, 96, false});
    const std::string custom = settings.openShortcutCapText();
    EXPECT_NE(custom, "Alt Alt");
    EXPECT_EQ(custom, other.openShortcut().displayText());
    // One byte 'x' is well-formed data but not a shortcut in JSON, so the cap text drops back to
    // the default's.
    defaults.setData(AppSettings::openShortcutKey, Defaults::Bytes{'x'});
    EXPECT_EQ(settings.openShortcutCapText(), "Alt Alt");
    // Storing the same shortcut as before the damage checks that the reading recovers from the
    // fallback too, not just that it falls back.
    other.setOpenShortcut(OpenShortcut{0x40000 | 0x80000, 96, false});
    EXPECT_EQ(settings.openShortcutCapText(), custom);
    defaults.remove(AppSettings::openShortcutKey);
    EXPECT_EQ(settings.openShortcutCapText(), "Alt Alt");

    EXPECT_TRUE(settings.favoriteGames().empty());
    other.toggleFavorite(ArcadeGame::snake);
    EXPECT_EQ(settings.favoriteGames(), std::set<ArcadeGame>{ArcadeGame::snake});
    // The list is replaced as a whole: snake, toggled on by the other instance, is gone, and the
    // two new identifiers take its place.
    defaults.setStringArray(AppSettings::favoriteGamesKey, {"pong", "farm"});
    EXPECT_EQ(settings.favoriteGames(), (std::set<ArcadeGame>{ArcadeGame::pong, ArcadeGame::farm}));
    // A bare string is not a one-element list. Even though "pong" names a real game, it reads as
    // no favourites.
    defaults.setValue(AppSettings::favoriteGamesKey, "pong");
    EXPECT_TRUE(settings.favoriteGames().empty());
}

// Each row makes one change and gives the number of notifications expected from it. The rows share
// one settings object and run in order, and "quietMode again" depends on that: an earlier row has
// already stored true.
TEST_F(AppSettingsTest, OnlyTheMarkedSettersNotify) {
    struct Case {
        const char* name;
        std::function<void(AppSettings&)> change;
        int expected;
    };
    const std::vector<Case> cases{
        {"buddyColor", [](AppSettings& s) { s.setBuddyColor(BuddyColor::green); }, 1},
        {"farmNotifications", [](AppSettings& s) { s.setFarmNotifications(false); }, 1},
        {"openShortcut",
         [](AppSettings& s) {
             s.setOpenShortcut(OpenShortcut{0x100000, 49, false});
         },
         1},
        {"openShortcut data",
         [](AppSettings& s) {
             // An empty JSON object lacks the fields of a shortcut, yet the raw setter still
             // notifies, so the notification does not depend on the bytes making sense.
             s.setOpenShortcutData(Defaults::Bytes{'{', '}'});
         },
         1},
        {"openShortcut removed", [](AppSettings& s) { s.setOpenShortcutData(std::nullopt); }, 1},
        {"hasCompletedOnboarding", [](AppSettings& s) { s.setHasCompletedOnboarding(true); }, 1},
        {"display", [](AppSettings& s) { s.setDisplay(DisplayChoice::external); }, 1},
        {"quietMode", [](AppSettings& s) { s.setQuietMode(true); }, 1},
        {"interfaceSounds", [](AppSettings& s) { s.setInterfaceSounds(false); }, 1},
        // Setting the same value again still notifies once.
        {"quietMode again", [](AppSettings& s) { s.setQuietMode(true); }, 1},
        {"onboardingStage", [](AppSettings& s) { s.setOnboardingStage(2); }, 0},
        {"toggleFavorite", [](AppSettings& s) { s.toggleFavorite(ArcadeGame::pong); }, 0},
        {"recordBest", [](AppSettings& s) { s.recordBest(10, ArcadeGame::pong); }, 0},
    };
    for (const auto& c : cases) {
        // Reset for each row, so that a count belongs to that row's change alone.
        changes = 0;
        c.change(settings);
        EXPECT_EQ(changes, c.expected) << c.name;
    }
}

TEST_F(AppSettingsTest, SettersWithoutHookChangeTheStoreSilently) {
    // With the hook cleared, a setter has to check for it before calling, and must still store the
    // value.
    settings.onChange = nullptr;
    settings.setQuietMode(true);
    EXPECT_TRUE(settings.quietMode());
}

TEST_F(AppSettingsTest, TextsThatNameNoCaseReadAsTheDefault) {
    // Each row damages two unrelated settings at once. They share a table only to save space, and
    // neither affects the other.
    struct Case {
        json buddy;
        BuddyColor expectedBuddy;
        json display;
        DisplayChoice expectedDisplay;
    };
    // Matching is exact, including case: "Red" and "External" name no case, while "blue" and
    // "external" do. Numbers, booleans, arrays and objects fall back too, even the array that
    // contains a valid name.
    const std::vector<Case> cases{
        {"teal", BuddyColor::orange, "External", DisplayChoice::builtIn},
        {"Red", BuddyColor::orange, "builtin", DisplayChoice::builtIn},
        {"", BuddyColor::orange, "", DisplayChoice::builtIn},
        {3, BuddyColor::orange, true, DisplayChoice::builtIn},
        {json::array({"blue"}), BuddyColor::orange, json::object(), DisplayChoice::builtIn},
        {"blue", BuddyColor::blue, "external", DisplayChoice::external},
        {"green", BuddyColor::green, "builtIn", DisplayChoice::builtIn},
    };
    for (const auto& c : cases) {
        // Raw writes are needed here, since the typed setters take an enum and could not store
        // these values.
        defaults.setValue("buddyColor", c.buddy);
        defaults.setValue("display", c.display);
        EXPECT_EQ(settings.buddyColor(), c.expectedBuddy) << c.buddy.dump();
        EXPECT_EQ(settings.display(), c.expectedDisplay) << c.display.dump();
    }
}

// These two settings accept nothing but a JSON boolean. The text "no" and the number 0 read as
// true, the default, whereas the coerced settings in the next test read both as false.
TEST_F(AppSettingsTest, StrictBooleansFallBackToOnForAnythingButABool) {
    // A default-constructed json is null, so that row covers a key that is present but holds
    // nothing.
    const std::vector<std::pair<json, bool>> cases{
        {"no", true}, {0, true}, {false, false}, {true, true}, {json(), true}, {json::array(), true},
    };
    for (const auto& [stored, expected] : cases) {
        defaults.setValue("interfaceSounds", stored);
        defaults.setValue("farmNotifications", stored);
        EXPECT_EQ(settings.interfaceSounds(), expected) << stored.dump();
        EXPECT_EQ(settings.farmNotifications(), expected) << stored.dump();
    }
}

TEST_F(AppSettingsTest, CoercedBooleansReadLikeThePlatformDefaults) {
    const std::vector<std::pair<json, bool>> cases{
        {true, true},
        {false, false},
        {1, true},
        {0, false},
        {-2, true},
        {0.5, true},
        {0.0, false},
        {"YES", true},
        {"true", true},
        {"True", true},
        {"no", false},
        {"false", false},
        {"1", true},
        {"0", false},
        {" 12abc", true},
        {"abc", false},
        {"", false},
        {json(), false},
        {json::array({true}), false},
        {json::object(), false},
    };
    for (const auto& [stored, expected] : cases) {
        // Both settings take each value in turn, so they have to share the same conversion rules.
        defaults.setValue("quietMode", stored);
        defaults.setValue("hasCompletedOnboarding", stored);
        EXPECT_EQ(settings.quietMode(), expected) << stored.dump();
        EXPECT_EQ(settings.hasCompletedOnboarding(), expected) << stored.dump();
    }
}

TEST_F(AppSettingsTest, IntegerReadsCoerceOrFallBackToZero) {
    // Fractions are cut towards zero, so 2.9 gives 2 and -2.9 gives -2. Text yields its leading
    // number, so " 3 stages" gives 3 and "x" gives 0.
    const std::vector<std::pair<json, int>> cases{
        {2, 2},
        {-1, -1},
        {2.9, 2},
        {-2.9, -2},
        {true, 1},
        {"4", 4},
        {" 3 stages", 3},
        {"x", 0},
        {json::array({2}), 0},
        {json(), 0},
        // Beyond what an int holds: out of range, so the default.
        {5000000000LL, 0},
        {18446744073709551615ULL, 0},
        {1e300, 0},
    };
    for (const auto& [stored, expected] : cases) {
        defaults.setValue("onboardingStage", stored);
        EXPECT_EQ(settings.onboardingStage(), expected) << stored.dump();
    }
    // Best scores have a wider range than the stage. 5000000000 is past the 32-bit limit of
    // 2147483647 but is kept whole here, while 18446744073709551615 exceeds the signed 64-bit
    // limit and reads as 0.
    defaults.setValue("bestScore.snake", 5000000000LL);
    EXPECT_EQ(settings.bestScore(ArcadeGame::snake), 5000000000LL);
    defaults.setValue("bestScore.snake", 18446744073709551615ULL);
    EXPECT_EQ(settings.bestScore(ArcadeGame::snake), 0);
}

TEST_F(AppSettingsTest, OnboardingStageExistsWhateverItHolds) {
    // The existence query looks for the key, not for a usable value, so unreadable text counts as
    // a stored stage that reads as 0.
    defaults.setValue("onboardingStage", "garbage");
    EXPECT_TRUE(settings.hasOnboardingStage());
    EXPECT_EQ(settings.onboardingStage(), 0);
}

TEST_F(AppSettingsTest, OpenShortcutIsStoredAsDataAndRemovedWhenEmpty) {
    std::string encoded = R"({"modifiers":524288,"keyCode":58,"isDoubleTap":true})";
    Defaults::Bytes bytes(encoded.begin(), encoded.end());
    settings.setOpenShortcutData(bytes);
    // The raw accessor returns the same bytes that went in. It does not parse the JSON and write
    // it again, which could change the field order.
    EXPECT_EQ(settings.openShortcutData(), bytes);
    // Data values are base64 text in the file.
    EXPECT_TRUE(defaults.value("openShortcut").is_string());
    // Passing no data deletes the key instead of storing an empty value, so the store looks as it
    // did before a shortcut was set.
    settings.setOpenShortcutData(std::nullopt);
    EXPECT_FALSE(defaults.contains("openShortcut"));
    EXPECT_FALSE(settings.openShortcutData().has_value());

    // Text that is not base64, or a value that is not data at all, reads as nothing.
    defaults.setValue("openShortcut", "not base64!");
    EXPECT_FALSE(settings.openShortcutData().has_value());
    // An object with a plausible field is still not data: the shortcut is read from encoded bytes,
    // never from plain JSON in the file.
    defaults.setValue("openShortcut", json::object({{"keyCode", 58}}));
    EXPECT_FALSE(settings.openShortcutData().has_value());
}

TEST_F(AppSettingsTest, TypedOpenShortcutRoundTripsAndFallsBackToTheDefault) {
    OpenShortcut custom{0x40000 | 0x80000, 96, false};
    settings.setOpenShortcut(custom);
    EXPECT_EQ(settings.openShortcut(), custom);
    Defaults reread(defaults.file());
    // Read through a second store opened on the same file, so the shortcut has to survive
    // encoding, writing and parsing.
    EXPECT_EQ(AppSettings(reread).openShortcut(), custom);

    const auto fallback = OpenShortcut::defaultShortcut();
    // Stores the text as proper data, so the base64 step succeeds and the failure under test is in
    // the JSON inside it.
    auto storeText = [&](const std::string& text) {
        defaults.setData("openShortcut", Defaults::Bytes(text.begin(), text.end()));
    };
    storeText("not json");
    EXPECT_EQ(settings.openShortcut(), fallback);
    // With one field missing the entire default is used. The two valid fields are not merged with
    // it, and the same goes for the modifiers given as text below.
    storeText(R"({"modifiers":524288,"keyCode":58})");
    EXPECT_EQ(settings.openShortcut(), fallback);
    storeText(R"({"modifiers":"524288","keyCode":58,"isDoubleTap":true})");
    EXPECT_EQ(settings.openShortcut(), fallback);
    // These last two skip the helper and break the outer layer instead: text that is not base64,
    // then a number.
    defaults.setValue("openShortcut", "%%%");
    EXPECT_EQ(settings.openShortcut(), fallback);
    defaults.setValue("openShortcut", 12);
    EXPECT_EQ(settings.openShortcut(), fallback);
}

TEST_F(AppSettingsTest, FavouritesSkipForeignIdentifiersAndAreWrittenInCatalogueOrder) {
    // "unknown" is skipped on reading and lost at the next write. Toggling snake on writes runner,
    // snake, farm, which follows neither the stored order nor the order of toggling.
    defaults.setStringArray("favoriteGames", {"farm", "unknown", "runner"});
    EXPECT_EQ(settings.favoriteGames(), (std::set<ArcadeGame>{ArcadeGame::farm, ArcadeGame::runner}));
    settings.toggleFavorite(ArcadeGame::snake);
    EXPECT_EQ(defaults.value("favoriteGames"), json::array({"runner", "snake", "farm"}));
    // A second kind of toggle: runner is already in the list, so this removes it and leaves the
    // others in order.
    settings.toggleFavorite(ArcadeGame::runner);
    EXPECT_EQ(defaults.value("favoriteGames"), json::array({"snake", "farm"}));
}

TEST_F(AppSettingsTest, FavouritesCollapseDuplicatesAndKeepIdleCombat) {
    // The repeated "pong" collapses into one and "Snake" fails on its capital letter, leaving two
    // games. Adding twenty48 then writes three entries, with twenty48 placed between them and not
    // at the end.
    defaults.setStringArray("favoriteGames", {"pong", "idleCombat", "pong", "Snake"});
    EXPECT_EQ(settings.favoriteGames(), (std::set<ArcadeGame>{ArcadeGame::pong, ArcadeGame::idleCombat}));
    settings.toggleFavorite(ArcadeGame::twenty48);
    EXPECT_EQ(defaults.value("favoriteGames"), json::array({"pong", "twenty48", "idleCombat"}));
}

TEST_F(AppSettingsTest, FavouritesOfTheWrongShapeReadAsNone) {
    // A single element that is not text voids the whole list, so ["runner", 3] gives nothing. That
    // is stricter than for unknown text, which is skipped on its own.
    for (const json& stored : {json("runner"), json::array({"runner", 3}), json::object({{"runner", true}})}) {
        defaults.setValue("favoriteGames", stored);
        EXPECT_TRUE(settings.favoriteGames().empty()) << stored.dump();
    }
    // Toggling over a damaged list starts a fresh one.
    settings.toggleFavorite(ArcadeGame::miner);
    EXPECT_EQ(defaults.value("favoriteGames"), json::array({"miner"}));
}

TEST_F(AppSettingsTest, BestScoreKeys) {
    EXPECT_EQ(AppSettings::bestScoreKey(ArcadeGame::runner), "bestScore.runner");
    EXPECT_EQ(AppSettings::bestScoreKey(ArcadeGame::fallingBlocks), "bestScore.fallingBlocks");
    EXPECT_EQ(AppSettings::bestScoreKey(ArcadeGame::wordScramble), "bestScore.wordScramble");
    // The one key here that is not simply the prefix and the game's name, so code that builds keys
    // by hand would miss it.
    EXPECT_EQ(AppSettings::bestScoreKey(ArcadeGame::twenty48), "bestScore.twenty48.highestTile.v2");
}

TEST_F(AppSettingsTest, RecordBestKeepsTheHigherScore) {
    // Starting from 150, a score of 120 changes nothing, 150 leaves the same value, and 151
    // replaces it.
    defaults.setInteger("bestScore.snake", 150);
    settings.recordBest(120, ArcadeGame::snake);
    EXPECT_EQ(settings.bestScore(ArcadeGame::snake), 150);
    settings.recordBest(150, ArcadeGame::snake);
    EXPECT_EQ(defaults.value("bestScore.snake"), json(150));
    settings.recordBest(151, ArcadeGame::snake);
    EXPECT_EQ(settings.bestScore(ArcadeGame::snake), 151);
    // Recording for one game must not create a key for another.
    EXPECT_FALSE(defaults.contains("bestScore.runner"));
}

TEST_F(AppSettingsTest, TwentyFortyEightKeepsItsHighestTileUnderItsOwnKey) {
    settings.recordBest(2048, ArcadeGame::twenty48);
    EXPECT_EQ(defaults.value("bestScore.twenty48.highestTile.v2"), json(2048));
    EXPECT_FALSE(defaults.contains("bestScore.twenty48"));
    // An old plain key is not read.
    defaults.setInteger("bestScore.twenty48", 99999);
    // Had the plain key been consulted, its larger 99999 would have won over 2048.
    EXPECT_EQ(settings.bestScore(ArcadeGame::twenty48), 2048);
}

TEST_F(AppSettingsTest, ABestOfTheWrongTypeIsBeatenByAnyPositiveScore) {
    defaults.setValue("bestScore.pong", "lots");
    EXPECT_EQ(settings.bestScore(ArcadeGame::pong), 0);
    // The unreadable text counts as 0, so a score of 1 beats it and replaces the text with a
    // proper number.
    settings.recordBest(1, ArcadeGame::pong);
    EXPECT_EQ(defaults.value("bestScore.pong"), json(1));
}

TEST(AppSettingsShared, FollowsTheSharedStoreAtEveryAccess) {
    TempDir dir;
    Defaults first(dir.path() / "a.json");
    Defaults second(dir.path() / "b.json");
    first.setString("buddyColor", "red");
    second.setString("buddyColor", "blue");
    second.setBool(AppSettings::farmNotificationsKey, false);
    // The shared pointer is raw and the test keeps ownership, so a store must outlive the time it
    // is set as shared.
    Defaults::setShared(&first);
    EXPECT_EQ(AppSettings::shared().buddyColor(), BuddyColor::red);
    // The first store has no such key and reads true by default, the second holds false. Reading
    // before the switch gives a kept value the chance to be wrong after it.
    EXPECT_TRUE(AppSettings::shared().farmNotifications());
    Defaults::setShared(&second);
    EXPECT_EQ(AppSettings::shared().buddyColor(), BuddyColor::blue);
    EXPECT_FALSE(AppSettings::shared().farmNotifications());
    {
        // A store made later, wherever it lives, is another store.
        TempDir other;
        auto third = std::make_unique<Defaults>(other.path() / "c.json");
        Defaults::setShared(third.get());
        EXPECT_TRUE(AppSettings::shared().farmNotifications());
        // The shared pointer moves back before the block ends, because the third store and its
        // directory are destroyed there.
        Defaults::setShared(&second);
    }
    EXPECT_FALSE(AppSettings::shared().farmNotifications());
    // Both stores are locals of this test. Clearing the pointer keeps later code from reaching
    // them once they are gone.
    Defaults::setShared(nullptr);
}

TEST(BuddyColorAndDisplay, RawValuesAndTitles) {
    // The order counts as well as the names, since the loop compares each entry with
    // allBuddyColors at the same index.
    const std::vector<std::pair<BuddyColor, std::string_view>> colors{{BuddyColor::orange, "orange"},
                                                                      {BuddyColor::red, "red"},
                                                                      {BuddyColor::blue, "blue"},
                                                                      {BuddyColor::green, "green"},
                                                                      {BuddyColor::purple, "purple"}};
    // Fatal on purpose: with differing sizes the loop below could index past the end of the
    // shorter list.
    ASSERT_EQ(colors.size(), allBuddyColors.size());
    for (std::size_t i = 0; i < colors.size(); ++i) {
        EXPECT_EQ(allBuddyColors[i], colors[i].first);
        EXPECT_EQ(toString(colors[i].first), colors[i].second);
        EXPECT_EQ(buddyColorFromString(colors[i].second), colors[i].first);
    }
    EXPECT_FALSE(buddyColorFromString("Orange").has_value());
    EXPECT_EQ(buddyBodyColor(BuddyColor::orange), gfx::Color::rgb(224 / 255.0, 85 / 255.0, 39 / 255.0));
    EXPECT_EQ(buddyBodyColor(BuddyColor::red), gfx::Color::rgb(0.85, 0.24, 0.27));
    EXPECT_EQ(buddyBodyColor(BuddyColor::blue), gfx::Color::rgb(0.27, 0.55, 0.90));
    EXPECT_EQ(buddyBodyColor(BuddyColor::green), gfx::Color::rgb(0.33, 0.70, 0.40));
    EXPECT_EQ(buddyBodyColor(BuddyColor::purple), gfx::Color::rgb(0.60, 0.42, 0.85));
    for (auto color : allBuddyColors) EXPECT_EQ(buddyBodyColor(color).alpha, 1);
    EXPECT_EQ(toString(DisplayChoice::builtIn), "builtIn");
    EXPECT_EQ(toString(DisplayChoice::external), "external");
    EXPECT_EQ(title(DisplayChoice::builtIn), "Built-in");
    EXPECT_EQ(title(DisplayChoice::external), "External");
    EXPECT_EQ(displayChoiceFromString("external"), DisplayChoice::external);
    EXPECT_FALSE(displayChoiceFromString("External").has_value());
}

}  // namespace
}  // namespace lumetto
