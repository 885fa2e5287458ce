// What the host view reads and writes of the user's choices.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx/Color.h"
#include "ui/MenuSettings.h"

namespace lumetto {

class HostSettings : public MenuSettings {
public:
    // The buddy's body colour.
    virtual gfx::Color buddyBodyColorValue() const = 0;
    virtual bool farmNotifications() const = 0;
    // The open shortcut as its key cap reads ("Alt Alt") and the sentence that says how to play.
    virtual std::string openShortcutCapText() const = 0;
    virtual std::string openShortcutPlayHint() const = 0;
    virtual std::int64_t bestScore(ArcadeGame game) const = 0;
    // Stores the score only when it beats the stored best.
    virtual void recordBest(std::int64_t score, ArcadeGame game) = 0;
};

}  // namespace lumetto
