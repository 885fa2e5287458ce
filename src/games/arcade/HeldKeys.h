// The key groups of the arcade games and the direction a set of held keys gives.
#pragma once

#include <array>
#include <set>

#include "platform/keys/KeyCodes.h"

namespace lumetto::heldkeys {

using Group = std::array<keys::KeyCode, 2>;

inline constexpr Group left{keys::left, keys::a};
inline constexpr Group right{keys::right, keys::d};
inline constexpr Group down{keys::down, keys::s};
inline constexpr Group up{keys::up, keys::w};

inline bool contains(const Group& group, keys::KeyCode code) { return group[0] == code || group[1] == code; }

inline bool anyHeld(const std::set<keys::KeyCode>& held, const Group& group) {
    return held.contains(group[0]) || held.contains(group[1]);
}

// +1 while only the positive group is held, −1 while only the negative one is, else 0.
inline int direction(const std::set<keys::KeyCode>& held, const Group& negative, const Group& positive) {
    const bool n = anyHeld(held, negative), p = anyHeld(held, positive);
    return n == p ? 0 : (p ? 1 : -1);
}

}  // namespace lumetto::heldkeys
