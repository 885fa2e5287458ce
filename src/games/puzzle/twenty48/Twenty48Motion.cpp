/*
 * Turns each change of the 2048 board into springs and fades. update regroups the tiles on screen
 * by the cell they travel to and gives their springs new targets; step moves them on, and swaps a
 * merging group whose tiles have all arrived for a single merged tile that pops. groups is the
 * whole state: rebuild fills it with tiles at rest, and isSettled tells when step has nothing left
 * to move.
 */
#include "games/puzzle/twenty48/Twenty48Motion.h"

#include <algorithm>
#include <cmath>

namespace lumetto {

namespace {

constexpr double positionDuration = 0.22, positionBounce = 0.12;
constexpr double scaleDuration = 0.26, scaleBounce = 0.25;
constexpr double appearingScale = 0.94;
// The pop of a completed merge: the scale starts at 1 moving outwards, overshoots and settles.
constexpr double popVelocity = 2.2;
constexpr double fadeInTime = 0.12;
// Frame times above this are treated as this, so a stall does not fling the springs.
constexpr double maxStep = 0.1;
// A merge completes once its tiles are this close to the cell and this slow (cells, cells per second).
constexpr double mergeDistance = 0.025;
constexpr double mergeSpeed = 1.5;

ResponseSpring spring(double value, double velocity, double target, double duration, double bounce) {
    ResponseSpring s;
    s.value = value;
    s.velocity = velocity;
    s.target = target;
    s.duration = duration;
    s.bounce = bounce;
    return s;
}

// Cells count row by row, so cell 6 gives column 2 and row 1; the division in row is done on
// integers, before the cast.
double column(std::int64_t index) { return static_cast<double>(index % 4); }
double row(std::int64_t index) { return static_cast<double>(index / 4); }

void jump(ResponseSpring& s) {
    s.value = s.target;
    s.velocity = 0;
}

// Distance and speed both count, so a tile that shoots through its cell does not complete the
// merge in passing.
bool hasArrived(const Twenty48Motion::Tile& tile) {
    return std::abs(tile.x.value - tile.x.target) <= mergeDistance &&
           std::abs(tile.y.value - tile.y.target) <= mergeDistance && std::abs(tile.x.velocity) < mergeSpeed &&
           std::abs(tile.y.velocity) < mergeSpeed;
}

}  // namespace

Twenty48Motion::Tile Twenty48Motion::restingTile(std::int64_t value, std::int64_t index) {
    Tile tile;
    tile.value = value;
    tile.x = spring(column(index), 0, column(index), positionDuration, positionBounce);
    tile.y = spring(row(index), 0, row(index), positionDuration, positionBounce);
    tile.scale = spring(1, 0, 1, scaleDuration, scaleBounce);
    tile.opacity = 1;
    return tile;
}

Twenty48Motion::Tile Twenty48Motion::appearingTile(std::int64_t value, std::int64_t index) {
    Tile tile = restingTile(value, index);
    tile.scale = spring(appearingScale, 0, 1, scaleDuration, scaleBounce);
    tile.opacity = 0;
    return tile;
}

Twenty48Motion::Tile Twenty48Motion::mergedTile(std::int64_t value, std::int64_t index, bool reduceMotion) {
    Tile tile = restingTile(value, index);
    tile.scale = spring(1, reduceMotion ? 0 : popVelocity, 1, scaleDuration, scaleBounce);
    return tile;
}

void Twenty48Motion::rebuild(const std::array<std::int64_t, 16>& board) {
    groups.clear();
    for (std::int64_t i = 0; i < 16; ++i) {
        if (board[i] >= 1) groups.push_back({i, board[i], {restingTile(board[i], i)}});
    }
}

void Twenty48Motion::update(const std::vector<Move>& moves, const std::array<std::int64_t, 16>& board) {
    std::vector<Group> next;
    for (std::int64_t i = 0; i < 16; ++i) {
        const std::int64_t v = board[i];
        if (v < 1) continue;
        std::vector<std::int64_t> sources;
        for (const Move& m : moves) {
            if (m.to == i) sources.push_back(m.from);
        }
        std::vector<Tile> tiles;
        // A group may still be in the middle of a merge when the next move comes. Its tiles then
        // travel on together from where they are, each with its old value and its present
        // velocity.
        for (const Group& g : groups) {
            if (std::find(sources.begin(), sources.end(), g.index) == sources.end()) continue;
            tiles.insert(tiles.end(), g.tiles.begin(), g.tiles.end());
        }
        // No path leads to this cell, so its tile was just spawned.
        if (tiles.empty()) tiles.push_back(appearingTile(v, i));
        for (Tile& t : tiles) {
            t.x.target = column(i);
            t.y.target = row(i);
        }
        next.push_back({i, v, std::move(tiles)});
    }
    groups = std::move(next);
}

void Twenty48Motion::step(bool reduceMotion, double dt) {
    if (!(dt > 0) || !std::isfinite(dt) || groups.empty()) return;
    const double t = std::min(dt, maxStep);
    for (Group& g : groups) {
        for (Tile& tile : g.tiles) {
            if (reduceMotion) {
                jump(tile.x);
                jump(tile.y);
                jump(tile.scale);
            } else {
                tile.x.step(t);
                tile.y.step(t);
                tile.scale.step(t);
            }
            // The fade runs under reduced motion as well. At 60 frames a second each step adds
            // about 0.14, so a new tile is opaque on the eighth.
            tile.opacity = std::min(tile.opacity + t / fadeInTime, 1.0);
        }
    }
    // Runs after the tiles have stepped, because a merge completes only when the last of its tiles
    // is there. Under reduced motion the jumps above bring them there in this same step.
    for (Group& g : groups) {
        if (g.tiles.size() > 1 && std::all_of(g.tiles.begin(), g.tiles.end(), hasArrived)) {
            g.tiles = {mergedTile(g.value, g.index, reduceMotion)};
        }
    }
}

// Compares exactly, so a tile a hair from its cell still counts as moving, and so does a group of
// several tiles. With no groups at all the motion is settled.
bool Twenty48Motion::isSettled() const {
    const auto still = [](const ResponseSpring& s) { return s.value == s.target && s.velocity == 0; };
    return std::all_of(groups.begin(), groups.end(), [&](const Group& g) {
        return g.tiles.size() == 1 && still(g.tiles.front().x) &&
               still(g.tiles.front().y) && still(g.tiles.front().scale) && g.tiles.front().scale.target == 1 &&
               g.tiles.front().opacity == 1;
    });
}

std::vector<Twenty48Motion::Tile> Twenty48Motion::allTiles() const {
    std::vector<Tile> tiles;
    for (const Group& g : groups) tiles.insert(tiles.end(), g.tiles.begin(), g.tiles.end());
    return tiles;
}

}  // namespace lumetto
