/*
 * Runs the snake's rules in small time steps. step() counts down the hold and the walls' warning,
 * ages the food and saves up time, then pays for each due move out of tickAccumulator. A move
 * takes at most one queued turn, tests the cell ahead, and ends in a crash, a meal or a plain
 * slide. A meal may change the twist, and the twist then decides where new food may lie and
 * whether it can be gold. Food places and twists are drawn from the one rng, so an added or
 * reordered draw changes the picks after it.
 */
#include "games/arcade/snake/SnakeGame.h"

#include <algorithm>
#include <array>
#include <cmath>


namespace lumetto {

namespace {

constexpr double restartHold = 0.7;
constexpr double wallWarning = 1.5;
constexpr double goldLifetime = 2.5;
constexpr std::int64_t movesPerHop = 6;
constexpr std::int64_t foodsPerTwist = 5;
constexpr std::size_t maximumQueuedTurns = 2;

// Head first and lying to the left of the head, so the starting heading of right leads to the
// empty cell 16, 4.
const std::deque<SnakeGame::Cell> startBody{{15, 4}, {14, 4}, {13, 4}};

}  // namespace

std::string_view toString(SnakeGame::Direction d) {
    // Indexed by the enum's value, so the order must match the declaration. The snapshot also
    // writes these names and looks them up again, so a renamed one no longer reads from older
    // saves.
    constexpr std::array<std::string_view, 4> names{"up", "down", "left", "right"};
    return names[static_cast<std::size_t>(d)];
}

std::string_view toString(SnakeGame::Twist t) {
    constexpr std::array<std::string_view, 3> names{"goldFood", "jumpyFood", "narrowWalls"};
    return names[static_cast<std::size_t>(t)];
}

// The body comes first because placeFood() leaves out the cells it covers.
SnakeGame::SnakeGame(std::uint64_t seed) : CourtRun(seed) {
    resetBoard();
    placeFood();
}

SnakeGame::Cell SnakeGame::moved(const Cell& c, Direction d) {
    switch (d) {
        case Direction::up:
            return Cell{c.x, c.y + 1};
        case Direction::down:
            return Cell{c.x, c.y - 1};
        case Direction::left:
            return Cell{c.x - 1, c.y};
        case Direction::right:
            return Cell{c.x + 1, c.y};
    }
    return c;
}

SnakeGame::Direction SnakeGame::reverse(Direction d) {
    switch (d) {
        case Direction::up:
            return Direction::down;
        case Direction::down:
            return Direction::up;
        case Direction::left:
            return Direction::right;
        case Direction::right:
            return Direction::left;
    }
    return d;
}

double SnakeGame::moveInterval() const {
    // The floor of 0.05 s keeps the division in moveProgress() away from zero and makes each pass
    // of the loop in step() use up some time.
    return std::max(0.05, arcade::progressCurve(static_cast<double>(level()), 0.22, -0.013, 10, -0.0015));
}

double SnakeGame::foodLifetime() const {
    const double lifetime = std::max(2.5, arcade::progressCurve(static_cast<double>(level()), 15, -0.7, 10, -0.1));
    return foodIsGold ? std::min(lifetime, goldLifetime) : lifetime;
}

std::int64_t SnakeGame::foodValue() const {
    // One point more for every ten foods already eaten: with 23 eaten a food is worth 3, or 9 when
    // gold.
    const std::int64_t value = std::max<std::int64_t>(foodsEaten, 0) / 10 + 1;
    return foodIsGold ? 3 * value : value;
}

double SnakeGame::moveProgress() const {
    if (state == State::idle) return 0;
    if (state == State::dead) return 0.5;
    if (holdTimer > 0) return 0;
    return std::min(tickAccumulator / moveInterval(), 1.0);
}

bool SnakeGame::isBodyCell(const Cell& c) const { return std::find(body.begin(), body.end(), c) != body.end(); }

void SnakeGame::resetBoard() {
    body = startBody;
    heading = Direction::right;
    turnQueue.clear();
    growPending = 0;
}

void SnakeGame::restart() {
    resetBoard();
    holdTimer = restartHold;
    tickAccumulator = 0;
    placeFood();
}

// Gathers the free cells first, so one draw is enough however full the board is. With no free cell
// left there is simply no food, and the run goes on.
void SnakeGame::placeFood() {
    std::vector<Cell> candidates;
    for (std::int64_t y = 0; y < rows; ++y)
        for (std::int64_t x = 0; x < columns; ++x) {
            const Cell c{x, y};
            // Border cells drop out as soon as the walls twist is chosen, even while its warning
            // still runs.
            if (isBodyCell(c) || isWallCell(c)) continue;
            candidates.push_back(c);
        }
    if (candidates.empty()) {
        food.reset();
        return;
    }
    food = candidates[rng.nextIndex(candidates.size())];
    // The second draw happens only during the gold twist, because && stops early. One of its three
    // outcomes makes the food gold.
    foodIsGold = twist == Twist::goldFood && rng.nextIndex(3) == 0;
    foodAge = 0;
    foodHopCounter = 0;
}

// Needs food to be present. It moves one cell up, down, left or right, or stays when all four are
// blocked; its age runs on, so hopping doesn't lengthen its life.
void SnakeGame::hopFood() {
    const Cell f = *food;
    std::vector<Cell> candidates;
    for (const Cell& c : {Cell{f.x, f.y + 1}, Cell{f.x, f.y - 1}, Cell{f.x - 1, f.y}, Cell{f.x + 1, f.y}})
        if (isInside(c) && !isBodyCell(c) && !isWallCell(c)) candidates.push_back(c);
    if (!candidates.empty()) food = candidates[rng.nextIndex(candidates.size())];
}

void SnakeGame::setUpRun() {
    foodsEaten = 0;
    food.reset();
    foodIsGold = false;
    // The twist must be gone before restart() places food, or the old twist would still shape the
    // first food of the new run.
    twist.reset();
    wallTimer = 0;
    restart();
}

void SnakeGame::turn(Direction d) {
    if (state != State::running || turnQueue.size() >= maximumQueuedTurns) return;
    // Compared with the last waiting turn, not the heading: going right, up and then left are both
    // taken and make a U-turn over two moves, while up and then down drops the down.
    const Direction last = turnQueue.empty() ? heading : turnQueue.back();
    if (d == last || d == reverse(last)) return;
    turnQueue.push_back(d);
}

void SnakeGame::steer(Point toward) {
    if (body.empty()) return;
    const Direction d = turnQueue.empty() ? heading : turnQueue.back();
    const Point head = centre(body.front());
    const double halfCell = cellSize / 2;
    // Only the offset across the direction of travel counts. Going right with the head's centre at
    // 155, 45, a point at y 52 is 7 off and turns up; one at y 48 is 3 off and does nothing.
    if (d == Direction::left || d == Direction::right) {
        const double offset = toward.y - head.y;
        if (std::abs(offset) > halfCell) turn(offset > 0 ? Direction::up : Direction::down);
    } else {
        const double offset = toward.x - head.x;
        if (std::abs(offset) > halfCell) turn(offset > 0 ? Direction::right : Direction::left);
    }
}

void SnakeGame::step(double dt) {
    time += dt;
    // While the hold lasts, neither food nor walls age and no time is saved towards a move.
    if (holdTimer > 0) {
        holdTimer = std::max(holdTimer - dt, 0.0);
        return;
    }
    if (wallTimer > 0) wallTimer = std::max(wallTimer - dt, 0.0);
    if (food) {
        foodAge += dt;
        if (foodLifetime() <= foodAge) placeFood();
    }
    tickAccumulator += dt;
    // Tested afresh before each move, since a crash ends the run and a meal can shorten the
    // interval.
    while (state == State::running && holdTimer == 0 && tickAccumulator + arcade::stepTolerance >= moveInterval()) {
        tickAccumulator -= moveInterval();
        moveOneCell();
    }
}

void SnakeGame::moveOneCell() {
    if (!turnQueue.empty()) {
        heading = turnQueue.front();
        // One turn per move, so two quick key presses bend the snake in two successive cells.
        turnQueue.erase(turnQueue.begin());
    }
    if (body.empty()) return;
    const Cell next = moved(body.front(), heading);
    const bool growing = growPending > 0;
    // The tail leaves its cell in this same move unless the snake is growing, so the head may
    // follow right into it. When growing the tail stays, and its cell counts as an obstacle.
    const auto end = growing ? body.end() : body.end() - 1;
    if (!isInside(next) || (isWallSolid() && isBorder(next)) || std::find(body.begin(), end, next) != end) {
        crash();
        return;
    }
    body.push_front(next);
    if (growing) {
        growPending -= 1;
    } else {
        body.pop_back();
    }
    if (food && next == *food) {
        eat();
    } else if (twist == Twist::jumpyFood && food) {
        foodHopCounter += 1;
        if (foodHopCounter >= movesPerHop) {
            foodHopCounter = 0;
            hopFood();
        }
    }
}

void SnakeGame::eat() {
    // Scored before the count goes up, so the tenth food still brings 1 point and the eleventh 2.
    score += foodValue();
    foodsEaten += 1;
    growPending += 1;
    buddy.squashBy(0.3);
    if (foodsEaten % foodsPerTwist == 0) {
        phaseBannerAge = 0;
        buddy.cheer();
        // Chosen before the new food is placed, so that food already follows the new twist.
        chooseTwist();
    }
    placeFood();
}

void SnakeGame::chooseTwist() {
    if (foodsEaten < foodsPerTwist) return;
    std::vector<std::optional<Twist>> options;
    // The empty option stands for no twist. Leaving out the present one means that every choice
    // brings a change: after goldFood come jumpyFood, narrowWalls or none.
    for (std::optional<Twist> t : {std::optional(Twist::goldFood), std::optional(Twist::jumpyFood),
                                   std::optional(Twist::narrowWalls), std::optional<Twist>()})
        if (t != twist) options.push_back(t);
    twist = options[rng.nextIndex(options.size())];
    wallTimer = twist == Twist::narrowWalls ? wallWarning : 0;
    if (twist == Twist::narrowWalls && food && isBorder(*food)) placeFood();
}

void SnakeGame::crash() {
    lives -= 1;
    buddy.wince();
    turnQueue.clear();
    endRun();
}

}  // namespace lumetto
