// The pong snapshot: its JSON form and the checks a decoded one must pass before it is played.
#include <cmath>

#include "games/arcade/ArcadeJson.h"
#include "games/arcade/Court.h"
#include "games/arcade/pong/PongGame.h"

namespace lumetto {

// Writes the fields in the order they are set, as ordered_json keeps insertion order. Held inputs
// and cues are left out, so a restored game starts with their defaults. JSON has no form for NaN
// or infinity, hence the finiteForSaving calls.
nlohmann::ordered_json PongGame::toJson() const {
    using namespace arcadejson;
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    writeHead(o);
    o["court"] = sizeJson(court, "court");
    o["playerY"] = finiteForSaving(playerY, "playerY");
    o["opponentY"] = finiteForSaving(opponentY, "opponentY");
    o["ballCenter"] = pointJson(ballCenter, "ballCenter");
    o["ballVelocity"] = pointJson(ballVelocity, "ballVelocity");
    o["ballSize"] = finiteForSaving(ballSize, "ballSize");
    o["serveTimer"] = finiteForSaving(serveTimer, "serveTimer");
    o["serveDirection"] = finiteForSaving(serveDirection, "serveDirection");
    o["rally"] = rally;
    // The key is left out when there is no long rally, and fromJson reads it as optional to match.
    if (longRallyAge) o["longRallyAge"] = finiteForSaving(*longRallyAge, "longRallyAge");
    writeClock(o);
    buddy.write(o);
    o["opponentTarget"] = finiteForSaving(opponentTarget, "opponentTarget");
    o["opponentReactionTimer"] = finiteForSaving(opponentReactionTimer, "opponentReactionTimer");
    writeTail(o);
    return o;
}

std::string PongGame::encode() const { return toJson().dump(); }

// Reads back what toJson wrote, by key. It checks the form but not the ranges: it calls neither
// isRestorable nor isPlausible, so the caller has to.
PongGame PongGame::fromJson(const nlohmann::json& o) {
    using namespace arcadejson;
    if (!o.is_object()) throw SnapshotDecodeError("A pong snapshot must be a JSON object.");
    PongGame game(0);
    game.readHead(o);
    game.court = sizeValue(require(o, "court"), "court");
    game.playerY = readDouble(o, "playerY");
    game.opponentY = readDouble(o, "opponentY");
    game.ballCenter = pointValue(require(o, "ballCenter"), "ballCenter");
    game.ballVelocity = pointValue(require(o, "ballVelocity"), "ballVelocity");
    game.ballSize = readDouble(o, "ballSize");
    game.serveTimer = readDouble(o, "serveTimer");
    game.serveDirection = readDouble(o, "serveDirection");
    game.rally = readInt64(o, "rally");
    game.longRallyAge = readOptionalDouble(o, "longRallyAge");
    game.readClock(o);
    game.buddy = arcade::BuddyFace::read(o);
    game.opponentTarget = readDouble(o, "opponentTarget");
    game.opponentReactionTimer = readDouble(o, "opponentReactionTimer");
    game.readTail(o);
    return game;
}

// Malformed text makes the JSON library throw its own parse error, not a SnapshotDecodeError.
PongGame PongGame::decode(std::string_view payload) { return fromJson(nlohmann::json::parse(payload)); }

bool PongGame::isRestorable() const {
    // Bounds the clocks, since a huge serveTimer would leave the ball waiting for as long: 0.7
    // passes, 12 does not.
    return std::isfinite(accumulatedTime) && std::abs(accumulatedTime) <= 0.11 &&
           std::isfinite(opponentReactionTimer) && std::abs(opponentReactionTimer) < 10 &&
           std::isfinite(serveTimer) && std::abs(serveTimer) < 10;
}

bool PongGame::isPlausible() const {
    // The court is checked before the ball and the paddles.
    if (!court::isPlausibleCourt(court)) return false;
    if (!court::isPlausibleBall(ballCenter, ballVelocity, ballSize)) return false;
    if (lives < 0 || lives > 3) return false;
    // The paddle limits can be this wide because the next step clamps both paddles into the court.
    return std::isfinite(playerY) && std::abs(playerY) < 10000 && std::isfinite(opponentY) &&
           std::abs(opponentY) < 10000;
}

}  // namespace lumetto
