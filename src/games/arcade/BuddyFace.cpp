/*
 * Runs the timers behind the face and turns them into shut eyes and a height. Events set the
 * values, the frame step runs them down, and the rest time tells how long the picture may stay
 * unchanged. The saved form carries the same four values.
 */
#include "games/arcade/BuddyFace.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "games/arcade/ArcadeConventions.h"
#include "games/arcade/ArcadeJson.h"

namespace lumetto::arcade {

void BuddyFace::advance(double dt) {
    blink = std::fmod(blink + dt, blinkPeriod);
    // The squash keeps 85% per 1/60 s however time is cut: two steps of 1/120 s equal one of 1/60
    // s.
    squash *= std::pow(0.85, 60 * dt);
    if (std::abs(squash) < settledSquash) squash = 0;
    squint = std::max(squint - dt, 0.0);
    if (hop) {
        const double h = *hop + dt;
        if (h < hopDuration) {
            hop = h;
        } else {
            hop.reset();
        }
    }
}

bool BuddyFace::eyesShut() const { return squint > 0 || blink > blinkShutAt; }

// Half a sine wave: 0.18 s into the 0.36 s hop gives the full peak.
double BuddyFace::lift(double peak) const { return hop ? peak * std::sin(std::numbers::pi * *hop / hopDuration) : 0; }

double BuddyFace::restFor() const {
    if (squash != 0 || hop) return 0;
    // Within the blink's shut part the eyes stay shut when the squint runs out, and the rest starts again.
    const double untilBlink = untilBlinkChange(blink);
    // Blink 1 and squint 0.7 give 0.701, as the squint ends before the blink begins.
    return squint > 0 ? std::min(untilBlink, squint + 1e-3) : untilBlink;
}

void BuddyFace::writeMotion(nlohmann::ordered_json& o) const {
    using arcadejson::finiteForSaving;
    o["buddySquash"] = finiteForSaving(squash, "buddySquash");
    o["buddySquint"] = finiteForSaving(squint, "buddySquint");
    if (hop) o["buddyHop"] = finiteForSaving(*hop, "buddyHop");
}

void BuddyFace::writeBlink(nlohmann::ordered_json& o) const { o["blink"] = arcadejson::finiteForSaving(blink, "blink"); }

BuddyFace BuddyFace::read(const nlohmann::json& o) {
    using namespace arcadejson;
    BuddyFace face;
    face.squash = readDouble(o, "buddySquash");
    face.squint = readDouble(o, "buddySquint");
    face.hop = readOptionalDouble(o, "buddyHop");
    face.blink = readDouble(o, "blink");
    return face;
}

}  // namespace lumetto::arcade
