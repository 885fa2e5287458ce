/*
 * Paints one frame of the shooter from the game state, back to front, so later items cover earlier
 * ones: bunkers, saucer, enemies, flashes, shots, ship and banner. Positions stay in court
 * coordinates, and one translation at the start places the court in the view. When the caller
 * passes kept pictures, the bunkers, the resting formation and the ship are drawn through them,
 * each under a key that describes its appearance. Whatever changes how such a part looks must
 * therefore be in its key, or an outdated picture would be shown. A diving enemy is left out of
 * the formation's picture and painted separately.
 */
#include "games/arcade/shooter/ShooterDrawing.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <set>
#include <string_view>

#include "games/RunnerAppearance.h"
#include "games/arcade/ArcadeConventions.h"
#include "games/arcade/BuddyShape.h"
#include "games/arcade/PhaseBanner.h"
#include "platform/gfx/KeptPicture.h"
#include "platform/gfx/Path.h"

namespace lumetto {

namespace {

constexpr gfx::Color bunkerColor = gfx::Color::rgb(0.42, 0.62, 0.42);
constexpr gfx::Color saucerColor = gfx::Color::rgb(0.95, 0.55, 0.85);
constexpr gfx::Color playerShotColor = gfx::Color::white(0.92);
constexpr gfx::Color enemyShotColor = gfx::Color::rgb(0.95, 0.4, 0.35);

const std::array<gfx::Color, 5>& rowPalette() {
    static const std::array<gfx::Color, 5> palette{
        gfx::Color::rgb(0.5, 0.85, 0.55), gfx::Color::rgb(0.45, 0.72, 0.95), gfx::Color::rgb(0.95, 0.82, 0.3),
        gfx::Color::rgb(0.93, 0.6, 0.2), gfx::Color::rgb(0.7, 0.45, 0.9)};
    return palette;
}

// A pattern of "X" blocks as one path in block units: x across, y up from the bottom row.
struct Sprite {
    gfx::Path path;
    double columns = 0, rows = 0;

    template <std::size_t N>
    explicit Sprite(const std::array<std::string_view, N>& pattern)
        : columns(static_cast<double>(pattern[0].size())), rows(static_cast<double>(N)) {
        for (std::size_t j = 0; j < N; ++j) {
            const std::string_view line = pattern[j];
            for (std::size_t i = 0; i < line.size();) {
                if (line[i] != 'X') {
                    ++i;
                    continue;
                }
                // A run of X becomes one rectangle, which keeps the path short and leaves no seams
                // inside the run: "X.XXXXXXXX.X" gives widths 1, 8 and 1.
                std::size_t end = i;
                while (end < line.size() && line[end] == 'X') ++end;
                path.addRect(Rect(static_cast<double>(i), rows - 1 - static_cast<double>(j),
                                  static_cast<double>(end - i), 1));
                i = end;
            }
        }
    }

