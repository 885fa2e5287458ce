// The shooter's snapshot: its JSON form and the checks a decoded one must pass before it is played.
#include <cmath>

#include "games/arcade/ArcadeJson.h"
#include "games/arcade/shooter/ShooterGame.h"

namespace lumetto {

namespace {

using Json = nlohmann::ordered_json;

using arcadejson::pointJson;
using arcadejson::rectJson;
using arcadejson::rectValue;
// A non-finite value would be written as null and lost; it is refused before anything is stored.
constexpr auto finite = arcadejson::finiteForSaving;

// Used for the formation and for the diving enemy, so both keep the same form; enemyValue is its
// counterpart.
Json enemyJson(const ShooterGame::Enemy& e) {
    Json o = Json::object();
    o["column"] = e.column;
    o["row"] = e.row;
    return o;
}

ShooterGame::Enemy enemyValue(const nlohmann::json& o) {
    return ShooterGame::Enemy{arcadejson::readInt64(o, "column"), arcadejson::readInt64(o, "row")};
}

// The key is the name of the list the shot belongs to and goes to the value checks; the members
// themselves are named rect and speed for both lists.
Json shotJson(const ShooterGame::Shot& s, const char* key) {
    Json o = Json::object();
    o["rect"] = rectJson(s.rect, key);
    o["speed"] = finite(s.speed, key);
    return o;
}

ShooterGame::Shot shotValue(const nlohmann::json& o) {
    return ShooterGame::Shot{rectValue(arcadejson::require(o, "rect"), "rect"), arcadejson::readDouble(o, "speed")};
}

template <class T, class Read>
void readList(const nlohmann::json& o, const char* key, Read read, T& out) {
    // Inserting at the end serves vectors and sets alike. A vector keeps the saved order; a set
    // takes the position as a hint, sorts by its own order and drops duplicates. Nothing is
    // cleared here, so the caller must empty the list first.
    for (const nlohmann::json& item : arcadejson::readArray(o, key)) out.insert(out.end(), read(item));
}

// Bounds that keep every coordinate far inside what a drawing or an integer conversion can take.
bool isSmallCoordinate(double v) { return std::isfinite(v) && std::abs(v) < 10000; }
// Bounds position and size separately, so a far edge may lie further out: x = 9999 with width 9999
// passes and ends at 19998.
bool isSmallRect(const Rect& r) {
    return isSmallCoordinate(r.x()) && isSmallCoordinate(r.y()) && isSmallCoordinate(r.width()) &&
           isSmallCoordinate(r.height());
}

}  // namespace

// The ordered JSON type keeps insertion order, so the order of these statements is the order of
// the saved bytes. The held inputs moveDirection, pointerTarget and isFiring are left out. A field
// added here needs its reader in fromJson.
nlohmann::ordered_json ShooterGame::toJson() const {
    Json o = Json::object();
    writeHead(o);
    o["wavesCleared"] = wavesCleared;
    o["court"] = arcadejson::sizeJson(court, "court");
    o["shipX"] = finite(shipX, "shipX");
    Json list = Json::array();
    for (const Enemy& e : enemies) list.push_back(enemyJson(e));
    o["enemies"] = std::move(list);
    o["formationOffset"] = pointJson(formationOffset, "formationOffset");
    o["marchDirection"] = finite(marchDirection, "marchDirection");
    o["marchFrame"] = marchFrame;
    // The list was moved from, so it must become a fresh array before it is filled again; this
    // also makes an empty collection save as [] and not as null.
    list = Json::array();
    for (const Shot& s : playerShots) list.push_back(shotJson(s, "playerShots"));
    o["playerShots"] = std::move(list);
    list = Json::array();
    for (const Shot& s : enemyShots) list.push_back(shotJson(s, "enemyShots"));
    o["enemyShots"] = std::move(list);
    list = Json::array();
    for (const Pop& p : pops) {
        Json item = Json::object();
        item["rect"] = rectJson(p.rect, "pops");
        item["row"] = p.row;
        item["age"] = finite(p.age, "pops");
        list.push_back(std::move(item));
    }
    o["pops"] = std::move(list);
    list = Json::array();
    for (const Cell& c : bunkerCells) {
        Json item = Json::object();
        item["x"] = c.x;
        item["y"] = c.y;
        list.push_back(std::move(item));
    }
    o["bunkerCells"] = std::move(list);
    // No saucer is saved as a missing key, which fromJson reads back as none; the dive below works
    // the same way.
    if (saucer) o["saucer"] = rectJson(*saucer, "saucer");
    o["saucerDirection"] = finite(saucerDirection, "saucerDirection");
    o["saucerDone"] = saucerDone;
    if (dive) {
        Json d = Json::object();
        d["enemy"] = enemyJson(dive->enemy);
        d["dx"] = finite(dive->dx, "dive");
        d["dy"] = finite(dive->dy, "dive");
        d["age"] = finite(dive->age, "dive");
        o["dive"] = std::move(d);
    }
    o["spawnTimer"] = finite(spawnTimer, "spawnTimer");
    writeClock(o);
    // The face writes its fields straight into this object, and fromJson reads them from the same
    // level.
    buddy.write(o);
    o["marchTimer"] = finite(marchTimer, "marchTimer");
    o["fireTimer"] = finite(fireTimer, "fireTimer");
    o["saucerTimer"] = finite(saucerTimer, "saucerTimer");
    o["diveTimer"] = finite(diveTimer, "diveTimer");
    o["autoFireTimer"] = finite(autoFireTimer, "autoFireTimer");
    writeTail(o);
    return o;
}

std::string ShooterGame::encode() const { return toJson().dump(); }

// Fills a new game field by field and tests types alone. A value of the right type but out of
// range gets through, so isRestorable and isPlausible must be asked before the result is played.
ShooterGame ShooterGame::fromJson(const nlohmann::json& o) {
    using namespace arcadejson;
    if (!o.is_object()) throw SnapshotDecodeError("A shooter snapshot must be a JSON object.");
    ShooterGame g;
    g.readHead(o);
    g.wavesCleared = readInt64(o, "wavesCleared");
    g.court = sizeValue(require(o, "court"), "court");
    g.shipX = readDouble(o, "shipX");
    // Emptied before reading, here and for the other collections, so that the result holds what
    // was saved whatever the constructor put there.
    g.enemies.clear();
    readList(o, "enemies", enemyValue, g.enemies);
    g.formationOffset = pointValue(require(o, "formationOffset"), "formationOffset");
    g.marchDirection = readDouble(o, "marchDirection");
    g.marchFrame = readInt64(o, "marchFrame");
    g.playerShots.clear();
    readList(o, "playerShots", shotValue, g.playerShots);
    g.enemyShots.clear();
    readList(o, "enemyShots", shotValue, g.enemyShots);
    g.pops.clear();
    readList(
        o, "pops",
        [](const nlohmann::json& p) {
            return Pop{rectValue(require(p, "rect"), "rect"), readInt64(p, "row"), readDouble(p, "age")};
        },
        g.pops);
    g.bunkerCells.clear();
    readList(
        o, "bunkerCells", [](const nlohmann::json& c) { return Cell{readInt64(c, "x"), readInt64(c, "y")}; },
        g.bunkerCells);
    g.saucer.reset();
    // Looked up with find because the key may be missing; the fields read through require have to
    // be there.
    if (auto it = o.find("saucer"); it != o.end()) g.saucer = rectValue(*it, "saucer");
    g.saucerDirection = readDouble(o, "saucerDirection");
    g.saucerDone = readBool(o, "saucerDone");
    g.dive.reset();
    // Once the key is present the dive must be complete: enemy, dx, dy and age are all read.
    if (auto it = o.find("dive"); it != o.end())
        g.dive = Dive{enemyValue(require(*it, "enemy")), readDouble(*it, "dx"), readDouble(*it, "dy"),
                      readDouble(*it, "age")};
    g.spawnTimer = readDouble(o, "spawnTimer");
    g.readClock(o);
    g.buddy = arcade::BuddyFace::read(o);
    g.marchTimer = readDouble(o, "marchTimer");
    g.fireTimer = readDouble(o, "fireTimer");
    g.saucerTimer = readDouble(o, "saucerTimer");
    g.diveTimer = readDouble(o, "diveTimer");
    g.autoFireTimer = readDouble(o, "autoFireTimer");
    g.readTail(o);
    return g;
}

ShooterGame ShooterGame::decode(std::string_view payload) { return fromJson(nlohmann::json::parse(payload)); }

bool ShooterGame::isRestorable() const {
    // The time carried over between steps may be at most 0.11 either way. The test is written as a
    // negated success so that NaN is refused too.
    if (!(std::isfinite(accumulatedTime) && std::abs(accumulatedTime) <= 0.11)) return false;
    // Timers may be negative, but must stay strictly between −100 and 100.
    for (double timer : {marchTimer, fireTimer, saucerTimer, diveTimer, autoFireTimer, spawnTimer})
        if (!(std::isfinite(timer) && std::abs(timer) < 100)) return false;
    return true;
}

// Comparisons with NaN fail, so a NaN anywhere answers no.
bool ShooterGame::isPlausible() const {
    // The default court of 320 by 120 passes; both limits of each range are allowed.
    if (!(std::isfinite(court.width) && court.width >= 100 && court.width <= 4000 && std::isfinite(court.height) &&
          court.height >= 50 && court.height <= 2000))
        return false;
    if (lives < 0 || lives > 1) return false;
    // A negative count is refused here, although wave() would read it as 0. The upper limit keeps
    // sums on the wave number far from the end of the 64-bit range.
    if (wavesCleared < 0 || wavesCleared > 1'000'000'000) return false;
    if (!isSmallCoordinate(shipX)) return false;
    // 40 is 8 columns times 5 rows, the number of slots the loop below allows. A set holds no slot
    // twice, so a larger one must contain a slot out of range and is refused without a walk
    // through it.
    if (enemies.size() > 40) return false;
    for (const Enemy& e : enemies)
        if (e.column < 0 || e.column > 7 || e.row < 0 || e.row > 4) return false;
    // Limits the work a step or a drawing can be given: up to 99 shots on each side, 999 cells and
    // 999 flashes.
    if (playerShots.size() > 99 || enemyShots.size() > 99 || bunkerCells.size() > 999 || pops.size() >= 1000)
        return false;
    // Shots, cells and flashes reach the drawing, which turns their coordinates into whole points.
    for (const auto* shots : {&playerShots, &enemyShots})
        for (const Shot& s : *shots)
            if (!isSmallRect(s.rect) || !isSmallCoordinate(s.speed)) return false;
    // Compared on both sides instead of through an absolute value, which would overflow for the
    // smallest 64-bit integer. Cells count in 3-point units, so the largest one allowed, 9999,
    // starts at 29997 points.
    for (const Cell& c : bunkerCells)
        if (c.x <= -10000 || c.x >= 10000 || c.y <= -10000 || c.y >= 10000) return false;
    for (const Pop& p : pops)
        if (!isSmallRect(p.rect)) return false;
    return true;
}

}  // namespace lumetto
