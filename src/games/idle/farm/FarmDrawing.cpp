/*
 * Draws the farm screen from back to front: the map, the selected bed, the player, the balance,
 * the bar's cards and page carets, and a fading message. The terrain is painted in design units
 * into a picture of its own, rebuilt when its text key changes, and then magnified onto the map;
 * the bed's outline and the player are painted under the same magnification. The map, outline,
 * player, balance and cards go through the game's picture cache, while the carets and the message
 * are painted on each call. A value that a cached painter newly reads has to join that part's key,
 * or old pixels stay on screen. Y grows upwards here, so `maxY` is the top edge.
 */
#include "games/idle/farm/FarmDrawing.h"

#include <array>
#include <cmath>

#include "games/idle/IdleDrawing.h"
#include "games/idle/PictureCache.h"
#include "games/idle/farm/FarmGame.h"
#include "platform/gfx/ImageSurface.h"

namespace lumetto::farmdrawing {

namespace {

using gfx::Color;
using gfx::Font;
using gfx::FontWeight;
using Kind = FarmGame::Interaction::Kind;
using Painter = idledrawing::PictureCache::Painter;

constexpr Color cream = Color::rgb(0.97, 0.91, 0.79);
constexpr Color accent = Color::fromRgb255(224, 85, 39);
constexpr Color secondary = Color::white(0.58);
constexpr Color mapGround = Color::rgb(0.16, 0.23, 0.14);
// Design units: the terrain is laid out at 20 points a tile and magnified by 1.1 to the 22 that clicks use.
constexpr double unit = 20;
constexpr double magnification = 1.1;

// Null for a key without a picture. `drawImage` then reports false, which several callers use to
// paint plain shapes instead.
const gfx::Image* image(const FarmGame& game, const std::string& key) {
    const auto& images = game.images();
    const auto it = images.find(key);
    return it == images.end() ? nullptr : it->second.get();
}

bool drawImage(gfx::Context& context, const FarmGame& game, const std::string& key, const Rect& rect,
               double alpha = 1) {
    return idledrawing::drawPicture(context, image(game, key), rect, alpha);
}

// Tile (10, 6) is the middle of the map. Tile rows count downwards while y grows upwards, hence
// the minus: tile (2, 4) lies 160 left of the middle and 40 above it.
Point designCenter(const Rect& map, Point tile) {
    return {map.midX() + (tile.x - 10) * unit, map.midY() - (tile.y - 6) * unit};
}

// Both the terrain and the selection take the bed from here, so the outline stays around the bed
// that was painted.
Rect bedBody(const Rect& map, int plot) {
    const Point c = designCenter(map, FarmGame::plotTile(plot));
    return Rect(c.x - 18, c.y - 16, 36, 32);
}

void strokeRounded(gfx::Context& context, const Rect& r, double radius, Color color) {
    gfx::Path path;
    // A stroke runs along the middle of its path, so the half-unit inset keeps the one-unit line
    // inside the rectangle.
    path.addRoundedRect(r.insetBy(0.5, 0.5), radius);
    context.setLineWidth(1);
    context.stroke(path, color);
}

// 2 is ready, 1 is past half grown, 0 is anything earlier, with exactly half still 0. The terrain
// key uses these steps instead of the growth itself, so a growing crop changes the terrain only
// when its stage changes.
int stage(const FarmEconomy& economy, int plot) {
    if (economy.isReady(plot)) return 2;
    return economy.growthProgress(plot) > 0.5 ? 1 : 0;
}

// Covers a straight run with equal pieces at most 38 long. The run from tile 2 to 18 is 320 long,
// so it takes 9 pieces of about 35.6. A run that is not level is treated as upright, so slanted
// ends do not work here.
void drawFence(gfx::Context& context, const FarmGame& game, const Rect& map, Point from, Point to) {
    const Point p0 = designCenter(map, from), p1 = designCenter(map, to);
    const bool horizontal = std::abs(p0.y - p1.y) < 1;
    const double length = horizontal ? std::abs(p1.x - p0.x) : std::abs(p1.y - p0.y);
    // At least one piece, so a run of no length does not divide by zero below.
    const int n = std::max(static_cast<int>(std::ceil(length / 38)), 1);
    const double step = length / n;
    for (int i = 0; i < n; ++i) {
        if (horizontal) {
            // Each piece is one unit longer than its step and overlaps the next, which hides the
            // seams. The size is worked out from left to right in floating point; 42 / 96 taken on
            // its own would be integer division and give 0.
            drawImage(context, game, "fence-horizontal",
                      Rect(std::min(p0.x, p1.x) + i * step, p0.y - 2, step + 1, (step + 1) * 42 / 96));
        } else {
            drawImage(context, game, "fence-vertical",
                      Rect(p0.x - 3, std::min(p0.y, p1.y) + i * step, (step + 1) * 16 / 96, step + 1));
        }
    }
}

// The absolute value turns the sine into hops from 0 to 1.5 that never dip below the ground. With
// reduced motion it stays 0, so the walk phase alone does not change the player's key.
double bob(const FarmGame& game) { return game.reducesMotion() ? 0 : std::abs(std::sin(game.walkPhase)) * 1.5; }

// Inside the design-unit drawing of the map, on top of the terrain.
void drawPlayer(gfx::Context& context, const FarmGame& game, const Rect& map) {
    const Point p = designCenter(map, game.playerPosition);
    // The local name hides the function from its own initialiser on, so the call has to be
    // qualified.
    const double bob = farmdrawing::bob(game);
    const Color body = game.appearance.bodyColor;
    // The shadow leaves out the bob and stays on the ground while the body rises.
    context.fillRoundedRect(Rect(p.x - 10, p.y - 10, 20, 7), 4, Color::black(0.25));
    const Rect P(p.x - 10, p.y - 6 + bob, 20, 19);
    const Color outline = body.blended(0.35, Color::black());
    context.fillRoundedRect(Rect(p.x - 11, P.minY() + 2, 22, 15), 4, outline);
    // The full shape in the outline colour comes first; the body, inset by 2, then leaves a rim of
    // that width.
    context.fillRoundedRect(P, 5, outline);
    context.fillRoundedRect(P.insetBy(2, 2), 4, body);
    context.fillRoundedRect(Rect(P.minX() + 2, P.maxY() - 5, 16, 3), 1.5, Color::white(1, 0.16));
    context.fillRoundedRect(Rect(p.x - 6, P.midY() + 1, 4, 5), 1.5, cream);
    context.fillRoundedRect(Rect(p.x + 2, P.midY() + 1, 4, 5), 1.5, cream);
    // Without the picture, a wide bar and a narrower one above it stand in for the hat. Both
    // versions reach 10 above the body's top, which the player's cache bounds in `draw` have to
    // cover.
    if (!drawImage(context, game, "hat", Rect(p.x - 14, P.maxY() - 3, 28, 13))) {
        context.fillRoundedRect(Rect(p.x - 16, P.maxY() - 2, 32, 4), 2, Color::rgb(0.81, 0.65, 0.30));
        context.fillRoundedRect(Rect(p.x - 9, P.maxY() + 2, 18, 8), 2, Color::rgb(0.88, 0.74, 0.39));
    }
}

}  // namespace

// The weight and gap are those this code passes to `drawCoinAmount`; change them together, or the
// layout no longer matches what is drawn.
idledrawing::CoinAmountLayout coinAmountLayout(std::string_view text, idledrawing::Alignment alignment,
                                               const Rect& rect, double size) {
    return idledrawing::coinAmountLayout(text, Font::monospacedDigitSystem(size, FontWeight::semibold), alignment,
                                         rect, size, coinGap);
}

namespace {

void drawPageCaret(gfx::Context& context, const FarmGame& game, const Rect& r, bool pointsRight) {
    context.fillEllipse(r, accent);
    const gfx::SvgIcon* caret = game.pageCaret();
    // Without the icon the plain disc remains as the control.
    if (!caret) return;
    gfx::SavedState saved(context);
    if (pointsRight) {
        // The next-page control is the same picture mirrored about the disc's vertical centre line.
        context.translate(r.midX(), 0);
        // The three calls together take x to 2 * midX - x. The saved state undoes them on return,
        // so later drawing is not mirrored.
        context.scale(-1, 1);
        context.translate(-r.midX(), 0);
    }
    context.drawTemplateIcon(*caret, r.insetBy(5, 5), cream);
}

void drawCard(gfx::Context& context, const FarmGame& game, const FarmGame::BarItem& item, const Rect& r, bool focused) {
    context.fillRoundedRect(r, 9, focused ? Color::white(0.13) : Color::white(0.075));
    // A focused card whose item is disabled still gets a visible border, but in grey instead of
    // the accent colour.
    strokeRounded(context, r, 9, focused ? (item.isEnabled ? accent : secondary) : Color::white(1, 0.08));
    const double opacity = item.isEnabled ? 1 : 0.5;
    // The layer fades the contents as one picture, so overlapping pieces such as the badge and its
    // text do not show through each other. The card's fill and border are already painted and keep
    // full strength.
    context.beginTransparencyLayer(opacity);
    drawImage(context, game, item.iconName, Rect(r.minX() + 7, r.midY() - 12, 24, 24));
    const Font badgeFont = Font::system(10, FontWeight::semibold);
    const std::string badge = item.level ? "+" + std::to_string(*item.level) : "";
    const double badgeWidth = item.level ? std::max(gfx::measureText(badge, badgeFont).width + 8, 20.0) : 0;
    const Font ownedFont = Font::monospacedDigitSystem(12, FontWeight::semibold);
    const std::string owned = item.ownedSeeds ? std::to_string(*item.ownedSeeds) : "";
    const double ownedWidth = item.ownedSeeds ? gfx::measureText(owned, ownedFont).width + 12 : 0;
    // With a detail there are three lines: title at the top, detail under it, subtitle at the
    // bottom. Without one, title and subtitle sit on either side of the card's middle.
    const bool hasDetail = !item.detail.empty();
    // 41 is the left inset of 36 plus a margin of 5. A card 160 wide with a badge of 20 and no
    // owned count leaves 160 - 41 - 25 = 94 for the title.
    const double titleWidth = r.width() - 41 - ownedWidth - (item.level ? badgeWidth + 5 : 0);
    idledrawing::drawLine(context, item.title, Font::system(10, FontWeight::semibold), cream,
                          Rect(r.minX() + 36, hasDetail ? r.maxY() - 17 : r.midY() + 1, titleWidth, 15));
    if (hasDetail) {
        idledrawing::drawLine(context, item.detail, Font::system(10, FontWeight::medium), secondary,
                              Rect(r.minX() + 36, r.maxY() - 31, r.width() - 41, 13));
    }
    const Rect subtitle(r.minX() + 36, hasDetail ? r.minY() + 1 : r.midY() - 15, r.width() - 41 - ownedWidth, 14);
    if (item.showsCoin) {
        idledrawing::drawCoinAmount(context, image(game, "coin"), item.subtitle, cream, idledrawing::Alignment::left,
                                    subtitle, hasDetail ? 10 : 12, FontWeight::semibold, coinGap);
    } else {
        idledrawing::drawLine(context, item.subtitle, Font::system(10, FontWeight::medium), secondary, subtitle);
    }
    // The test is for presence, so an owned count of 0 is still written.
    if (item.ownedSeeds) {
        // The box ends 8 short of the card's right edge and is 8 wider than the measured text, so
        // the number is not cut by rounding.
        idledrawing::drawLine(context, owned, ownedFont, cream,
                              Rect(r.maxX() - ownedWidth - 4, r.midY() - 7, ownedWidth - 4, 16),
                              gfx::TextAlignment::right);
    }
    if (item.level) {
        const Rect pill(r.maxX() - badgeWidth - 5, r.maxY() - 18, badgeWidth, 14);
        context.fillRoundedRect(pill, 5, accent);
        idledrawing::drawLine(context, badge, badgeFont, Color::white(), pill.insetBy(2, 1).offsetBy(0, 1),
                              gfx::TextAlignment::center);
    }
    context.endTransparencyLayer();
}

}  // namespace

// Size, owned plots, then a crop and stage pair for each plot, with -1 for no crop. A plot with
// crop 0 past half its growth adds 0:1, and the whole key changes when it becomes ready and the
// pair turns into 0:2.
std::string terrainKey(const FarmGame& game, Size size) {
    std::string key = fixedText(size.width, 1) + ":" + fixedText(size.height, 1) + ":" +
                      std::to_string(game.economy.ownedPlots) + ":";
    for (int i = 0; i < FarmEconomy::plotCount; ++i) {
        const auto& crop = game.economy.plots[i].cropIndex;
        if (i > 0) key += ",";
        key += std::to_string(crop ? *crop : -1) + ":" + std::to_string(stage(game.economy, i));
    }
    return key;
}

// Paints strictly from back to front, as later pieces overlap earlier ones: ground and roads, the
// farmland, beds with their crops, buildings, fences, trees, then the well and crate. The clip to
// the rounded frame holds throughout and is undone on return.
void drawTerrain(gfx::Context& context, const FarmGame& game, Size size) {
    const Rect map = game.layout(size).map;
    gfx::SavedState saved(context);
    gfx::Path frame;
    frame.addRoundedRect(map, 14);
    context.clip(frame);
    context.fillRect(map, mapGround);
    const gfx::Image* ground = image(game, "ground");
    // The loops run past the tile grid on every side, with c = 0 standing for tile column -5;
    // squares that miss the map are skipped below.
    for (int r = -2; r <= 16; ++r) {
        for (int c = 0; c <= 30; ++c) {
            const Point center = designCenter(map, {double(c - 5), double(r)});
            const Rect square(center.x - 10, center.y - 10, 20, 20);
            if (!square.intersects(map)) continue;
            // A fixed pattern instead of a random one, so a rebuilt terrain has the same shades.
            // Neither r + 2 nor c is negative, so the remainder is 0 to 6 and v at most 0.018: the
            // first square gives 811 % 7 = 6, the next 842 % 7 = 2.
            const double v = ((811 + 17 * (r + 2) + 31 * c) % 7) * 0.003;
            context.fillRect(square, Color::rgb(0.17 + v, 0.25 + v, 0.15 + v));
            if (ground) {
                const Size s = ground->size();
                // Only the inner part of the ground picture is used, and it is drawn faintly so
                // that the shade beneath still shows.
                context.drawImage(*ground, Rect(s.width * 0.12, s.height * 0.20, s.width * 0.76, s.height * 0.65),
                                  square, 0.24);
            }
            // The left side can be negative, which does no harm, because a multiple of 4 leaves
            // remainder 0 with either sign. In the first row the tufts fall on c = 3, 7, 11 and so
            // on.
            if ((c + 3 * (r + 2) - 11) % 4 == 0) {
                context.fillRect(Rect(center.x + 5, center.y - 6, 2, 4), Color::rgb(0.28, 0.36, 0.20, 0.6));
                context.fillRect(Rect(center.x + 8, center.y - 6, 2, 2), Color::rgb(0.28, 0.36, 0.20, 0.6));
            }
            // The road is the whole of tile row 3 and a branch down column 1 from row 4 to row 12.
            if (r == 3 || (c - 5 == 1 && r >= 4 && r <= 12)) drawImage(context, game, "road", square);
        }
    }
    const Point a = designCenter(map, {2, 4}), b = designCenter(map, {18, 12});
    // Row 12 is lower on screen than row 4, so `b` gives the bottom edge. The area is 320 by 160
    // and grows by 3 on each side, to 326 by 166.
    const Rect farmland = Rect(a.x, b.y, b.x - a.x, a.y - b.y).insetBy(-3, -3);
    {
        // 326 by 166 is no whole number of 20-unit squares, so the last column and row stick out
        // and are clipped. The inner scope ends this clip before the beds are drawn.
        gfx::SavedState clip(context);
        gfx::Path land;
        land.addRoundedRect(farmland, 10);
        context.clip(land);
        for (double y = farmland.minY(); y < farmland.maxY(); y += unit)
            for (double x = farmland.minX(); x < farmland.maxX(); x += unit)
                drawImage(context, game, "road", Rect(x, y, unit, unit));
    }
    const FarmEconomy& economy = game.economy;
    for (int i = 0; i < FarmEconomy::plotCount; ++i) {
        const Rect body = bedBody(map, i);
        if (!body.intersects(map)) continue;
        const bool owned = economy.isOwned(i);
        context.fillRoundedRect(body.offsetBy(0, -2), 5, Color::black(0.18));
        context.fillRoundedRect(body, 4, owned ? Color::rgb(0.30, 0.20, 0.13) : Color::rgb(0.29, 0.25, 0.17));
        const Rect inner = body.insetBy(2, 2);
        // The picture has to be tried before `owned` is tested, since a bed not owned also shows
        // its soil, only fainter. The painted furrows are for owned beds without a picture.
        if (!drawImage(context, game, "soil", inner, owned ? 1 : 0.3) && owned) {
            for (int k = 0; k < 4; ++k)
                context.fillRect(Rect(inner.minX() + 4, inner.minY() + 4 + 9 * k, inner.width() - 8, 3),
                                 Color::rgb(0.22, 0.14, 0.10, 0.7));
        }
        const auto& crop = economy.plots[i].cropIndex;
        if (!owned || !crop) continue;
        const int s = stage(economy, i);
        // Plants grow from 12 to 16 to 20 units with the stage, and only a ready crop shows its
        // own picture. At 20 the two plants overlap by 6 in the middle and still fit the bed's
        // width of 36.
        const double z = s == 2 ? 20 : s == 1 ? 16 : 12;
        const std::string picture = s == 2 ? FarmEconomy::crops()[*crop].imageName : "sprout";
        for (double offset : {-7.0, 7.0}) {
            const Rect plant(body.midX() + offset - z / 2, body.midY() - 8, z, z);
            if (!drawImage(context, game, picture, plant))
                context.fillRoundedRect(plant.insetBy(5, 5), 4, Color::rgb(0.42, 0.63, 0.24));
        }
    }
    constexpr std::array<std::pair<const char*, double>, 3> buildings{{{"shop", 3}, {"silo", 9}, {"workshop", 15}}};
    for (const auto& [name, column] : buildings) {
        // Columns follow the same rule as `designCenter`, and 100 above the middle is tile row 1.
        const double cx = map.midX() + (column - 10) * unit, base = map.midY() + 100;
        if (!drawImage(context, game, name, Rect(cx - 36, base - 27, 72, 64))) {
            context.fillRoundedRect(Rect(cx - 26, base - 20, 52, 50), 3, Color::rgb(0.46, 0.32, 0.19));
            context.fillRoundedRect(Rect(cx - 26, base + 22, 52, 14), 3, Color::rgb(0.57, 0.28, 0.17));
        }
    }
    // Whole numbers are tile centres, so the halves put a fence on the border between two tiles.
    drawFence(context, game, map, {2, 12.5}, {18, 12.5});
    drawFence(context, game, map, {4.5, 0.5}, {7.5, 0.5});
    drawFence(context, game, map, {10.5, 0.5}, {13.5, 0.5});
    drawFence(context, game, map, {18.5, 4}, {18.5, 12.5});
    constexpr std::array<Point, 11> trees{
        {{-1, 0}, {0, -1}, {19, -1}, {21, 0}, {-1, 5}, {21, 5}, {-1, 8}, {21, 9}, {0, 13}, {20, 13}, {22, 12}}};
    for (const Point& tile : trees) {
        const Point c = designCenter(map, tile);
        // A tree reaches 50 above its tile's centre and 8 below, so it covers the tiles above its
        // own and has to come after the ground.
        drawImage(context, game, "tree", Rect(c.x - 23, c.y - 8, 46, 58));
    }
    for (const auto& [name, tile, s] :
         {std::tuple{"well", Point{0, 10}, 1.75}, std::tuple{"crate", Point{11, 1}, 1.0}}) {
        const Point c = designCenter(map, tile);
        // The scale widens the picture evenly about the tile and lets it grow upwards from a fixed
        // base: the well is 52.5 by 49, the crate 30 by 28.
        drawImage(context, game, name, Rect(c.x - 15 * s, c.y - 10, 30 * s, 28 * s));
    }
}

namespace {

// The terrain picture for the map's size, built again when what it shows changes.
const gfx::Image* terrainPicture(const FarmGame& game, Size size, const std::string& key) {
    if (!game.terrainCache || game.terrainCacheKey != key) {
        gfx::ImageSurface surface(size, 2);
        {
            // The scope ends the drawing context before the surface is turned into an image.
            gfx::Context terrain = surface.context();
            drawTerrain(terrain, game, size);
        }
        // When no image can be made, the old picture and key stay. The caller gets that picture,
        // or null if there was none, and the next call tries again.
        if (auto picture = surface.toImage()) {
            game.terrainCache = picture;
            game.terrainCacheKey = key;
        }
    }
    return game.terrainCache.get();
}

void magnify(gfx::Context& context, const Rect& map) {
    // Moving the middle to the origin first keeps it in place while the rest spreads out: a point
    // 100 to the right of it lands at 110.
    context.translate(map.midX(), map.midY());
    context.scale(magnification, magnification);
    context.translate(-map.midX(), -map.midY());
}

// Where a rectangle of the map's design units lands once magnified.
Rect magnified(const Rect& map, const Rect& r) {
    // The same mapping as `magnify`, worked out in numbers for the cache's bounds, so the two have
    // to change together. A rectangle 20 wide that starts 100 right of the middle lands at 110 and
    // is 22 wide; the extra unit on each side leaves room for soft edges.
    return Rect(map.midX() + (r.minX() - map.midX()) * magnification,
                map.midY() + (r.minY() - map.midY()) * magnification, r.width() * magnification,
                r.height() * magnification)
        .insetBy(-1, -1);
}

// The outline of the selected bed, and its growth (`progress` 0…1) while a crop grows there.
void drawSelection(gfx::Context& context, const Rect& body, double progress) {
    // Two one-unit lines, one unit apart, make a border two units wide whose corner radius grows
    // outwards.
    context.setLineWidth(1);
    gfx::Path inner, outer;
    inner.addRoundedRect(body.insetBy(-2, -2), 5);
    outer.addRoundedRect(body.insetBy(-3, -3), 6);
    context.stroke(inner, accent);
    context.stroke(outer, accent);
    // A negative progress means that nothing is growing, so there is no bar; 0 still draws its
    // empty track.
    if (progress < 0) return;
    context.fillRoundedRect(Rect(body.minX(), body.minY() - 5, 36, 3), 1.5, Color::black(0.55));
    context.fillRoundedRect(Rect(body.minX(), body.minY() - 5, 36 * progress, 3), 1.5, cream);
}

void clipToMap(gfx::Context& context, const Rect& map) {
    gfx::Path frame;
    frame.addRoundedRect(map, 14);
    context.clip(frame);
}

// The map without what moves on it: the magnified terrain inside its rounded frame, and the frame's edge.
void drawMapBackdrop(gfx::Context& context, const FarmGame& game, Size size, const Rect& map, const std::string& key) {
    {
        // The scope undoes the clip and the magnification before the edge is stroked, so the line
        // keeps its width of 1 and is not cut.
        gfx::SavedState clip(context);
        context.setInterpolation(gfx::Interpolation::none);
        // The clip has to come before the magnification: the frame is in screen coordinates and
        // would otherwise grow by 1.1 as well.
        clipToMap(context, map);
        magnify(context, map);
        if (const gfx::Image* terrain = terrainPicture(game, size, key))
            context.drawImage(*terrain, Rect(0, 0, size.width, size.height));
    }
    strokeRounded(context, map, 14, Color::white(1, 0.08));
}

}  // namespace

void draw(gfx::Context& context, const FarmGame& game, Size size) {
    gfx::SavedState saved(context);
    context.setInterpolation(gfx::Interpolation::none);
    const FarmGame::Layout layout = game.layout(size);
    const std::vector<FarmGame::BarItem> items = game.barItems();
    const Rect& map = layout.map;
    const std::string terrain = terrainKey(game, size);
    // The map's rectangle is left out because the cache compares the bounds itself.
    idledrawing::PartKey backdropKey;
    backdropKey << terrain;
    // The frame's edge lies outside everything that moves on the map, so it may come first. The map is shorter
    // while the bar shows: the buddy stepping on and off the beds switches between both pictures.
    game.pictureCache.draw(
        context, "the map", map.insetBy(-1, -1), backdropKey,
        [&](gfx::Context& into) { drawMapBackdrop(into, game, size, map, terrain); }, 2);
    // The selected bed's outline and growth, and the buddy, each kept until it changes or moves.
    const auto onMap = [&](const Painter& paint) {
        // The painter is copied into the returned one, but `map` stays a reference to a local of
        // this call, so the result must not be kept after `draw` returns.
        return [&map, paint](gfx::Context& into) {
            clipToMap(into, map);
            magnify(into, map);
            paint(into);
        };
    };
    if (game.interaction.kind == Kind::plot) {
        const int i = game.interaction.plot;
        const Rect body = bedBody(map, i);
        const FarmEconomy& economy = game.economy;
        const bool growing = economy.isOwned(i) && economy.plots[i].cropIndex && !economy.isReady(i);
        // -1 tells `drawSelection` to leave the bar out. While a crop grows, its progress is in
        // the key, so this small part is repainted as it changes and the terrain is not.
        const double progress = growing ? economy.growthProgress(i) : -1;
        idledrawing::PartKey key;
        // The map is in the key because the outline is clipped to it and magnified about its
        // middle, which the bounds alone do not tell.
        key << map << i << progress;
        game.pictureCache.draw(context, "the selected bed",
                               magnified(map, Rect(body.minX() - 4, body.minY() - 7, 44, 43)), key,
                               onMap([&](gfx::Context& into) { drawSelection(into, body, progress); }));
    }
    const Point p = designCenter(map, game.playerPosition);
    idledrawing::PartKey walker;
    walker << map << p.x << p.y << bob(game) << game.appearance.bodyColor;
    // The bounds reach 12 below the player's point, past the shadow at 10, and 27 above it, past
    // the hat, whose top is at 13 + 1.5 + 10 = 24.5 at the highest bob. Taller drawing needs
    // larger bounds.
    game.pictureCache.draw(context, "the buddy", magnified(map, Rect(p.x - 18, p.y - 12, 36, 39)), walker,
                           onMap([&](gfx::Context& into) { drawPlayer(into, game, map); }));

    const std::string balance = game.economy.balance.formatted();
    // 29 is the coin of 15, its gap of 4 and the insets of 5 on both sides. A balance 40.3 wide
    // gives 41 + 29 = 70; from 156 on the pill stops growing and the text is cut.
    const double pillWidth = std::min(
        std::ceil(gfx::measureText(balance, Font::monospacedDigitSystem(15, FontWeight::semibold)).width) + 29, 156.0);
    const Rect pill(map.maxX() - pillWidth - 8, map.maxY() - 31, pillWidth, 23);
    idledrawing::PartKey pillKey;
    pillKey << balance;
    // Its picture also changes with the bar; both are kept.
    game.pictureCache.draw(
        context, "the balance", pill.insetBy(-2, -2), pillKey,
        [&](gfx::Context& into) {
            into.fillRoundedRect(pill, 9, Color::black(0.64));
            idledrawing::drawCoinAmount(into, image(game, "coin"), balance, cream, idledrawing::Alignment::right,
                                        pill.insetBy(5, 2), 15, FontWeight::semibold, coinGap);
        },
        2);

    if (!layout.items.empty()) {
        // The distance between cards is read from the first two places; a single place gives no
        // distance, so 0.
        const double step = layout.items.size() > 1 ? layout.items[1].minX() - layout.items[0].minX() : 0;
        for (int k = 0; k < static_cast<int>(items.size()); ++k) {
            // `pageSpring` counts pages of three cards: at 1 the fourth card sits in the first
            // place, and values in between show the cards on their way. Cards outside the strip
            // are skipped.
            const Rect card = layout.items[0].offsetBy(step * (k - 3 * game.pageSpring.value), 0);
            if (!card.intersects(layout.strip)) continue;
            const FarmGame::BarItem& item = items[k];
            const bool focused = game.barFocused && k == game.selectedItem;
            idledrawing::PartKey key;
            // Absent numbers are written as -1, so a card without a level or seed count differs
            // from one that shows 0.
            key << card << layout.strip << focused << item.title << item.subtitle << item.iconName << item.isEnabled
                << item.detail << item.showsCoin << (item.level ? *item.level : -1)
                << (item.ownedSeeds ? *item.ownedSeeds : -1);
            // The strip's clip goes into the kept pixels: clipping them again later would soften its edges.
            game.pictureCache.draw(context, "bar card " + std::to_string(k), card.insetBy(-2, -2), key,
                                   [&](gfx::Context& into) {
                                       into.clipToRect(layout.strip);
                                       drawCard(into, game, item, card, focused);
                                   });
        }
    }
    if (items.size() > 3) {
        // Carets follow the selected item, not the sliding cards. With 7 items and item 4 selected
        // the page is 1 and both carets show; with item 6 the page is 2, and 9 is past the end, so
        // only the previous one does.
        const int page = game.selectedItem / 3;
        if (game.selectedItem >= 3) drawPageCaret(context, game, layout.previousPage, false);
        if ((page + 1) * 3 < static_cast<int>(items.size())) drawPageCaret(context, game, layout.nextPage, true);
    }
    if (!game.feedback.empty() && game.feedbackAge < FarmGame::feedbackDuration) {
        const Font font = Font::system(11, FontWeight::medium);
        // A message too long for the map is held to the map's width less 32, and `drawLine` then
        // cuts it with an ellipsis.
        const double w = std::min(std::ceil(gfx::measureText(game.feedback, font).width) + 28, map.width() - 32);
        const Rect toast(map.midX() - w / 2, map.minY() + 12, w, 28);
        // Full strength until a third of a time unit is left, then a straight fade: 0.1 left gives
        // 0.3. The layer makes box and text fade together.
        context.beginTransparencyLayer(std::min((FarmGame::feedbackDuration - game.feedbackAge) * 3, 1.0));
        context.fillRoundedRect(toast, 9, Color::white(0.04, 0.92));
        idledrawing::drawLine(context, game.feedback, font, cream, toast.insetBy(8, 6), gfx::TextAlignment::center);
        context.endTransparencyLayer();
    }
}

}  // namespace lumetto::farmdrawing
