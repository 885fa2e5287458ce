// The breakout snapshot: its JSON form and the checks a decoded one must pass before it is played.
#include <cmath>

#include "games/arcade/ArcadeJson.h"
#include "games/arcade/Court.h"
#include "games/arcade/breakout/BreakoutGame.h"

namespace lumetto {

namespace {

using Json = nlohmann::ordered_json;

Json brickJson(const BreakoutGame::Brick& b) {
    Json o = Json::object();
    o["column"] = b.column;
    o["row"] = b.row;
    return o;
}

BreakoutGame::Brick brickFrom(const nlohmann::json& value) {
    return BreakoutGame::Brick{arcadejson::readInt64(value, "column"), arcadejson::readInt64(value, "row")};
}

}  // namespace

// Keys are saved in the order they are added here. The held direction, pointer target and pending
// cues are left out, so a decoded game starts with their defaults.
nlohmann::ordered_json BreakoutGame::toJson() const {
    using namespace arcadejson;
    Json o = Json::object();
    writeHead(o);
    o["boardsCleared"] = boardsCleared;
    o["court"] = sizeJson(court, "court");
    o["paddleX"] = finiteForSaving(paddleX, "paddleX");
    o["ballCenter"] = pointJson(ballCenter, "ballCenter");
    o["ballVelocity"] = pointJson(ballVelocity, "ballVelocity");
    o["ballSize"] = finiteForSaving(ballSize, "ballSize");
    Json standing = Json::array();
    for (const Brick& b : bricks) standing.push_back(brickJson(b));
    o["bricks"] = std::move(standing);
    Json tough = Json::array();
    // Bricks cannot be JSON object keys, so each entry is stored as two neighbours, the brick and
    // then its remaining hits. Two tough bricks make an array of four.
    for (const auto& [brick, left] : hits) {
        tough.push_back(brickJson(brick));
        tough.push_back(left);
    }
    o["hits"] = std::move(tough);
    Json flashes = Json::array();
    for (const Pop& pop : pops) {
        Json f = Json::object();
        f["rect"] = rectJson(pop.rect, "pops");
        f["row"] = pop.row;
        f["age"] = finiteForSaving(pop.age, "pops");
        flashes.push_back(std::move(f));
    }
    o["pops"] = std::move(flashes);
    o["serveTimer"] = finiteForSaving(serveTimer, "serveTimer");
    o["rally"] = rally;
    writeClock(o);
    buddy.write(o);
    writeTail(o);
    return o;
}

std::string BreakoutGame::encode() const { return toJson().dump(); }

// Starts from a new game and overwrites it from the snapshot, throwing when a field has the wrong
// shape. Ranges are not judged here, so the result still has to go through isRestorable and
// isPlausible before play.
BreakoutGame BreakoutGame::fromJson(const nlohmann::json& o) {
    using namespace arcadejson;
    if (!o.is_object()) throw SnapshotDecodeError("A breakout snapshot must be a JSON object.");
    BreakoutGame game(0);
    game.readHead(o);
    game.boardsCleared = readInt64(o, "boardsCleared");
    game.court = sizeValue(require(o, "court"), "court");
    game.paddleX = readDouble(o, "paddleX");
    game.ballCenter = pointValue(require(o, "ballCenter"), "ballCenter");
    game.ballVelocity = pointValue(require(o, "ballVelocity"), "ballVelocity");
    game.ballSize = readDouble(o, "ballSize");
    // The constructor has already built board 0 with its full wall of 48 bricks. Without this
    // clear, bricks that the player had destroyed would be standing again.
    game.bricks.clear();
    for (const nlohmann::json& item : readArray(o, "bricks")) game.bricks.insert(brickFrom(item));
    const nlohmann::json& tough = readArray(o, "hits");
    // Refuses a brick without a count, which would make the tough[i + 1] read below run past the
    // end.
    if (tough.size() % 2 != 0) throw SnapshotDecodeError("\"hits\" must alternate bricks and counts.");
    // Board 0 has no tough bricks, so this is empty already unless that layout changes. A brick
    // listed twice keeps its last count.
    game.hits.clear();
    for (std::size_t i = 0; i < tough.size(); i += 2)
        game.hits[brickFrom(tough[i])] = int64Value(tough[i + 1], "hits");
    for (const nlohmann::json& item : readArray(o, "pops"))
        game.pops.push_back(Pop{rectValue(require(item, "rect"), "rect"), readInt64(item, "row"),
                                readDouble(item, "age")});
    game.serveTimer = readDouble(o, "serveTimer");
    game.rally = readInt64(o, "rally");
    game.readClock(o);
    game.buddy = arcade::BuddyFace::read(o);
    game.readTail(o);
    return game;
}

// Text that is not JSON fails in the parser with nlohmann's exception, while a wrong structure
// fails in fromJson with SnapshotDecodeError.
BreakoutGame BreakoutGame::decode(std::string_view payload) { return fromJson(nlohmann::json::parse(payload)); }

// Covers the two timers that drive stepping and serving. A serve sets 0.7, so the bound of 10 is
// loose and mainly rules out a ball held on the paddle for very long.
bool BreakoutGame::isRestorable() const {
    return std::isfinite(accumulatedTime) && std::abs(accumulatedTime) <= 0.11 && std::isfinite(serveTimer) &&
           std::abs(serveTimer) < 10;
}

// Checks the ranges that the rules and the drawing work with, starting with the court and the
// ball. It judges each value by itself and does not compare the bricks with the layout of the
// board.
bool BreakoutGame::isPlausible() const {
    if (!court::isPlausibleCourt(court)) return false;
    if (!court::isPlausibleBall(ballCenter, ballVelocity, ballSize)) return false;
    if (lives < 0 || lives > 3) return false;
    if (boardsCleared < 0 || boardsCleared > 1'000'000'000) return false;
    // Written as a negated condition so that a NaN, for which the comparison is false, is rejected
    // too.
    if (!(std::isfinite(paddleX) && std::abs(paddleX) < 10000)) return false;
    // The largest wall is 12 columns by 6 rows, 72 bricks, and the column and row limits below
    // match it.
    if (bricks.size() > 72) return false;
    for (const Brick& b : bricks)
        if (b.column < 0 || b.column > 11 || b.row < 0 || b.row > 5) return false;
    if (hits.size() > 72) return false;
    // A fresh tough brick has 2 hits, so the accepted range of 0 to 10 is wider than what
    // toughHits produces.
    for (const auto& entry : hits)
        if (entry.second < 0 || entry.second > 10) return false;
    return pops.size() < 1000;
}

}  // namespace lumetto
