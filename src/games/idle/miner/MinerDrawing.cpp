/*
 * Paints the miner game's panel from a read-only MinerGame: balance and mine on the left, upgrade
 * cards, quantity control and equipment rows on the right. draw() fetches the shop rows once and
 * hands them down, while rectangles come from minerlayout, with y growing upwards. Parts that
 * seldom change go through the game's picture cache, each under a fixed part name with a PartKey
 * of the values it shows; a value missing from the key would leave a stale picture. The pickaxe
 * and click indicators change with time, so they are painted directly, after the mine's backdrop
 * that they lie on.
 */
#include "games/idle/miner/MinerDrawing.h"

#include <array>
#include <cmath>

#include "games/SegmentedControl.h"
#include "games/idle/IdleDrawing.h"
#include "games/idle/PictureCache.h"
#include "games/idle/miner/MinerGame.h"
#include "games/idle/miner/MinerLayout.h"

namespace lumetto::minerdrawing {

namespace {

using gfx::Color;
using gfx::Font;
using gfx::FontWeight;
using idledrawing::Alignment;

constexpr Color cream = Color::rgb(0.97, 0.91, 0.79);
constexpr Color grey = Color::white(0.56);
// A fixed colour for affordable selections, level badges and the star. It equals the body colour
// of "miner-orange" but does not follow the buddy's appearance.
constexpr Color accent = Color::fromRgb255(224, 85, 39);
// Cache names belong to places on screen, not to upgrades: turning the page reuses the same three
// names, and the changed key brings the new card in.
constexpr std::array<const char*, 3> cardParts{"upgrade card 0", "upgrade card 1", "upgrade card 2"};
constexpr std::array<const char*, 4> equipmentParts{"equipment row 0", "equipment row 1", "equipment row 2",
                                                    "equipment row 3"};

// Pairs a body colour with the key of its picture in the game's sprite map.
struct BuddySprite {
    Color body;
    const char* name;
};

// The body colours of the five buddy sprites, as their pictures paint them.
constexpr std::array<BuddySprite, 5> buddySprites{{
    {Color::fromRgb255(224, 85, 39), "miner-orange"},
    {Color::rgb(0.85, 0.24, 0.27), "miner-red"},
    {Color::rgb(0.27, 0.55, 0.90), "miner-blue"},
    {Color::rgb(0.33, 0.70, 0.40), "miner-green"},
    {Color::rgb(0.60, 0.42, 0.85), "miner-purple"},
}};

// Looks a picture up by name, with "buddy" as an alias for the sprite matching the current body
// colour. The result is null for an unknown name; otherwise it is a borrowed pointer, still owned
// by the game's sprite map.
const gfx::Image* sprite(const MinerGame& game, std::string_view name) {
    if (name == "buddy") name = buddySpriteName(game.appearance.bodyColor);
    const auto& sprites = game.sprites();
    const auto it = sprites.find(std::string(name));
    return it == sprites.end() ? nullptr : it->second.get();
}

// Returns whether a picture was drawn, so that callers with a fallback shape know when to paint
// it.
bool drawSprite(gfx::Context& context, const MinerGame& game, std::string_view name, const Rect& rect) {
    return idledrawing::drawPicture(context, sprite(game, name), rect);
}

// A rectangle of the given width whose height follows the sprite's proportions (square without the sprite).
Rect proportional(const MinerGame& game, std::string_view name, double x, double y, double width) {
    const gfx::Image* image = sprite(game, name);
    // A picture 200 wide and 100 high gives 0.5, so a width of 44 becomes a height of 22. The
    // width test also keeps an empty image from dividing by zero.
    const double ratio = image && image->size().width > 0 ? image->size().height / image->size().width : 1;
    return Rect(x, y, width, width * ratio);
}

// The fallback icon of a card without its sprite: a four-pointed star.
void drawStar(gfx::Context& context, const Rect& r, Color color) {
    gfx::Path star;
    const Point c{r.midX(), r.midY()};
    // Outer tips lie R from the centre and the inner corners q along both axes. A 16-point square
    // gives R = 8 and q = 2.4; only the width counts, so the rectangle should be square.
    const double R = r.width() / 2, q = R * 0.3;
    star.moveTo({c.x, c.y + R});
    star.lineTo({c.x + q, c.y + q});
    star.lineTo({c.x + R, c.y});
    star.lineTo({c.x + q, c.y - q});
    star.lineTo({c.x, c.y - R});
    star.lineTo({c.x - q, c.y - q});
    star.lineTo({c.x - R, c.y});
    star.lineTo({c.x - q, c.y + q});
    star.close();
    context.fill(star, color);
}

// The fallback icon of an equipment row: a cube.
void drawCube(gfx::Context& context, const Rect& r, Color color) {
    context.fillRoundedRect(r.insetBy(r.width() * 0.12, r.height() * 0.12), 2, color);
    // The seam spans the body exactly: 12% is cut from both sides, which leaves 76% of the width.
    context.fillRect(Rect(r.minX() + r.width() * 0.12, r.midY(), r.width() * 0.76, 1), Color::black(0.3));
}

// Selection decides first, then affordability picks accent or white. An unselected card looks the
// same whether affordable or not; its content is dimmed by the callers instead.
void drawCardBackground(gfx::Context& context, const Rect& r, bool selected, bool affordable) {
    // Half a point inwards keeps the one-point outline, which straddles its path, within the
    // rectangle.
    const Rect inset = r.insetBy(0.5, 0.5);
    Color fill = Color::white(0.075), border = Color::white(1, 0.09);
    if (selected && affordable) {
        fill = accent.withAlpha(0.13);
        border = accent.withAlpha(0.75);
    } else if (selected) {
        fill = Color::white(0.12);
        border = Color::white(0.58);
    }
    context.fillRoundedRect(inset, 9, fill);
    gfx::Path outline;
    outline.addRoundedRect(inset, 9);
    context.setLineWidth(1);
    context.stroke(outline, border);
}

// Shared by the backdrop and the pickaxe, so the tool stays at the buddy's side even though the
// two are painted separately.
Rect buddyRect(const MinerGame& game, const Rect& m, double floor) {
    return proportional(game, "buddy", m.midX() - 65, floor - 2, 44);
}

// The height at which things stand: 5 points below the top of the ground picture, so they sink in
// a little. For a mine 200 wide and a ground picture of 400 × 80, the ground is 40 high and the
// floor lies 35 above the bottom edge.
double floorOf(const MinerGame& game, const Rect& m) {
    return m.minY() + proportional(game, "ground", m.minX(), m.minY(), m.width()).height() - 5;
}

// Everything of the mine but the swinging pickaxe.
void drawMineBackdrop(gfx::Context& context, const MinerGame& game, const Rect& m) {
    gfx::SavedState saved(context);
    context.clipToRect(m);
    const double floor = floorOf(game, m);
    // Painted back to front: the ground first, and the buddy last so that it covers the ore and
    // support where they overlap.
    drawSprite(context, game, "ground", proportional(game, "ground", m.minX(), m.minY(), m.width()));
    drawSprite(context, game, "support", proportional(game, "support", m.minX() + 4, floor - 2, 0.72 * m.width()));
    drawSprite(context, game, "crate", proportional(game, "crate", m.minX() + 6, floor, 24));
    drawSprite(context, game, "cart", proportional(game, "cart", m.maxX() - 34, floor, 30));
    drawSprite(context, game, "ore", proportional(game, "ore", m.midX() + 4, floor, 0.45 * m.width()));
    drawSprite(context, game, "buddy", buddyRect(game, m, floor));
}

// Works in coordinates whose origin is the grip near the buddy's right edge, for the sprite and
// the fallback strokes alike. The saved state confines the clip, shift and rotation to this
// function, also on the early return.
void drawPickaxe(gfx::Context& context, const MinerGame& game, const Rect& m) {
    gfx::SavedState saved(context);
    context.clipToRect(m);
    const Rect buddy = buddyRect(game, m, floorOf(game, m));
    // The shift must come before the rotation: that makes the pickaxe turn about the grip rather
    // than about the panel's origin.
    context.translate(buddy.maxX() - 3, buddy.midY() - 3);
    context.rotate(game.pickaxeSway());
    // The picture starts 3 points left of and below the pivot, so the swing turns about a point
    // just inside its lower left corner.
    if (drawSprite(context, game, "pickaxe", Rect(-3, -3, 44, 44))) return;
    context.setLineCap(gfx::LineCap::round);
    gfx::Path handle;
    handle.moveTo({0, 0});
    handle.lineTo({27, 27});
    context.setLineWidth(5);
    context.stroke(handle, Color::rgb(0.46, 0.27, 0.13));
    gfx::Path head;
    head.moveTo({15, 31});
    head.lineTo({29, 29});
    head.lineTo({35, 20});
    context.setLineWidth(6);
    context.stroke(head, Color::white(0.8));
}

// The sprite a name stands for, as the picture's key: the buddy's follows its colour.
std::string_view spriteName(const MinerGame& game, std::string_view name) {
    // Using the resolved name means a new body colour repaints a cached part only when it selects
    // another sprite.
    return name == "buddy" ? buddySpriteName(game.appearance.bodyColor) : name;
}

// The background is painted before the transparency layer, so an unaffordable card keeps its full
// frame while icon, badge and text fade to half together, as one group.
void drawUpgradeCard(gfx::Context& context, const MinerGame& game, const Rect& c, const MinerGame::ShopRow& row,
                     bool selected, std::int64_t level) {
    drawCardBackground(context, c, selected, row.isAffordable);
    context.beginTransparencyLayer(row.isAffordable ? 1 : 0.5);
    Rect icon(c.midX() - 10, c.maxY() - 26, 20, 20);
    // The pickaxe picture alone is nudged right and down within its icon space.
    if (row.iconName == std::string("pickaxe")) icon = icon.offsetBy(2.5, -1.5);
    if (!drawSprite(context, game, row.iconName, icon)) drawStar(context, icon.insetBy(2, 2), accent);
    // Level 0 shows no badge.
    if (level >= 1) {
        const std::string badge = "+" + std::to_string(level);
        const Font badgeFont = Font::system(10, FontWeight::semibold);
        // The badge grows with its text but is at least 20 wide: text of 9 points would give 17
        // and becomes 20, text of 20 gives 28. Its right edge stays put, so it grows leftwards.
        const double b = std::max(gfx::measureText(badge, badgeFont).width + 8, 20.0);
        const Rect pill = Rect(c.maxX() - b - 5, c.maxY() - 18, b, 14).insetBy(0.5, 0.5);
        context.fillRoundedRect(pill, 5, accent);
        context.setLineWidth(1);
        context.stroke(gfx::Path::roundedRect(pill, 5), Color::white(1, 0.09));
        idledrawing::drawLine(context, badge, badgeFont, Color::white(), pill.insetBy(2, 1),
                              gfx::TextAlignment::center);
    }
    idledrawing::drawLine(context, row.title, Font::system(10, FontWeight::semibold), cream,
                          Rect(c.minX() + 5, c.minY() + 21, c.width() - 10, 16), gfx::TextAlignment::center);
    idledrawing::drawCoinAmount(context, sprite(game, "coin"), row.price, row.isAffordable ? Color::white() : cream,
                                Alignment::center, Rect(c.minX() + 5, c.minY() + 7, c.width() - 10, 14), 10,
                                FontWeight::medium);
    context.endTransparencyLayer();
}

void drawUpgradeCards(gfx::Context& context, const MinerGame& game, Size size,
                      const std::vector<MinerGame::ShopRow>& rows) {
    const auto cards = minerlayout::upgradeCardRects(size);
    // Integer division finds the first card of the selected upgrade's page: selection 4 gives 3 *
    // (4 / 3) = 3, so cards 3, 4 and 5 show. The rows and the economy's levels must share one
    // order and fill the whole page.
    const int page = 3 * (game.selectedUpgrade / 3);
    for (int k = 0; k < 3; ++k) {
        const int i = page + k;
        const Rect& c = cards[k];
        const MinerGame::ShopRow& row = rows[i];
        const bool selected = game.focus == MinerGame::Focus::upgrades && game.selectedUpgrade == i;
        const std::int64_t level = game.economy.upgradeLevels[i];
        idledrawing::PartKey key;
        // Whatever drawUpgradeCard reads that can change belongs here; a new varying detail on the
        // card needs its value added to the key.
        key << row.title << row.price << spriteName(game, row.iconName) << row.isAffordable << selected << level;
        game.pictureCache.draw(context, cardParts[k], c.insetBy(-2, -2), key,
                               [&](gfx::Context& into) { drawUpgradeCard(into, game, c, row, selected, level); });
    }
}

void drawQuantity(gfx::Context& context, const MinerGame& game, Size size) {
    const auto segments = minerlayout::quantitySegmentRects(size);
    // Three segments of 32 plus a point at either end make the width of 98.
    const Rect track(segments[0].minX() - 1, size.height - 146, 98, 20);
    const bool focused = game.focus == MinerGame::Focus::quantity;
    const double knob = game.bulkSpring.value;
    idledrawing::PartKey key;
    // The knob position comes from a spring, so the key changes while it moves and the control is
    // repainted; at rest the kept picture serves again.
    key << focused << knob;
    game.pictureCache.draw(context, "the quantity", track.insetBy(-2, -2), key, [&](gfx::Context& into) {
        drawSegmentedControl(into, {{"1", 0, 1}, {"10", 1, 1}, {"Max", 2, 1}},
                             Color::white(1, focused ? 0.25 : 0.15), false, track, 32, knob);
    });
}

// Built like an upgrade card: full-strength background, then content dimmed as one layer when
// unaffordable. The title ends 45 points before the right edge and the owned count begins at 43,
// so the two do not touch.
void drawEquipmentRow(gfx::Context& context, const MinerGame& game, const Rect& e, const MinerGame::ShopRow& row,
                      bool selected) {
    drawCardBackground(context, e, selected, row.isAffordable);
    context.beginTransparencyLayer(row.isAffordable ? 1 : 0.5);
    const Color ink = row.isAffordable ? Color::white() : cream;
    const Rect icon(e.minX() + 8, e.midY() - 11, 22, 22);
    if (!drawSprite(context, game, row.iconName, icon)) drawCube(context, icon.insetBy(3, 3), ink);
    idledrawing::drawLine(context, row.title, Font::system(11, FontWeight::semibold), cream,
                          Rect(e.minX() + 37, e.midY(), e.width() - 82, 14));
    idledrawing::drawCoinAmount(context, sprite(game, "coin"), row.price, ink, Alignment::left,
                                Rect(e.minX() + 37, e.midY() - 14, e.width() - 75, 13), 10, FontWeight::medium);
    // Digits of equal width keep the right-aligned count from shifting as it changes.
    idledrawing::drawLine(context, row.ownedText, Font::monospacedDigitSystem(12, FontWeight::semibold), cream,
                          Rect(e.maxX() - 43, e.midY() - 8, 34, 16), gfx::TextAlignment::right);
    context.endTransparencyLayer();
}

void drawEquipment(gfx::Context& context, const MinerGame& game, Size size,
                   const std::vector<MinerGame::ShopRow>& rows) {
    const auto rects = minerlayout::equipmentRowRects(size);
    for (int k = 0; k < 4; ++k) {
        // The four places are a window onto the list, starting at the scroll offset. With 8 rows
        // and an offset of 6, two rows are drawn and the loop then stops.
        const int i = game.producerOffset + k;
        if (i >= static_cast<int>(rows.size())) break;
        const Rect& e = rects[k];
        const MinerGame::ShopRow& row = rows[i];
        const bool selected = game.focus == MinerGame::Focus::equipment && game.selectedProducer == i;
        idledrawing::PartKey key;
        key << row.title << row.price << spriteName(game, row.iconName) << row.isAffordable << selected
            << row.ownedText;
        game.pictureCache.draw(context, equipmentParts[k], e.insetBy(-2, -2), key,
                               [&](gfx::Context& into) { drawEquipmentRow(into, game, e, row, selected); });
    }
}

// One line of text, kept as pixels until it changes.
void drawKeptLine(gfx::Context& context, const MinerGame& game, std::string_view part, std::string_view text,
                  const Font& font, Color color, const Rect& rect) {
    idledrawing::PartKey key;
    // The font is not in the key, so a part name must stay with one font; a varying font would
    // have to be added here.
    key << text << color;
    // The kept area reaches 6 points above and below the line's rectangle, leaving room for glyphs
    // taller than it.
    game.pictureCache.draw(context, part, rect.insetBy(-2, -6), key,
                           [&](gfx::Context& into) { idledrawing::drawLine(into, text, font, color, rect); });
}

// A coin and an amount, kept as pixels until the amount changes.
void drawKeptAmount(gfx::Context& context, const MinerGame& game, std::string_view part, std::string_view text,
                    Color color, const Rect& rect, double size, FontWeight weight) {
    idledrawing::PartKey key;
    // Size and weight are left out of the key, so they must stay fixed for each part name.
    key << text << color;
    game.pictureCache.draw(context, part, rect.insetBy(-2, -6), key, [&](gfx::Context& into) {
        idledrawing::drawCoinAmount(into, sprite(game, "coin"), text, color, Alignment::center, rect, size, weight);
    });
}

}  // namespace

// Picks the sprite whose body colour is nearest in RGB, ignoring alpha. For (0.9, 0.2, 0.2) the
// squared distance is about 0.021 to orange and 0.009 to red, so "miner-red" wins. The name is a
// string literal, so views of it stay valid.
const char* buddySpriteName(gfx::Color body) {
    const BuddySprite* best = &buddySprites[0];
    double bestDistance = INFINITY;
    for (const BuddySprite& candidate : buddySprites) {
        const double dr = candidate.body.red - body.red, dg = candidate.body.green - body.green,
                     db = candidate.body.blue - body.blue;
        // The squared distance ranks colours just as the true one would, so no root is needed.
        const double distance = dr * dr + dg * dg + db * db;
        // The strict comparison lets the earlier table entry win a tie.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &candidate;
        }
    }
    return best->name;
}

