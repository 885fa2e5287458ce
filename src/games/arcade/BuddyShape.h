// The buddy's body outline, shared by every drawing of the companion, and its shaded fill.
#pragma once

#include "games/RunnerAppearance.h"
#include "platform/base/Geometry.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Path.h"

namespace lumetto {


// A superellipse of exponent 4 in the unit square as a closed polygon of 128 points, built once.
const gfx::Path& buddyBodyPath();

// The unit outline placed into rect: scaled by rect's size, then moved to its min corner.
gfx::Path buddyBodyPath(const Rect& rect);

// Fills path (already placed in rect) with the colour, two darker bands along rect's min-y and max-x edges
// and two lighter bands inside its max-y and min-x edges, all clipped to the path. highlight and shade are
// blend fractions towards white and black.
void fillShadedPath(gfx::Context& context, const gfx::Path& path, gfx::Color color, const Rect& rect,
                    double highlight, double shade);

// Everything a drawing of the buddy is made of apart from where it stands: its body's size, where its eyes look
// and how open they are, and its colours; the key of its kept picture.
struct BuddyLook {
    double width = 0, height = 0, lookX = 0, lookY = 0, eyeHeight = 0;
    gfx::Color body, eyes;
    double highlight = 0, shade = 0;
    friend bool operator==(const BuddyLook&, const BuddyLook&) = default;
};

}  // namespace lumetto
