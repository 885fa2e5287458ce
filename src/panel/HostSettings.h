// What the host view reads and writes of the user's choices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/gfx/Color.h"
#include "ui/PageSettings.h"

namespace lumetto {

class HostSettings : public PageSettings {
public:
    // The buddy's body colour.
    virtual gfx::Color buddyBodyColorValue() const = 0;
    // The open shortcut as its key cap reads ("Alt Alt") and the sentence that says how to play.
    virtual std::string openShortcutCapText() const = 0;
    virtual std::string openShortcutPlayHint() const = 0;
    virtual std::int64_t bestScore(ArcadeGame game) const = 0;
    // Stores the score only when it beats the stored best.
    virtual void recordBest(std::int64_t score, ArcadeGame game) = 0;
    // The onboarding stage shown last (its raw value) and whether onboarding has finished.
    virtual int onboardingStage() const = 0;
    virtual void setOnboardingStage(int stage) = 0;
    virtual bool hasCompletedOnboarding() const = 0;
    virtual void setHasCompletedOnboarding(bool done) = 0;
    // A player name chosen while the service could not take it, kept until it is saved.
    struct KeptPlayerName {
        std::string name;
        std::string avatarSeed;
    };
    virtual std::optional<KeptPlayerName> keptPlayerName() const = 0;
    virtual void setKeptPlayerName(const std::optional<KeptPlayerName>& kept) = 0;
};

}  // namespace lumetto
