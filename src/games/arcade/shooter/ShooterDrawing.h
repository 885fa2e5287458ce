// The shooter screen's picture: bunkers, saucer, formation, flashes, shots, the ship drawn as the buddy with a
// cannon, and the phase banner.
#pragma once

#include <cstdint>
#include <set>

#include "games/arcade/BuddyShape.h"
#include "games/arcade/shooter/ShooterGame.h"
#include "platform/base/Geometry.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/KeptPicture.h"

namespace lumetto {

struct RunnerAppearance;

// The formation's enemies at rest in their slots (a diver swings out of it): who is alive, one bit per slot of
// eight columns and eight rows, and the sprite frame. The picture moves with the formation.
struct ShooterFormationLook {
    std::uint64_t alive = 0;
    std::int64_t frame = 0;
    friend bool operator==(const ShooterFormationLook&, const ShooterFormationLook&) = default;
};

// The pictures the drawing keeps between frames, held by the session.
struct ShooterPictures {
    // The ship blinks and squashes: a few pictures, so the usual ones stay.
    gfx::KeptPictures<BuddyLook> ship{4};
    // The two march frames.
    gfx::KeptPictures<ShooterFormationLook> formation{2};
    gfx::KeptPictures<std::set<ShooterGame::Cell>> bunkers{1};
};

// The content area's bottom-left corner is the origin, y up; the court is centred across `bounds` and stands
// 6 points above its bottom. Changes nothing in the model; with `pictures`, what did not change since an
// earlier frame is copied from there.
void drawShooter(gfx::Context& context, Size bounds, const ShooterGame& game, const RunnerAppearance& appearance,
                 ShooterPictures* pictures = nullptr);

// Where the ship's eyes look: the lowest enemy shot, else the formation's lower middle, else up the court.
Point shooterLookTarget(const ShooterGame& game);

}  // namespace lumetto
