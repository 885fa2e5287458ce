// How a game session tells the host whether its picture changed in a tick and how long it will stay as it is.
#pragma once

#include <optional>
#include <utility>

#include "games/GameState.h"
#include "games/arcade/ArcadeConventions.h"

namespace lumetto::arcade {

// What the picture was made of after the last tick.
template <class Picture>
class ShownPicture {
public:
    // Keeps the picture; true when it differs from the one kept before (or none was).
    bool update(Picture now) {
        const bool changed = shown_ != now;
        shown_ = std::move(now);
        return changed;
    }

private:
    std::optional<Picture> shown_;
};

// For a picture on which only play, flashes and the phase banner move by themselves: 0 while play runs or a
// flash shows, then until the banner next changes.
template <class Model>
double restUntilBannerChanges(const Model& m) {
    if (m.state == GameState::running || !m.pops.empty()) return 0;
    return phaseBannerRestFor(m.phaseBannerAge);
}

}  // namespace lumetto::arcade
