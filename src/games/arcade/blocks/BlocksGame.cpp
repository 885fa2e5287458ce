#include "games/arcade/blocks/BlocksGame.h"

#include <algorithm>

namespace lumetto {

namespace {

struct Shape {
    std::array<BlocksGame::Cell, 4> cells;
    // The box size n of the quarter turn (x, y) → (y, n − x).
    std::int64_t box;
};

constexpr std::array<Shape, 7> shapes = {{
    {{{{0, 2}, {1, 2}, {2, 2}, {3, 2}}}, 3},  // i
    {{{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}, 1},  // o
    {{{{0, 1}, {1, 1}, {2, 1}, {1, 2}}}, 2},  // t
    {{{{0, 1}, {1, 1}, {1, 2}, {2, 2}}}, 2},  // s
    {{{{0, 2}, {1, 2}, {1, 1}, {2, 1}}}, 2},  // z
    {{{{0, 2}, {0, 1}, {1, 1}, {2, 1}}}, 2},  // j
    {{{{2, 2}, {0, 1}, {1, 1}, {2, 1}}}, 2},  // l
}};

constexpr std::array<std::string_view, 7> tetrominoNames = {"i", "o", "t", "s", "z", "j", "l"};

// Tried in this order when a turn does not fit where it is; the last one lifts the piece a row.
constexpr std::array<BlocksGame::Cell, 6> kickOffsets = {{{0, 0}, {-1, 0}, {1, 0}, {-2, 0}, {2, 0}, {0, 1}}};

constexpr std::array<std::int64_t, 5> rowPoints = {0, 1, 3, 5, 8};

const Shape& shapeOf(Tetromino kind) { return shapes[static_cast<std::size_t>(kind)]; }

}  // namespace

std::string_view toString(Tetromino kind) { return tetrominoNames[static_cast<std::size_t>(kind)]; }

std::optional<Tetromino> tetrominoFromString(std::string_view name) {
    for (Tetromino kind : allTetrominoes)
        if (toString(kind) == name) return kind;
    return std::nullopt;
}

BlocksGame::BlocksGame(std::uint64_t seed) : CourtRun(seed) {
    next = drawFromBag();
    piece = spawnPiece(drawFromBag());
}

double BlocksGame::fallSpeed(std::int64_t level) {
    return std::min(arcade::progressCurve(static_cast<double>(level), 1.2, 0.7, 10, 0.25), 20.0);
}

double BlocksGame::lockDelay(std::int64_t level) {
    return std::max(arcade::progressCurve(static_cast<double>(level), 0.45, -0.01, 10, -0.008), 0.2);
}

std::int64_t BlocksGame::lineScore(std::int64_t rows, std::int64_t level) {
    return rowPoints[static_cast<std::size_t>(std::clamp<std::int64_t>(rows, 0, 4))] * (level + 1);
}

std::array<BlocksGame::Cell, 4> BlocksGame::pieceCells(Tetromino kind, std::int64_t rotation, Cell origin) {
    const Shape& shape = shapeOf(kind);
    std::array<Cell, 4> cells = shape.cells;
    const std::int64_t turns = ((rotation % 4) + 4) % 4;
    for (Cell& c : cells) {
        for (std::int64_t t = 0; t < turns; ++t) c = Cell{c.y, shape.box - c.x};
        c = Cell{c.x + origin.x, c.y + origin.y};
    }
    return cells;
}

BlocksGame::Piece BlocksGame::spawnPiece(Tetromino kind) {
    std::int64_t top = 0;
    for (const Cell& c : shapeOf(kind).cells) top = std::max(top, c.y);
    return Piece{kind, 0, Cell{kind == Tetromino::o ? 4 : 3, (wellHeight - 1) - top}};
}

bool BlocksGame::fits(Tetromino kind, std::int64_t rotation, Cell origin) const {
    for (const Cell& c : pieceCells(kind, rotation, origin)) {
        if (c.x < 0 || c.x >= wellWidth || c.y < 0 || well.contains(c)) return false;
    }
    return true;
}

std::optional<BlocksGame::Piece> BlocksGame::dropPosition() const {
    if (!piece) return std::nullopt;
    Piece p = *piece;
    while (fits(p.kind, p.rotation, Cell{p.origin.x, p.origin.y - 1})) --p.origin.y;
    return p;
}

Tetromino BlocksGame::drawFromBag() {
    if (bag.empty()) {
        bag.assign(allTetrominoes.begin(), allTetrominoes.end());
        rng.shuffle(bag);
    }
    const Tetromino kind = bag.back();
    bag.pop_back();
    return kind;
}

void BlocksGame::setUpRun() {
    lines = 0;
    fallAccumulator = 0;
    lastClear = 0;
    well.clear();
    pops.clear();
    bag.clear();
    holdTimer = 0;
    lockTimer.reset();
    next = drawFromBag();
    spawn();
}

void BlocksGame::spawn() {
    const Piece p = spawnPiece(next);
    next = drawFromBag();
    fallAccumulator = 0;
    lockTimer.reset();
    if (fits(p.kind, p.rotation, p.origin)) {
        piece = p;
    } else {
        piece.reset();
        loseLife();
    }
}

bool BlocksGame::move(int dx) {
    if (state != GameState::running || holdTimer > 0 || !piece) return false;
    const Cell moved{piece->origin.x + dx, piece->origin.y};
    if (!fits(piece->kind, piece->rotation, moved)) return false;
    piece->origin = moved;
    if (lockTimer) lockTimer = 0.0;
    return true;
}

bool BlocksGame::rotate(bool clockwise) {
    if (state != GameState::running || holdTimer > 0 || !piece) return false;
    const std::int64_t turned = (piece->rotation + (clockwise ? 1 : 3)) % 4;
    for (const Cell& offset : kickOffsets) {
        const Cell origin{piece->origin.x + offset.x, piece->origin.y + offset.y};
        if (!fits(piece->kind, turned, origin)) continue;
        piece->rotation = turned;
        piece->origin = origin;
        if (lockTimer) lockTimer = 0.0;
        cues.push_back(Cue::rotated);
        return true;
    }
    return false;
}

void BlocksGame::hardDrop() {
    if (state != GameState::running || holdTimer > 0 || !piece) return;
    piece = dropPosition();
    lock();
}

void BlocksGame::setMoveDirection(int direction) {
    if (direction == moveDirection_) return;
    moveDirection_ = direction;
    repeatTimer = 0.17;
    if (direction != 0) move(direction);
}

void BlocksGame::step(double dt) {
    time += dt;
    if (holdTimer > 0) {
        holdTimer = std::max(holdTimer - dt, 0.0);
        if (holdTimer <= 0) spawn();
        return;
    }
    if (!piece) return;
    if (moveDirection_ != 0) {
        repeatTimer -= dt;
        while (repeatTimer <= 0) {
            repeatTimer += 0.05;
            move(moveDirection_);
        }
    }
    if (fits(piece->kind, piece->rotation, Cell{piece->origin.x, piece->origin.y - 1})) {
        lockTimer.reset();
        const double rate = isSoftDropping ? 20.0 : fallSpeed(level());
        fallAccumulator += dt * rate;
        while (fallAccumulator >= 1 && piece) {
            fallAccumulator -= 1;
            const Cell lower{piece->origin.x, piece->origin.y - 1};
            if (fits(piece->kind, piece->rotation, lower)) {
                piece->origin = lower;
            } else {
                fallAccumulator = 0;
                break;
            }
        }
    } else {
        fallAccumulator = 0;
        lockTimer = lockTimer.value_or(0.0) + dt;
        if (lockDelay(level()) <= *lockTimer) lock();
    }
}

void BlocksGame::lock() {
    const std::array<Cell, 4> cells = pieceCells(*piece);
    for (const Cell& c : cells) well[c] = piece->kind;
    buddy.squashBy(0.25);
    piece.reset();
    lockTimer.reset();
    std::vector<std::int64_t> full;
    for (std::int64_t y = 0; y < wellHeight; ++y) {
        // The map is ordered by row, so a row's cells are one run from its first column.
        auto it = well.lower_bound(Cell{0, y});
        std::int64_t count = 0;
        while (it != well.end() && it->first.y == y) ++count, ++it;
        if (count == wellWidth) full.push_back(y);
    }
    if (!full.empty()) clearRows(full);
    const bool aboveTop = std::any_of(cells.begin(), cells.end(), [](const Cell& c) { return c.y >= wellHeight; });
    if (aboveTop) {
        loseLife();
    } else {
        spawn();
    }
}

void BlocksGame::clearRows(const std::vector<std::int64_t>& rows) {
    std::map<Cell, Tetromino> rebuilt;
    for (const auto& [cell, kind] : well) {
        if (std::find(rows.begin(), rows.end(), cell.y) != rows.end()) continue;
        const auto below = std::count_if(rows.begin(), rows.end(), [&](std::int64_t r) { return r < cell.y; });
        rebuilt.emplace(Cell{cell.x, cell.y - below}, kind);
    }
    well = std::move(rebuilt);
    for (std::int64_t row : rows) pops.push_back(Pop{row, 0});
    const std::int64_t before = level();
    const auto n = static_cast<std::int64_t>(rows.size());
    score += lineScore(n, before);
    lines += n;
    lastClear = n;
    buddy.cheer();
    if (level() > before) phaseBannerAge = 0.0;
}

void BlocksGame::loseLife() {
    lives -= 1;
    buddy.wince();
    lockTimer.reset();
    piece.reset();
    if (lives > 0) {
        well.clear();
        holdTimer = 0.7;
    } else {
        endRun();
    }
}

std::vector<BlocksGame::Cue> BlocksGame::drainCues() { return std::exchange(cues, {}); }

}  // namespace lumetto
