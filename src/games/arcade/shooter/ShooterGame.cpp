/*
 * Runs the shooter's rules: waves of marching enemies, their volleys and dives, the saucer,
 * bunkers, shots, scoring and lost lives. Each step moves the ship and fires, then advances the
 * march, the volley, the saucer, the dive and finally the shots, where hits are settled. March and
 * dive return false when they cost a life, and the step stops there. Enemies are stored as slots,
 * and their rectangles are derived from the slot, the formation's offset and any dive, so moving
 * the formation changes one offset. Random choices come from the run's own generator.
 */
#include "games/arcade/shooter/ShooterGame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>


namespace lumetto {

namespace {

constexpr double shipSpeed = 200;
constexpr double playerShotSpeed = 280;
constexpr double saucerSpeed = 70;
constexpr double autoFirePeriod = 0.32;
constexpr double respawnFreeze = 0.7;
constexpr double diveDuration = 1.8;
constexpr std::size_t maximumPlayerShots = 3;
constexpr std::size_t volleyLimit = 4;
constexpr double marchStep = 6;
constexpr double marchDrop = 8;
// The top of the ship: a formation whose lowest edge gets here has invaded.
constexpr double shipTop = 16;

constexpr std::array<std::string_view, 4> bunkerPattern{".XXXXX.", "XXXXXXX", "XXXXXXX", "XX...XX"};

}  // namespace

ShooterGame::ShooterGame(std::uint64_t seed) : CourtRun(seed) { setUpWave(); }

// Has to agree with the row count in formation, because enemyRect measures the rows down from the
// top with it.
std::int64_t ShooterGame::rowCount() const { return 3 + std::min<std::int64_t>(wave() / 2, 2); }

double ShooterGame::marchInterval() const {
    const double w = static_cast<double>(wave());
    return std::max(0.16, arcade::progressCurve(w, 0.55, -0.03, 10, -0.004));
}

double ShooterGame::volleyInterval() const {
    const double w = static_cast<double>(wave());
    return std::max(0.35, arcade::progressCurve(w, 1.6, -0.09, 10, -0.01));
}

double ShooterGame::diveInterval() const {
    const double w = static_cast<double>(wave());
    return std::max(2.5, arcade::progressCurve(w, 5, 0, 10, -0.1));
}

double ShooterGame::enemyShotSpeed() const {
    const double w = static_cast<double>(wave());
    return std::min(arcade::progressCurve(w, 110, 6, 10, 3), 260.0);
}

std::int64_t ShooterGame::shotsPerVolley() const { return wavesCleared <= 9 ? 1 : 2; }

std::set<ShooterGame::Enemy> ShooterGame::formation(std::int64_t wave) {
    const std::int64_t w = std::max<std::int64_t>(wave, 0);
    const std::int64_t rows = 3 + std::min<std::int64_t>(w / 2, 2);
    std::set<Enemy> slots;
    for (std::int64_t r = 0; r < rows; ++r) {
        for (std::int64_t c = 0; c < 8; ++c) {
            bool filled = true;
            switch (w % 3) {
                case 1:
                    // The top row is full and the rows below are a checkerboard: row 0 holds
                    // columns 0, 2, 4 and 6.
                    filled = r == rows - 1 || (c + r) % 2 == 0;
                    break;
                case 2:
                    // A wedge pointing down: row 0 holds columns 3 and 4, row 1 holds 2 to 5, and
                    // from row 2 on the limit of 3.5 admits all eight.
                    filled = std::abs(static_cast<double>(c) - 3.5) <= 1.5 * static_cast<double>(r) + 0.5;
                    break;
                default:
                    break;
            }
            if (filled) slots.insert(Enemy{c, r});
        }
    }
    return slots;
}

Rect ShooterGame::enemyRect(const Enemy& e) const {
    // Eight columns 24 apart and 12 wide span 7 * 24 + 12 = 180 points, which this centres before
    // adding the march offset.
    const double x = (court.width - 180) / 2 + 24.0 * static_cast<double>(e.column) + formationOffset.x;
    // Row 0 is the lowest. The highest row has its lower edge 22 points below the court's top, and
    // each row beneath is 13 further down.
    const double y =
        court.height - 9 - 13.0 * static_cast<double>(rowCount() - e.row) + formationOffset.y;
    return Rect(x, y, 12, 8);
}

Rect ShooterGame::displayedRect(const Enemy& e) const {
    Rect r = enemyRect(e);
    if (dive && dive->enemy == e) {
        // Half a sine wave: no displacement at the start, full at 0.9 s and none again at 1.8 s,
        // so the diver returns to its slot. The slot itself keeps marching meanwhile.
        const double s = std::sin(dive->age * std::numbers::pi / diveDuration);
        r = r.offsetBy(dive->dx * s, -dive->dy * s);
    }
    return r;
}

void ShooterGame::rebuildBunkers() {
    bunkerCells.clear();
    for (int k = 0; k < 3; ++k) {
        // Centres a bunker of seven 3-point cells on each quarter line and rounds to the cell
        // grid. In a court 200 wide the first starts at (50 - 10.5) / 3 = 13.17, hence cell 13.
        const auto left = static_cast<std::int64_t>(std::round((court.width * (k + 1) / 4 - 7.0 * 3 / 2) / 3));
        for (std::size_t j = 0; j < bunkerPattern.size(); ++j)
            for (std::size_t i = 0; i < bunkerPattern[j].size(); ++i)
                if (bunkerPattern[j][i] == 'X')
                    bunkerCells.insert(Cell{left + static_cast<std::int64_t>(i), 11 - static_cast<std::int64_t>(j)});
    }
}

// Sets up the wave that wavesCleared names, so that count has to be updated before the call.
// Player shots are left alone here; the callers that start a run or a new wave clear them.
void ShooterGame::setUpWave() {
    enemies = formation(wavesCleared);
    formationOffset = Point{0, 0};
    marchDirection = 1;
    marchFrame = 0;
    marchTimer = marchInterval();
    fireTimer = volleyInterval();
    enemyShots.clear();
    rebuildBunkers();
    saucer.reset();
    saucerDone = false;
    saucerTimer = rng.nextReal(4, 10);
    dive.reset();
    diveTimer = diveInterval();
}

void ShooterGame::respawnShip() {
    shipX = court.width / 2;
    spawnTimer = respawnFreeze;
    playerShots.clear();
    enemyShots.clear();
    autoFireTimer = 0;
}

void ShooterGame::setUpRun() {
    wavesCleared = 0;
    pops.clear();
    setUpWave();
    respawnShip();
}

void ShooterGame::fire() {
    if (state != State::running || spawnTimer > 0 || playerShots.size() >= maximumPlayerShots) return;
    playerShots.push_back(Shot{Rect(shipX - 1, 16, 2, 6), playerShotSpeed});
    buddy.squashBy(0.2);
    // Reset by any shot, so manual shots delay the automatic ones. When fire refuses, the timer
    // stays expired and the next step tries again.
    autoFireTimer = autoFirePeriod;
}

// Returns the lowest living enemy of each column, as only these have a free line down. The map
// sorts by column, which gives the random pick a fixed order to choose from.
std::vector<ShooterGame::Enemy> ShooterGame::shooters() const {
    std::map<std::int64_t, Enemy> lowest;
    for (const Enemy& e : enemies) {
        auto [it, inserted] = lowest.try_emplace(e.column, e);
        if (!inserted && e.row < it->second.row) it->second = e;
    }
    std::vector<Enemy> out;
    out.reserve(lowest.size());
    for (const auto& [column, e] : lowest) out.push_back(e);
    return out;
}

bool ShooterGame::hitBunker(const Rect& shot) {
    const std::size_t before = bunkerCells.size();
    // Removes all the cells the shot overlaps, not just the first, and the size tells whether it
    // hit anything.
    std::erase_if(bunkerCells, [&](const Cell& c) { return cellRect(c).intersects(shot); });
    return bunkerCells.size() != before;
}

void ShooterGame::loseLife(bool byInvasion) {
    lives -= 1;
    buddy.wince();
    if (byInvasion) {
        // Puts the formation back at the top; left where it is, it would still be at the ship's
        // height.
        formationOffset = Point{0, 0};
        marchDirection = 1;
    }
    endRun();
    playerShots.clear();
    enemyShots.clear();
}

void ShooterGame::clearWave() {
    // Counted before setUpWave, which builds the formation from this number.
    wavesCleared += 1;
    phaseBannerAge = 0;
    buddy.cheer();
    playerShots.clear();
    setUpWave();
}

void ShooterGame::step(double dt) {
    time += dt;
    // The whole game stands still while the ship respawns; only the clock above keeps running.
    if (spawnTimer > 0) {
        spawnTimer = std::max(spawnTimer - dt, 0.0);
        return;
    }
    double x = shipX;
    if (moveDirection != 0) {
        // Steering by direction drops the pointer's target, so the ship does not jump back to it
        // once the direction is released.
        pointerTarget.reset();
        x = shipX + dt * shipSpeed * moveDirection;
    } else if (pointerTarget) {
        x = *pointerTarget;
    }
    shipX = std::min(std::max(x, 7.0), court.width - 7);

    if (isFiring) {
        autoFireTimer -= dt;
        if (autoFireTimer <= 0) fire();
    }
    // A run that ended in the march does not go on to fire or fly for the rest of the step.
    if (!march(dt)) return;
    volley(dt);
    moveSaucer(dt);
    if (!moveDive(dt)) return;
    moveShots(dt);
}

bool ShooterGame::march(double dt) {
    marchTimer -= dt;
    if (marchTimer > 0) return true;
    const double alive = static_cast<double>(enemies.size());
    const double total = static_cast<double>(std::max<std::size_t>(formation(wavesCleared).size(), 1));
    // Fewer enemies march faster: a full formation waits the whole interval, one of 24 waits 0.425
    // of it. Adding to the timer instead of setting it carries over the time by which it ran out.
    marchTimer += marchInterval() * (0.6 * alive / total + 0.4);
    marchFrame = 1 - marchFrame;
    if (enemies.empty()) return true;
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY;
    for (const Enemy& e : enemies) {
        // Uses the slots rather than the displayed places, so a diver's swing neither turns the
        // formation nor counts as an invasion.
        const Rect r = enemyRect(e);
        minX = std::min(minX, r.minX());
        maxX = std::max(maxX, r.maxX());
        minY = std::min(minY, r.minY());
    }
    const bool atEdge = (marchDirection > 0 && maxX + marchStep > court.width) ||
                        (marchDirection < 0 && minX - marchStep < 0);
    if (!atEdge) {
        formationOffset.x += marchStep * marchDirection;
        return true;
    }
    formationOffset.y -= marchDrop;
    marchDirection = -marchDirection;
    // minY was measured before the drop, so the drop is subtracted here: a lowest edge at 24 comes
    // down to 16 and has invaded.
    if (minY - marchDrop <= shipTop) {
        loseLife(true);
        return false;
    }
    return true;
}

void ShooterGame::volley(double dt) {
    fireTimer -= dt;
    if (fireTimer > 0) return;
    // The interval is used up even if nothing is fired below, so a skipped volley is not made up
    // for later.
    fireTimer += volleyInterval();
    const std::vector<Enemy> candidates = shooters();
    if (enemyShots.size() >= volleyLimit || candidates.empty()) return;
    const Enemy& shooter = candidates[rng.nextIndex(candidates.size())];
    const Rect r = displayedRect(shooter);
    const double speed = -enemyShotSpeed();
    for (std::int64_t i = 0; i < shotsPerVolley(); ++i)
        enemyShots.push_back(Shot{Rect(r.midX() - 1, r.minY() - 5 + 7.0 * static_cast<double>(i), 2, 5), speed});
}

void ShooterGame::moveSaucer(double dt) {
    if (saucer) {
        saucer = saucer->offsetBy(dt * saucerSpeed * saucerDirection, 0);
        if (saucer->maxX() < 0 || saucer->minX() > court.width) {
            saucer.reset();
            // One saucer per wave: the flag is set when it leaves or is shot, and setUpWave clears
            // it.
            saucerDone = true;
        }
        return;
    }
    if (saucerDone) return;
    saucerTimer -= dt;
    if (saucerTimer > 0) return;
    const bool fromLeft = rng.nextCoin();
    saucerDirection = fromLeft ? 1 : -1;
    // Starts just outside the court, touching its edge. The strict comparisons above do not take
    // that position for having left.
    saucer = Rect(fromLeft ? -14 : court.width, court.height - 8, 14, 6);
}

bool ShooterGame::moveDive(double dt) {
    if (dive) {
        dive->age += dt;
        if (dive->age >= diveDuration) {
            dive.reset();
            diveTimer = diveInterval();
        } else if (enemies.contains(dive->enemy) && displayedRect(dive->enemy).intersects(shipRect(shipX))) {
            dive.reset();
            loseLife(false);
            return false;
        }
        return true;
    }
    // Diving begins once five waves are cleared.
    if (wavesCleared < 5) return true;
    diveTimer -= dt;
    if (diveTimer > 0) return true;
    const std::vector<Enemy> candidates = shooters();
    if (candidates.empty()) {
        diveTimer = diveInterval();
        return true;
    }
    const Enemy& diver = candidates[rng.nextIndex(candidates.size())];
    const Rect r = enemyRect(diver);
    // Aims at the ship's place at this moment, without following it later. Halfway down, the
    // diver's lower edge is at minY - (minY - 6) = 6, well below the ship's top at 16.
    dive = Dive{diver, shipX - r.midX(), r.minY() - 6, 0};
    return true;
}

void ShooterGame::moveShots(double dt) {
    const std::int64_t w = wave();
    std::vector<Shot> kept;
    for (std::size_t i = 0; i < playerShots.size(); ++i) {
        Shot shot = playerShots[i];
        shot.rect = shot.rect.offsetBy(0, dt * shot.speed);
        if (shot.rect.minY() >= court.height) continue;
        // Bunkers are tested first, then the saucer, then the enemies; a shot is spent on the
        // first of these it hits.
        if (hitBunker(shot.rect)) continue;
        if (saucer && saucer->intersects(shot.rect)) {
            score += 10 * (w + 1);
            pops.push_back(Pop{*saucer, -1, 0});
            saucer.reset();
            saucerDone = true;
            continue;
        }
        auto victim = std::find_if(enemies.begin(), enemies.end(),
                                   [&](const Enemy& e) { return displayedRect(e).intersects(shot.rect); });
        if (victim == enemies.end()) {
            kept.push_back(shot);
            continue;
        }
        // Copied because the erase below destroys the element, while its slot is still needed for
        // the flash, the dive and the score.
        const Enemy e = *victim;
        pops.push_back(Pop{displayedRect(e), e.row, 0});
        // Ends the dive with its enemy, so the dive does not refer to a slot that is no longer in
        // the set.
        if (dive && dive->enemy == e) dive.reset();
        // Higher rows and later waves pay more: row 2 with w = 3 scores 2 + 1 + 3 = 6.
        score += e.row + 1 + w;
        enemies.erase(victim);
        if (enemies.empty()) {
            clearWave();
            // The new wave starts without shots; going on would put the kept ones back into it.
            return;
        }
    }
    playerShots = std::move(kept);

    const Rect ship = shipRect(shipX);
    std::vector<Shot> falling;
    for (Shot shot : enemyShots) {
        shot.rect = shot.rect.offsetBy(0, dt * shot.speed);
        if (shot.rect.maxY() <= 0) continue;
        if (hitBunker(shot.rect)) continue;
        if (shot.rect.intersects(ship)) {
            loseLife(false);
            // loseLife has emptied the vector this loop walks over, so the loop has to end at
            // once; the shots gathered so far are dropped with it.
            return;
        }
        falling.push_back(shot);
    }
    enemyShots = std::move(falling);
}

}  // namespace lumetto
