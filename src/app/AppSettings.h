// The user's choices, best scores and favourite games: a typed layer over the defaults store.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "games/GameCatalogue.h"
#include "app/OpenShortcut.h"
#include "panel/HostSettings.h"
#include "platform/base/Defaults.h"
#include "platform/gfx/Color.h"

namespace lumetto {

// The colour of the companion character.
enum class BuddyColor : std::uint8_t { orange, red, blue, green, purple };
inline constexpr std::array<BuddyColor, 5> allBuddyColors{BuddyColor::orange, BuddyColor::red, BuddyColor::blue,
                                                          BuddyColor::green, BuddyColor::purple};
std::string_view toString(BuddyColor color);
std::optional<BuddyColor> buddyColorFromString(std::string_view text);
// The body colour of the buddy in that colour (sRGB, opaque).
gfx::Color buddyBodyColor(BuddyColor color);

// The screen that carries the panel.
enum class DisplayChoice : std::uint8_t { builtIn, external };
inline constexpr std::array<DisplayChoice, 2> allDisplayChoices{DisplayChoice::builtIn, DisplayChoice::external};
std::string_view toString(DisplayChoice choice);
std::optional<DisplayChoice> displayChoiceFromString(std::string_view text);
// "Built-in", "External".
std::string_view title(DisplayChoice choice);

// Every getter reads the store at each call and never fails: a missing key, a value of the wrong type or a
// text that names no case reads as the default. Setters write at once.
class AppSettings final : public HostSettings {
public:
    static constexpr const char* buddyColorKey = "buddyColor";
    static constexpr const char* farmNotificationsKey = "farmNotifications";
    static constexpr const char* openShortcutKey = "openShortcut";
    static constexpr const char* onboardingStageKey = "onboardingStage";
    static constexpr const char* hasCompletedOnboardingKey = "hasCompletedOnboarding";
    static constexpr const char* displayKey = "display";
    static constexpr const char* quietModeKey = "quietMode";
    static constexpr const char* interfaceSoundsKey = "interfaceSounds";
    static constexpr const char* favoriteGamesKey = "favoriteGames";

    // Over whatever `Defaults::shared()` is at each access, so tests can swap the store underneath.
    AppSettings() = default;
    explicit AppSettings(Defaults& defaults) : defaults_(&defaults) {}
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    // The program's one instance, over the shared defaults store.
    static AppSettings& shared();

    // Called after the setters marked "notifies"; nothing while it is empty.
    std::function<void()> onChange;

    BuddyColor buddyColor() const;
    void setBuddyColor(BuddyColor color);  // notifies

    bool farmNotifications() const override;
    void setFarmNotifications(bool on);  // notifies

    // A missing or undecodable stored shortcut reads as the default double tap of Alt.
    OpenShortcut openShortcut() const;
    void setOpenShortcut(const OpenShortcut& shortcut);  // notifies

    // The stored JSON encoding of the open shortcut (a data value), or nothing when missing or not data.
    std::optional<Defaults::Bytes> openShortcutData() const;
    // Stores the encoding; nothing removes the key so the next read yields the default shortcut. Notifies.
    void setOpenShortcutData(const std::optional<Defaults::Bytes>& json);

    int onboardingStage() const;
    void setOnboardingStage(int stage);  // does not notify
    // Whether "onboardingStage" exists at all, whatever it holds.
    bool hasOnboardingStage() const;

    bool hasCompletedOnboarding() const;
    void setHasCompletedOnboarding(bool done);  // notifies

    DisplayChoice display() const;
    void setDisplay(DisplayChoice choice);  // notifies

    bool quietMode() const;
    void setQuietMode(bool on);  // notifies

    bool interfaceSounds() const;
    void setInterfaceSounds(bool on);  // notifies

    // Stored identifiers that name no game are skipped.
    std::set<ArcadeGame> favoriteGames() const override;
    // Adds or removes the game and writes the list back in catalogue order. Does not notify.
    void toggleFavorite(ArcadeGame game) override;

    // "bestScore." + identifier; 2048 keeps its highest tile under "bestScore.twenty48.highestTile.v2".
    static std::string bestScoreKey(ArcadeGame game);
    std::int64_t bestScore(ArcadeGame game) const override;
    // Stores the score only when it beats the stored best. Does not notify.
    void recordBest(std::int64_t score, ArcadeGame game) override;

    // HostSettings
    gfx::Color buddyBodyColorValue() const override { return buddyBodyColor(buddyColor()); }
    std::string openShortcutCapText() const override;
    std::string openShortcutPlayHint() const override { return openShortcut().playHint(); }

    // The defaults store these settings live in; the usage statistics keep their record there too.
    Defaults& store() const { return defaults_ ? *defaults_ : Defaults::shared(); }

private:
    void changed() const;

    Defaults* defaults_ = nullptr;
};

}  // namespace lumetto
