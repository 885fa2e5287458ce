/*
 * Typed access to the program's preferences on top of a key-value store. Getters turn a missing or
 * unreadable entry into a fallback, so callers don't handle bad data themselves. Setters write to
 * the store first and, where listeners need to know, then call changed(), which runs the onChange
 * hook. Values that are costly to rebuild go through kept(), which holds a result until the
 * store's revision number moves.
 */
#include "app/AppSettings.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace lumetto {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter: std::tolower is undefined for negative values, which a plain char can
        // hold for non-ASCII bytes.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The leading integer of a text, as the platform's defaults read a number stored as text: blanks, an optional
// sign, digits; anything after them is ignored. Nothing when there are no digits or the value overflows.
std::optional<std::int64_t> leadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // std::from_chars accepts a minus sign but no plus, so a plus is skipped by hand. " +42abc"
    // gives 42 and "-7.9" gives -7.
    if (i < text.size() && text[i] == '+') ++i;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() + i) return std::nullopt;
    return value;
}

// "Integer read": whole numbers as they are, fractions truncated, Booleans as 0 or 1, numeric text parsed;
// anything else, or a value outside the 64-bit range, reads as nothing.
std::optional<std::int64_t> coercedInteger(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    // Tested before the signed case because nlohmann's is_number_integer() is also true for
    // unsigned numbers, and a value above the signed maximum must read as nothing instead of
    // wrapping negative.
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        // Drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. The range check has to
        // precede the cast, which is undefined for NaN, infinities and values that don't fit.
        double d = std::trunc(value.get<double>());
        // 2^63 itself is not representable as int64.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    if (value.is_string()) return leadingInteger(value.get_ref<const std::string&>());
    return std::nullopt;
}

// "Bool read": Booleans as they are, numbers by being non-zero, "yes"/"true" in any case, or text whose leading
// integer is non-zero; everything else is false.
bool coercedBool(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>();
    // Compared as a double, so 0.5 counts as true, while the text "0.5" is false because its
    // leading integer is 0.
    if (value.is_number()) return value.get<double>() != 0;
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (equalsIgnoringCase(text, "yes") || equalsIgnoringCase(text, "true")) return true;
        auto number = leadingInteger(text);
        return number && *number != 0;
    }
    return false;
}

}  // namespace

AppSettings& AppSettings::shared() {
    static AppSettings instance;
    return instance;
}

// Runs the hook synchronously. Setters call it after their write, so a listener that reads the
// settings back sees the new value.
void AppSettings::changed() const {
    if (onChange) onChange();
}

BuddyColor AppSettings::buddyColor() const {
    auto text = store().stringValue(buddyColorKey);
    if (!text) return BuddyColor::orange;
    return buddyColorFromString(*text).value_or(BuddyColor::orange);
}

void AppSettings::setBuddyColor(BuddyColor color) {
    store().setString(buddyColorKey, std::string(toString(color)));
    changed();
}

// Returns the slot's value, calling read only when the slot is empty or the store's revision
// differs from the one noted. The reference points into the slot and the next refresh replaces
// what it refers to, so the getters here return copies.
template <typename T, typename Read>
const T& AppSettings::kept(Kept<T>& slot, Read read) const {
    // Taken before read() runs: if the store changed meanwhile, the slot would carry the older
    // revision and be read again next time.
    const std::uint64_t revision = store().revision();
    if (!slot.value || slot.revision != revision) {
        slot.value.emplace(read());
        slot.revision = revision;
    }
    return *slot.value;
}

bool AppSettings::farmNotifications() const {
    return kept(farmNotifications_, [this] { return store().boolValue(farmNotificationsKey).value_or(true); });
}

void AppSettings::setFarmNotifications(bool on) {
    store().setBool(farmNotificationsKey, on);
    changed();
}

OpenShortcut AppSettings::openShortcut() const {
    auto data = openShortcutData();
    if (!data) return OpenShortcut::defaultShortcut();
    return OpenShortcut::decode(*data).value_or(OpenShortcut::defaultShortcut());
}

void AppSettings::setOpenShortcut(const OpenShortcut& shortcut) { setOpenShortcutData(shortcut.encode()); }

std::optional<Defaults::Bytes> AppSettings::openShortcutData() const { return store().dataValue(openShortcutKey); }

// Passing nothing removes the entry, after which openShortcut() falls back to the default
// shortcut.
void AppSettings::setOpenShortcutData(const std::optional<Defaults::Bytes>& json) {
    if (json) {
        store().setData(openShortcutKey, *json);
    } else {
        store().remove(openShortcutKey);
    }
    changed();
}

