// The snake's snapshot: its JSON form and the checks a decoded one must pass before it is played.
#include <cmath>
#include <set>

#include "games/arcade/ArcadeJson.h"
#include "games/arcade/snake/SnakeGame.h"

namespace lumetto {

namespace {

using Json = nlohmann::ordered_json;

// JSON has no form for NaN or infinity, so the doubles toJson() writes itself pass through here,
// each with its field's name.
constexpr auto finite = arcadejson::finiteForSaving;

Json cellJson(const SnakeGame::Cell& c) {
    Json o = Json::object();
    o["x"] = c.x;
    o["y"] = c.y;
    return o;
}

// Reads any pair of integers; whether the cell lies on the board is left to isPlausible().
SnakeGame::Cell cellValue(const nlohmann::json& o) {
    return SnakeGame::Cell{arcadejson::readInt64(o, "x"), arcadejson::readInt64(o, "y")};
}

// A case without a raw value: {"name": {}}.
template <class Enum>
Json caseJson(Enum value) {
    Json o = Json::object();
    o[std::string(toString(value))] = Json::object();
    return o;
}

// The way back from caseJson(): {"up": {}} gives Direction::up. An empty object or one with two
// keys is refused, which also makes it sure that begin() below has a key to read. The value beside
// the key is not looked at.
template <class Enum, std::size_t N>
Enum caseValue(const nlohmann::json& o, const std::array<Enum, N>& cases, const char* key) {
    if (!o.is_object()) throw SnapshotDecodeError("Expected an object for \"" + std::string(key) + "\".");
    if (o.size() != 1) throw SnapshotDecodeError("Invalid number of keys found, expected one.");
    const std::string& name = o.begin().key();
    for (Enum c : cases)
        if (toString(c) == name) return c;
    throw SnapshotDecodeError("Unknown case \"" + name + "\" for \"" + std::string(key) + "\".");
}

// A new enumerator must be added to these lists as well, or it would be written but refused on
// reading.
constexpr std::array<SnakeGame::Direction, 4> directions{SnakeGame::Direction::up, SnakeGame::Direction::down,
                                                         SnakeGame::Direction::left, SnakeGame::Direction::right};
constexpr std::array<SnakeGame::Twist, 3> twists{SnakeGame::Twist::goldFood, SnakeGame::Twist::jumpyFood,
                                                 SnakeGame::Twist::narrowWalls};

}  // namespace

// Keys keep the order in which they are set here. Absent food or an absent twist leaves its key
// out, and fromJson() reads a missing key as none.
nlohmann::ordered_json SnakeGame::toJson() const {
    Json o = Json::object();
    writeHead(o);
    o["foodsEaten"] = foodsEaten;
    Json list = Json::array();
    for (const Cell& c : body) list.push_back(cellJson(c));
    o["body"] = std::move(list);
    o["heading"] = caseJson(heading);
    // The list was moved from above, so it starts again as a new array.
    list = Json::array();
    for (Direction d : turnQueue) list.push_back(caseJson(d));
    o["turnQueue"] = std::move(list);
    if (food) o["food"] = cellJson(*food);
    o["foodIsGold"] = foodIsGold;
    o["foodAge"] = finite(foodAge, "foodAge");
    if (twist) o["twist"] = caseJson(*twist);
    o["wallTimer"] = finite(wallTimer, "wallTimer");
    o["holdTimer"] = finite(holdTimer, "holdTimer");
    o["growPending"] = growPending;
    writeClock(o);
    buddy.write(o);
    o["tickAccumulator"] = finite(tickAccumulator, "tickAccumulator");
    o["accumulatedTime"] = finite(accumulatedTime, "accumulatedTime");
    o["foodHopCounter"] = foodHopCounter;
    // The qualifier is needed because the member toJson() hides the free function of that name.
    o["rng"] = lumetto::toJson(rng);
    return o;
}

std::string SnakeGame::encode() const { return toJson().dump(); }

SnakeGame SnakeGame::fromJson(const nlohmann::json& o) {
    using namespace arcadejson;
    if (!o.is_object()) throw SnapshotDecodeError("A snake snapshot must be a JSON object.");
    // A new game already has a body and food, so the containers are emptied and the optional
    // fields reset before the snapshot's values go in.
    SnakeGame g;
    g.readHead(o);
    g.foodsEaten = readInt64(o, "foodsEaten");
    g.body.clear();
    for (const nlohmann::json& item : readArray(o, "body")) g.body.push_back(cellValue(item));
    g.heading = caseValue(require(o, "heading"), directions, "heading");
    g.turnQueue.clear();
    for (const nlohmann::json& item : readArray(o, "turnQueue"))
        g.turnQueue.push_back(caseValue(item, directions, "turnQueue"));
    g.food.reset();
    if (auto it = o.find("food"); it != o.end()) g.food = cellValue(*it);
    g.foodIsGold = readBool(o, "foodIsGold");
    g.foodAge = readDouble(o, "foodAge");
    g.twist.reset();
    if (auto it = o.find("twist"); it != o.end()) g.twist = caseValue(*it, twists, "twist");
    g.wallTimer = readDouble(o, "wallTimer");
    g.holdTimer = readDouble(o, "holdTimer");
    g.growPending = readInt64(o, "growPending");
    g.readClock(o);
    g.buddy = arcade::BuddyFace::read(o);
    g.tickAccumulator = readDouble(o, "tickAccumulator");
    g.foodHopCounter = readInt64(o, "foodHopCounter");
    g.readTail(o);
    return g;
}

// Checks form only. The values still have to pass isRestorable() and isPlausible().
SnakeGame SnakeGame::decode(std::string_view payload) { return fromJson(nlohmann::json::parse(payload)); }

// Bounds how much saved-up time a restored game can bring along: under 1 s of tickAccumulator at
// the shortest interval of 0.05 s is about 20 moves at most in the first step. The sizes are taken
// without sign, so values slightly below zero pass.
bool SnakeGame::isRestorable() const {
    return std::isfinite(accumulatedTime) && std::abs(accumulatedTime) <= 0.11 && std::isfinite(tickAccumulator) &&
           std::abs(tickAccumulator) < 1 && std::isfinite(holdTimer) && std::abs(holdTimer) < 10;
}

bool SnakeGame::isPlausible() const {
    // 300 is 30 × 10, a snake that fills the board.
    if (body.empty() || body.size() > 300) return false;
    // A set drops repeats, so three cells with one named twice leave two and the sizes differ.
    if (std::set<Cell>(body.begin(), body.end()).size() != body.size()) return false;
    for (const Cell& c : body)
        if (!isInside(c)) return false;
    if (food && !isInside(*food)) return false;
    // The same limit as maximumQueuedTurns, so the two must change together.
    if (turnQueue.size() > 2) return false;
    if (lives < 0 || lives > 1) return false;
    if (foodsEaten < 0 || foodsEaten > 1'000'000'000) return false;
    // A move uses up the pending cell before it can eat again, so play never reaches 2.
    return growPending == 0 || growPending == 1;
}

}  // namespace lumetto
