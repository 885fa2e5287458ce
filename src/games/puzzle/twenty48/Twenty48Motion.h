// The animated tiles of 2048: they slide towards their cells, pop when they merge and fade in when they appear.
// Positions are in cell units: column from the left and row from the top.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "motion/Motion.h"

namespace lumetto {

struct Twenty48Motion {
    struct Tile {
        // A merging tile keeps its old value until the merge completes.
        std::int64_t value = 0;
        ResponseSpring x;
        ResponseSpring y;
        // Drawing scale, 1 = full size.
        ResponseSpring scale;
        double opacity = 1;
    };

    // The tiles travelling into one occupied cell: one for a slide or a new tile, several while merging.
    struct Group {
        std::int64_t index = 0;
        std::int64_t value = 0;
        std::vector<Tile> tiles;
    };

    // One tile of a move: where it was and where it goes (equal for a tile that stays).
    struct Move {
        std::int64_t from = 0;
        std::int64_t to = 0;
        friend bool operator==(const Move&, const Move&) = default;
    };

    // One group per occupied cell, in ascending cell order.
    std::vector<Group> groups;

    // All tiles at rest in their cells.
    void rebuild(const std::array<std::int64_t, 16>& board);
    // After an effective move: the tiles keep where they are and head for their new cells.
    void update(const std::vector<Move>& moves, const std::array<std::int64_t, 16>& board);
    // Advances the animation; nothing unless dt is positive and finite.
    void step(bool reduceMotion, double dt);
    // Whether every tile sits still in its cell at full size and opacity, its merge completed: nothing moves
    // until the next update.
    bool isSettled() const;
    // The tiles of all groups, in group order then tile order.
    std::vector<Tile> allTiles() const;

    static Tile restingTile(std::int64_t value, std::int64_t index);
    static Tile appearingTile(std::int64_t value, std::int64_t index);
    static Tile mergedTile(std::int64_t value, std::int64_t index, bool reduceMotion);
};

}  // namespace lumetto
