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
#include "platform/keys/OpenShortcut.h"
#include "panel/HostSettings.h"
#include "ui/PageSettings.h"
#include "platform/base/Defaults.h"
#include "platform/gfx/Color.h"

namespace lumetto {

// Every getter follows the store and never fails: a missing key, a value of the wrong type or a text that names no
// case reads as the default. What the frame loop reads is kept until the store changes. Setters write at once.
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
    static constexpr const char* keptPlayerNameKey = "keptPlayerName";

    // Over whatever `Defaults::shared()` is at each access, so tests can swap the store underneath.
    AppSettings() = default;
    explicit AppSettings(Defaults& defaults) : defaults_(&defaults) {}
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    // The program's one instance, over the shared defaults store.
    static AppSettings& shared();

    // Called after the setters marked "notifies"; nothing while it is empty.
    std::function<void()> onChange;

    BuddyColor buddyColor() const override;
    void setBuddyColor(BuddyColor color) override;  // notifies

    bool farmNotifications() const override;
    void setFarmNotifications(bool on) override;  // notifies

    // A missing or undecodable stored shortcut reads as the default double tap of Alt.
    OpenShortcut openShortcut() const override;
    void setOpenShortcut(const OpenShortcut& shortcut) override;  // notifies

    // The stored JSON encoding of the open shortcut (a data value), or nothing when missing or not data.
    std::optional<Defaults::Bytes> openShortcutData() const;
    // Stores the encoding; nothing removes the key so the next read yields the default shortcut. Notifies.
    void setOpenShortcutData(const std::optional<Defaults::Bytes>& json);

    int onboardingStage() const override;
    void setOnboardingStage(int stage) override;  // does not notify
    // Whether "onboardingStage" exists at all, whatever it holds.
    bool hasOnboardingStage() const;

    bool hasCompletedOnboarding() const override;
    void setHasCompletedOnboarding(bool done) override;  // notifies

    DisplayChoice display() const override;
    void setDisplay(DisplayChoice choice) override;  // notifies

    bool quietMode() const override;
    void setQuietMode(bool on) override;  // notifies

    bool interfaceSounds() const override;
    void setInterfaceSounds(bool on) override;  // notifies

    // Stored identifiers that name no game are skipped.
    std::set<ArcadeGame> favoriteGames() const override;
    // Adds or removes the game and writes the list back in catalogue order. Does not notify.
    void toggleFavorite(ArcadeGame game) override;

    // "bestScore." + identifier; 2048 keeps its highest tile under "bestScore.twenty48.highestTile.v2".
    static std::string bestScoreKey(ArcadeGame game);
    std::int64_t bestScore(ArcadeGame game) const override;
    // Stores the score only when it beats the stored best. Does not notify.
    void recordBest(std::int64_t score, ArcadeGame game) override;

    // [name, avatar seed]; anything else reads as nothing. Does not notify.
    std::optional<KeptPlayerName> keptPlayerName() const override;
    void setKeptPlayerName(const std::optional<KeptPlayerName>& kept) override;

    // HostSettings
    gfx::Color buddyBodyColorValue() const override { return buddyBodyColor(buddyColor()); }
    std::string openShortcutCapText() const override;
    std::string openShortcutPlayHint() const override { return openShortcut().playHint(); }

    // The defaults store these settings live in; the usage statistics keep their record there too.
    Defaults& store() const { return defaults_ ? *defaults_ : Defaults::shared(); }

private:
    void changed() const;

    // A reading of the store, kept for the store's revision it was made at.
    template <typename T>
    struct Kept {
        std::uint64_t revision = 0;
        std::optional<T> value;
    };
    template <typename T, typename Read>
    const T& kept(Kept<T>& slot, Read read) const;

    Defaults* defaults_ = nullptr;
    mutable Kept<bool> farmNotifications_;
    mutable Kept<std::string> openShortcutCapText_;
    mutable Kept<std::set<ArcadeGame>> favoriteGames_;
};

}  // namespace lumetto