    // Blocks of width(r) / columns, laid from r's top edge downwards.
    void draw(gfx::Context& context, const Rect& r, gfx::Color color) const {
        // Only the width sets the scale: a 12 by 8 enemy rectangle with a 12-column pattern gives
        // p = 1. The height of r is not used, so a rectangle of other proportions is not filled
        // exactly.
        const double p = r.width() / columns;
        // A zero or broken scale would leave the context unable to draw anything more.
        if (!(p > 0) || !std::isfinite(p) || !std::isfinite(r.maxY())) return;
        gfx::SavedState saved(context);
        context.translate(r.minX(), r.maxY() - p * rows);
        context.scale(p, p);
        context.fill(path, color, gfx::FillRule::nonZero);
    }
};

const Sprite& enemySprite(std::int64_t frame) {
    static const std::array<Sprite, 2> frames{
        Sprite(std::array<std::string_view, 8>{"..X......X..", "...X....X...", "..XXXXXXXX..", ".XX.XXXX.XX.",
                                               "XXXXXXXXXXXX", "X.XXXXXXXX.X", "X.X......X.X", "...XX..XX..."}),
        Sprite(std::array<std::string_view, 8>{"..X......X..", "X..X....X..X", "X.XXXXXXXX.X", "XXX.XXXX.XXX",
                                               "XXXXXXXXXXXX", ".XXXXXXXXXX.", "..X......X..", ".X........X."})};
    // The remainder of a negative number is negative in C++, so 2 is added before the second
    // modulo: frame -1 gives index 1.
    return frames[static_cast<std::size_t>(((frame % 2) + 2) % 2)];
}

const Sprite& saucerSprite() {
    static const Sprite sprite(std::array<std::string_view, 6>{".....XXXX.....", "...XXXXXXXX...", ".XXXXXXXXXXXX.",
                                                              "XXXXXXXXXXXXXX", ".X..X....X..X.", "..X........X.."});
    return sprite;
}

// The smallest rectangle of whole points that holds r; floor and ceil stay in floating point.
Rect wholePoints(const Rect& r) {
    // Edges on whole points stay sharp, at the price of some width: a shot from 10.4 to 12.4 is
    // painted from 10 to 13.
    const double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
    return Rect(x0, y0, std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0);
}

struct Ship {
    // The key under which the ship's picture is kept. The opacity is handed over separately, so
    // the blinking needs no new pictures.
    BuddyLook look;
    Rect body, cannon;
    Rect area;
    double opacity = 1;
};

Ship placeShip(const ShooterGame& game, const RunnerAppearance& look) {
    const Rect ship = ShooterGame::shipRect(game.shipX);
    const double s = game.buddy.squash;
    const double lift = game.buddy.lift(5);
    // Squashing widens the body by half the rate at which it flattens it: at 0.2 it is 15.4 wide
    // and 9.6 high instead of 14 by 12. The bottom stays at 4 plus the lift.
    const double w = 14 * (1 + s / 2), h = 12 * (1 - s);
    Ship out;
    out.body = Rect(ship.midX() - w / 2, 4 + lift, w, h);
    // Blinks three times a second between opacity 0.55 and 1 while idle or waiting after a
    // respawn. The step function advances time during that wait too, so the blinking goes on while
    // the game stands still.
    if (game.state == ShooterGame::State::idle || game.spawnTimer > 0)
        out.opacity = 0.55 + 0.45 * (0.5 + 0.5 * std::sin(6 * std::numbers::pi * game.time));
    const Point target = shooterLookTarget(game);
    const double W = game.court.width, H = game.court.height;
    // The offsets are fractions of the 12-point body height. With the clamp, the eyes shift by at
    // most 0.96 points sideways and 0.72 up or down, however far away the target is.
    const double dx = 0.08 * std::clamp((target.x - out.body.midX()) / (W / 2), -1.0, 1.0);
    const double dy = 0.06 * std::clamp((target.y - out.body.midY()) / H, -1.0, 1.0);
    const double eyeHeight = game.buddy.eyesShut() ? 1.0 : 12 * 0.29;
    out.look = BuddyLook{w, h, dx, dy, eyeHeight, look.bodyColor, look.eyeColor, look.highlight, look.shade};
    // The cannon, the body and the eyes (which look at most 1 point out of the body).
    out.cannon = Rect(ship.midX() - 1.5, out.body.maxY() - 1, 3, 4);
    out.area = out.body.unionWith(out.cannon).insetBy(-2, -2);
    return out;
}

void paintShip(gfx::Context& context, const Ship& ship, const RunnerAppearance& look) {
    const Rect& body = ship.body;
    const double w = ship.look.width, h = ship.look.height;
    context.fillRect(ship.cannon, look.bodyColor.blended(0.35, gfx::Color::black()));
    // A full squash of 1 makes the height zero, and such a body has no shape to shade.
    if (w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h))
        fillShadedPath(context, buddyBodyPath(body), look.bodyColor, body, look.highlight, look.shade);
    const double eyeWidth = 12 * 0.16;
    const double eyeHeight = ship.look.eyeHeight;
    // The eyes sit at 54% of the current height, so they sink with a squash, but their own size
    // comes from the unsquashed 12 points and does not shrink.
    const double eyeY = body.minY() + 0.54 * h + 12 * ship.look.lookY - eyeHeight / 2;
    for (double across : {0.36, 0.67}) {
        const Rect eye(body.minX() + across * w - eyeWidth / 2 + 12 * ship.look.lookX, eyeY, eyeWidth, eyeHeight);
        context.fill(gfx::Path::roundedRect(eye, eyeWidth / 2), look.eyeColor, gfx::FillRule::nonZero);
    }
}

// Gives each slot of the 8 by 8 grid its own bit: column 3, row 2 is bit 19. A slot outside the
// grid has none, and drawEnemies then paints without the kept picture.
std::optional<std::uint64_t> slotBit(const ShooterGame::Enemy& e) {
    if (e.column < 0 || e.column > 7 || e.row < 0 || e.row > 7) return std::nullopt;
    return std::uint64_t{1} << (8 * e.row + e.column);
}

void paintEnemy(gfx::Context& context, const ShooterGame& game, const ShooterGame::Enemy& e, const Sprite& sprite) {
    sprite.draw(context, game.displayedRect(e), rowPalette()[static_cast<std::size_t>(((e.row % 5) + 5) % 5)]);
}

// Whether the diver's picture comes near another enemy's, where the order they are drawn in shows.
bool diverTouchesFormation(const ShooterGame& game) {
    if (!game.dive || !game.enemies.contains(game.dive->enemy)) return false;
    // Grown by a point on each side so that near misses count as touching. The others are tested
    // at their formation place, since only the diver is displaced.
    const Rect diver = game.displayedRect(game.dive->enemy).insetBy(-1, -1);
    return std::any_of(game.enemies.begin(), game.enemies.end(), [&](const ShooterGame::Enemy& e) {
        return !(e == game.dive->enemy) && game.enemyRect(e).intersects(diver);
    });
}

// Paints the enemies either one by one in set order, or as one kept formation picture with the
// diver on top. The second way changes the diver's place in the order, so it is used only when the
// diver is clear of the others.
void drawEnemies(gfx::Context& context, const ShooterGame& game, gfx::KeptPictures<ShooterFormationLook>* cache) {
    const Sprite& sprite = enemySprite(game.marchFrame);
    if (!cache || diverTouchesFormation(game)) {
        for (const ShooterGame::Enemy& e : game.enemies) paintEnemy(context, game, e, sprite);
        return;
    }
    const std::optional<ShooterGame::Enemy> diver =
        game.dive && game.enemies.contains(game.dive->enemy) ? std::optional(game.dive->enemy) : std::nullopt;
    auto inFormation = [&](const ShooterGame::Enemy& e) { return !(diver && *diver == e); };
    // Slots keep their distances to each other while marching, so the living slots and the frame
    // determine the picture. The position is left out of the key and goes into the area instead.
    ShooterFormationLook look{0, ((game.marchFrame % 2) + 2) % 2};
    Rect area;
    for (const ShooterGame::Enemy& e : game.enemies) {
        if (!inFormation(e)) continue;
        const std::optional<std::uint64_t> bit = slotBit(e);
        if (!bit) {
            // Nothing has been painted at this point, so starting over with single enemies draws
            // none of them twice.
            for (const ShooterGame::Enemy& each : game.enemies) paintEnemy(context, game, each, sprite);
            return;
        }
        look.alive |= *bit;
        area = area.unionWith(game.enemyRect(e));
    }
    // Empty when the diver is the last enemy alive.
    if (!area.isEmpty()) {
        cache->draw(context, area.insetBy(-1, -1), look, [&](gfx::Context& c) {
            for (const ShooterGame::Enemy& e : game.enemies)
                if (inFormation(e)) paintEnemy(c, game, e, sprite);
        });
    }
    if (diver) paintEnemy(context, game, *diver, sprite);
}

}  // namespace