void draw(gfx::Context& context, const MinerGame& game, Size size) {
    gfx::SavedState saved(context);
    // The card and row painters hold references into these two lists, which therefore live until
    // the end of the drawing.
    const auto upgradeRows = game.upgradeRows();
    const auto equipmentRows = game.equipmentRows();
    const Rect left = minerlayout::leftPanel(size);
    const Rect shop = minerlayout::shopRect(size);
    const gfx::Image* coin = sprite(game, "coin");

    drawKeptAmount(context, game, "the balance", game.balanceText(), cream,
                   Rect(left.minX(), size.height - 36, left.width(), 28), 24, FontWeight::bold);
    drawKeptAmount(context, game, "the rate", game.rateText() + "/s", grey,
                   Rect(left.minX(), size.height - 52, left.width(), 15), 11, FontWeight::medium);
    const Rect mine = minerlayout::miningRect(size);
    idledrawing::PartKey backdrop;
    // The buddy's sprite is the only thing in the backdrop that varies with the game, so it alone
    // makes the key.
    backdrop << spriteName(game, "buddy");
    game.pictureCache.draw(context, "the mine", mine, backdrop,
                           [&](gfx::Context& into) { drawMineBackdrop(into, game, mine); });
    drawPickaxe(context, game, mine);
    // Painted after the pickaxe to stay on top of it. The opacity formula gives 1.5 at age 0, 0.5
    // at 0.6 s and less than 0 past 0.9 s, hence the clamp to 0 to 1.
    for (const MinerGame::ClickIndicator& indicator : game.clickIndicators) {
        // Fully visible for 0.3 s, then fading; rising unless motion is reduced.
        const double alpha = std::clamp((0.9 - indicator.age) / 0.6, 0.0, 1.0);
        // At 32 points a second, an indicator has climbed 28.8 points when it has faded out at 0.9
        // s.
        const double rise = game.reducesMotion() ? 0 : indicator.age * 32;
        idledrawing::drawCoinAmount(context, coin, "+" + indicator.text, cream.withAlpha(alpha), Alignment::right,
                                    Rect(mine.maxX() - 58, mine.maxY() - 86 + rise, 54, 16), 12, FontWeight::bold);
    }

    drawKeptLine(context, game, "the upgrades title", "Upgrades", Font::system(11, FontWeight::medium), Color::white(),
                 Rect(shop.minX() + 1, size.height - 23, shop.width() - 28, 15));
    drawUpgradeCards(context, game, size, upgradeRows);
    // Shows the selected upgrade's detail wherever the focus is, so the line stays filled while
    // the player is in the equipment list.
    drawKeptLine(context, game, "the upgrade detail", upgradeRows[game.selectedUpgrade].detail,
                 Font::system(10, FontWeight::medium), grey,
                 Rect(shop.minX() + 1, size.height - 120, shop.width() - 2, 14));
    drawKeptLine(context, game, "the equipment title", "Equipment", Font::system(11, FontWeight::medium),
                 Color::white(), Rect(shop.minX() + 1, size.height - 144, 95, 15));
    drawQuantity(context, game, size);
    drawEquipment(context, game, size, equipmentRows);
}

}  // namespace lumetto::minerdrawing