// A number outside int's range gives 0, the same as no number, instead of being cut down to a
// wrong stage.
int AppSettings::onboardingStage() const {
    auto stage = coercedInteger(store().value(onboardingStageKey));
    if (!stage || *stage < std::numeric_limits<int>::min() || *stage > std::numeric_limits<int>::max()) return 0;
    return static_cast<int>(*stage);
}

void AppSettings::setOnboardingStage(int stage) { store().setInteger(onboardingStageKey, stage); }

// Tells an absent stage from a stored 0, which onboardingStage() cannot.
bool AppSettings::hasOnboardingStage() const { return store().contains(onboardingStageKey); }

// The entry is a two-item list, name then avatar seed, in the order setKeptPlayerName() writes it.
// Any other length counts as no kept name.
std::optional<HostSettings::KeptPlayerName> AppSettings::keptPlayerName() const {
    auto values = store().stringArray(keptPlayerNameKey);
    if (!values || values->size() != 2) return std::nullopt;
    return KeptPlayerName{(*values)[0], (*values)[1]};
}

void AppSettings::setKeptPlayerName(const std::optional<KeptPlayerName>& kept) {
    if (kept) {
        store().setStringArray(keptPlayerNameKey, {kept->name, kept->avatarSeed});
    } else {
        store().remove(keptPlayerNameKey);
    }
}

bool AppSettings::hasCompletedOnboarding() const { return coercedBool(store().value(hasCompletedOnboardingKey)); }

void AppSettings::setHasCompletedOnboarding(bool done) {
    store().setBool(hasCompletedOnboardingKey, done);
    changed();
}

DisplayChoice AppSettings::display() const {
    auto text = store().stringValue(displayKey);
    if (!text) return DisplayChoice::builtIn;
    return displayChoiceFromString(*text).value_or(DisplayChoice::builtIn);
}

void AppSettings::setDisplay(DisplayChoice choice) {
    store().setString(displayKey, std::string(toString(choice)));
    changed();
}

bool AppSettings::quietMode() const { return coercedBool(store().value(quietModeKey)); }

void AppSettings::setQuietMode(bool on) {
    store().setBool(quietModeKey, on);
    changed();
}

bool AppSettings::interfaceSounds() const { return store().boolValue(interfaceSoundsKey).value_or(true); }

void AppSettings::setInterfaceSounds(bool on) {
    store().setBool(interfaceSoundsKey, on);
    changed();
}

std::set<ArcadeGame> AppSettings::favoriteGames() const {
    // The menu's height asks for them every frame while the favourites tab is chosen.
    return kept(favoriteGames_, [this] {
        std::set<ArcadeGame> games;
        auto ids = store().stringArray(favoriteGamesKey);
        if (!ids) return games;
        for (const auto& id : *ids) {
            // Ids that match no game are skipped, and duplicates collapse in the set.
            if (auto game = arcadeGameFromString(id)) games.insert(*game);
        }
        return games;
    });
}

void AppSettings::toggleFavorite(ArcadeGame game) {
    auto games = favoriteGames();
    // erase() returns how many items it removed, so 0 means the game was not a favourite and gets
    // added. This works on a copy; the kept set is rebuilt from the store.
    if (!games.erase(game)) games.insert(game);
    // The set is ordered by case value, which is catalogue order.
    std::vector<std::string> ids;
    for (auto favourite : games) ids.emplace_back(toString(favourite));
    store().setStringArray(favoriteGamesKey, ids);
}

// Stored scores are found only by this exact text. Changing a prefix or a game's string form would
// leave its old score unread, and bestScore() would return 0.
std::string AppSettings::bestScoreKey(ArcadeGame game) {
    if (game == ArcadeGame::twenty48) return "bestScore.twenty48.highestTile.v2";
    return "bestScore." + std::string(toString(game));
}

std::int64_t AppSettings::bestScore(ArcadeGame game) const {
    return coercedInteger(store().value(bestScoreKey(game))).value_or(0);
}

void AppSettings::recordBest(std::int64_t score, ArcadeGame game) {
    // Only a strictly higher score is written: with a best of 120, another 120 changes nothing and
    // 121 replaces it. With nothing stored the best reads as 0, so a first score of 0 is not
    // saved.
    if (bestScore(game) < score) store().setInteger(bestScoreKey(game), score);
}

std::string AppSettings::openShortcutCapText() const {
    // Decoding the shortcut and building its text happen again only after the store's revision has
    // moved.
    return kept(openShortcutCapText_, [this] { return openShortcut().displayText(); });
}

}  // namespace lumetto