Point shooterLookTarget(const ShooterGame& game) {
    if (!game.enemyShots.empty()) {
        const ShooterGame::Shot* lowest = &game.enemyShots.front();
        // The strict comparison keeps the first of several equally low shots, so the gaze does not
        // jump between them within a frame.
        for (const ShooterGame::Shot& shot : game.enemyShots)
            if (shot.rect.minY() < lowest->rect.minY()) lowest = &shot;
        return Point{lowest->rect.midX(), lowest->rect.midY()};
    }
    if (!game.enemies.empty()) {
        double minX = INFINITY, maxX = -INFINITY, minY = INFINITY;
        for (const ShooterGame::Enemy& e : game.enemies) {
            // Uses the displayed place, so a diver pulls the gaze along as it comes down.
            const Rect r = game.displayedRect(e);
            minX = std::min(minX, r.minX());
            maxX = std::max(maxX, r.maxX());
            minY = std::min(minY, r.minY());
        }
        return Point{(minX + maxX) / 2, minY};
    }
    return Point{game.court.width / 2, 0.8 * game.court.height};
}

void drawShooter(gfx::Context& context, Size bounds, const ShooterGame& game, const RunnerAppearance& look,
                 ShooterPictures* pictures) {
    const double W = game.court.width;
    gfx::SavedState saved(context);
    // Centres the court: a 240-point court in 300 points of width starts at 30. A narrower view
    // gives a negative shift, and the court hangs over equally on both sides.
    context.translate((bounds.width - W) / 2, 6);

    auto paintBunkers = [&](gfx::Context& c) {
        gfx::Path cells;
        for (const ShooterGame::Cell& cell : game.bunkerCells) cells.addRect(ShooterGame::cellRect(cell));
        c.fill(cells, bunkerColor, gfx::FillRule::nonZero);
    };
    if (pictures && !game.bunkerCells.empty()) {
        Rect area;
        for (const ShooterGame::Cell& cell : game.bunkerCells) area = area.unionWith(ShooterGame::cellRect(cell));
        // The set of remaining cells is the key, so shooting one off leads to a new picture.
        pictures->bunkers.draw(context, area, game.bunkerCells, paintBunkers);
    } else {
        paintBunkers(context);
    }

    if (game.saucer) saucerSprite().draw(context, *game.saucer, saucerColor);
    drawEnemies(context, game, pictures ? &pictures->formation : nullptr);
    const Sprite& enemy = enemySprite(game.marchFrame);
    for (const ShooterGame::Pop& pop : game.pops) {
        // Fades linearly to nothing in 0.12 s: at age 0.06 half is left.
        const double alpha = 1 - pop.age / 0.12;
        // The game marks a destroyed saucer with row -1; enemy rows start at 0.
        if (pop.row >= 0) {
            enemy.draw(context, pop.rect, gfx::Color::white(1, alpha));
        } else {
            saucerSprite().draw(context, pop.rect, saucerColor.withAlpha(alpha));
        }
    }
    for (const ShooterGame::Shot& shot : game.playerShots) context.fillRect(wholePoints(shot.rect), playerShotColor);
    for (const ShooterGame::Shot& shot : game.enemyShots) context.fillRect(wholePoints(shot.rect), enemyShotColor);

    // One layer, so the shading bands and eyes fade with the body instead of showing through it.
    const Ship ship = placeShip(game, look);
    auto paint = [&](gfx::Context& c) { paintShip(c, ship, look); };
    if (pictures) {
        pictures->ship.draw(context, ship.area, ship.look, ship.opacity, paint);
    } else {
        gfx::paintInLayer(context, ship.area, ship.opacity, paint);
    }
    // Waves count from 0 in the game and from 1 on the banner.
    drawPhaseBanner(context, game.phaseBannerAge, game.wave() + 1, Point{W / 2, 0.4 * game.court.height});
}

}  // namespace lumetto
