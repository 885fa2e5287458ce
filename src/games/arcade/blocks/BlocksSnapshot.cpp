// The falling-blocks snapshot: its JSON form and the checks a decoded one must pass before it is played.
#include <cmath>

#include "games/arcade/ArcadeJson.h"
#include "games/arcade/blocks/BlocksGame.h"

namespace lumetto {

namespace {

using Json = nlohmann::ordered_json;

// A case without a raw value is written as its name holding an empty object: {"t":{}}.
Json tetrominoJson(Tetromino kind) {
    Json o = Json::object();
    o[std::string(toString(kind))] = Json::object();
    return o;
}

// Reverses tetrominoJson by reading the kind from the only key. The value under that key is not
// looked at, but an empty object, a second key or an unknown name throws before a kind is
// returned.
Tetromino tetrominoFrom(const nlohmann::json& value) {
    if (!value.is_object() || value.size() != 1)
        throw SnapshotDecodeError("Invalid number of keys found, expected one.");
    const auto kind = tetrominoFromString(value.begin().key());
    if (!kind) throw SnapshotDecodeError("Unknown piece kind \"" + value.begin().key() + "\".");
    return *kind;
}

Json cellJson(const BlocksGame::Cell& c) {
    Json o = Json::object();
    o["x"] = c.x;
    o["y"] = c.y;
    return o;
}

BlocksGame::Cell cellFrom(const nlohmann::json& value) {
    return BlocksGame::Cell{arcadejson::readInt64(value, "x"), arcadejson::readInt64(value, "y")};
}

}  // namespace

// An ordered_json keeps its keys in insertion order, so the order of these statements is the order
// of the saved text. Doubles pass through finiteForSaving because nlohmann dumps a NaN or infinity
// as null, which is no longer a number.
nlohmann::ordered_json BlocksGame::toJson() const {
    using arcadejson::finiteForSaving;
    Json o = Json::object();
    writeHead(o);
    o["lines"] = lines;
    Json cells = Json::array();
    // The map is flattened into one array that alternates cell and kind, so a well of three
    // settled cells becomes six entries. fromJson walks it in steps of two.
    for (const auto& [cell, kind] : well) {
        cells.push_back(cellJson(cell));
        cells.push_back(tetrominoJson(kind));
    }
    o["well"] = std::move(cells);
    // With no falling piece the key is left out altogether, and fromJson takes its absence to mean
    // an empty optional.
    if (piece) {
        Json p = Json::object();
        p["kind"] = tetrominoJson(piece->kind);
        p["rotation"] = piece->rotation;
        p["origin"] = cellJson(piece->origin);
        o["piece"] = std::move(p);
    }
    o["next"] = tetrominoJson(next);
    Json flashes = Json::array();
    for (const Pop& pop : pops) {
        Json f = Json::object();
        f["row"] = pop.row;
        f["age"] = finiteForSaving(pop.age, "pops");
        flashes.push_back(std::move(f));
    }
    o["pops"] = std::move(flashes);
    o["holdTimer"] = finiteForSaving(holdTimer, "holdTimer");
    if (lockTimer) o["lockTimer"] = finiteForSaving(*lockTimer, "lockTimer");
    writeClock(o);
    buddy.writeMotion(o);
    o["lastClear"] = lastClear;
    buddy.writeBlink(o);
    Json pieces = Json::array();
    for (Tetromino kind : bag) pieces.push_back(tetrominoJson(kind));
    o["bag"] = std::move(pieces);
    o["fallAccumulator"] = finiteForSaving(fallAccumulator, "fallAccumulator");
    o["repeatTimer"] = finiteForSaving(repeatTimer, "repeatTimer");
    writeTail(o);
    return o;
}

std::string BlocksGame::encode() const { return toJson().dump(); }

// Rebuilds a game field by field and throws when the structure is wrong. It does not call
// isRestorable or isPlausible, so numbers of the right type but out of range come through, and the
// caller has to run those two on the result.
BlocksGame BlocksGame::fromJson(const nlohmann::json& o) {
    using namespace arcadejson;
    if (!o.is_object()) throw SnapshotDecodeError("A falling-blocks snapshot must be a JSON object.");
    BlocksGame game(0);
    game.readHead(o);
    game.lines = readInt64(o, "lines");
    const nlohmann::json& cells = readArray(o, "well");
    // An even count is what keeps cells[i + 1] inside the array in the loop below.
    if (cells.size() % 2 != 0) throw SnapshotDecodeError("\"well\" must alternate cells and kinds.");
    game.well.clear();
    // Assigning through operator[] means that if a cell is listed twice, the later kind replaces
    // the earlier one.
    for (std::size_t i = 0; i < cells.size(); i += 2) game.well[cellFrom(cells[i])] = tetrominoFrom(cells[i + 1]);
    game.piece.reset();
    if (auto it = o.find("piece"); it != o.end()) {
        game.piece = Piece{tetrominoFrom(require(*it, "kind")), readInt64(*it, "rotation"),
                           cellFrom(require(*it, "origin"))};
    }
    game.next = tetrominoFrom(require(o, "next"));
    for (const nlohmann::json& item : readArray(o, "pops"))
        game.pops.push_back(Pop{readInt64(item, "row"), readDouble(item, "age")});
    game.holdTimer = readDouble(o, "holdTimer");
    game.lockTimer = readOptionalDouble(o, "lockTimer");
    game.readClock(o);
    game.buddy = arcade::BuddyFace::read(o);
    game.lastClear = readInt64(o, "lastClear");
    game.bag.clear();
    for (const nlohmann::json& item : readArray(o, "bag")) game.bag.push_back(tetrominoFrom(item));
    game.fallAccumulator = readDouble(o, "fallAccumulator");
    game.repeatTimer = readDouble(o, "repeatTimer");
    game.readTail(o);
    return game;
}

// Malformed text throws nlohmann's own parse error before fromJson runs, so a caller has to expect
// that as well as SnapshotDecodeError.
BlocksGame BlocksGame::decode(std::string_view payload) { return fromJson(nlohmann::json::parse(payload)); }

// Checks the running timers and the bag, apart from the playfield checks in isPlausible. The bag
// may hold at most seven pieces, and the fall accumulator must stay strictly between −2 and 2.
bool BlocksGame::isRestorable() const {
    return std::isfinite(accumulatedTime) && std::abs(accumulatedTime) <= 0.11 && std::isfinite(fallAccumulator) &&
           std::abs(fallAccumulator) < 2 && std::isfinite(repeatTimer) && std::abs(repeatTimer) < 1 &&
           bag.size() < 8;
}

bool BlocksGame::isPlausible() const {
    if (lives < 0 || lives > 1) return false;
    if (lines < 0 || lines > 1'000'000'000) return false;
    // The ranges below allow 10 columns by 22 rows, which is 220 distinct cells, so a larger map
    // is refused before its cells are walked.
    if (well.size() > 220) return false;
    for (const auto& entry : well) {
        const Cell& c = entry.first;
        if (c.x < 0 || c.x > 9 || c.y < 0 || c.y > 21) return false;
    }
    if (piece) {
        if (piece->rotation < 0 || piece->rotation > 3) return false;
        // The origin may lie up to four cells left of or below the well, and just past its right
        // and top edges, so it has a wider range than the settled cells.
        if (piece->origin.x < -4 || piece->origin.x > 10 || piece->origin.y < -4 || piece->origin.y > 22) return false;
    }
    return pops.size() <= 18;
}

}  // namespace lumetto
