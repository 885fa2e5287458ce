#include "games/arcade/runner/RunnerDrawing.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <tuple>

#include "games/arcade/BuddyShape.h"
#include "games/RunnerAppearance.h"
#include "games/arcade/runner/StreetSprite.h"
#include "games/arcade/runner/StreetSpriteAssets.h"
#include "platform/gfx/ImageSurface.h"

namespace lumetto {

namespace {

constexpr double runnerX = 40;
constexpr double closedEyeHeight = 1.0;
constexpr double openEyeHeight = 5.22;
constexpr double eyeWidth = 2.88;

// A sprite's picture and clip outline as the drawing needs them, made once per sprite table.
struct DrawableSprite {
    std::shared_ptr<gfx::Image> image;
    gfx::Path opaqueOutline;
    // Every pixel outside the outline is fully clear, so the clip changes nothing where the sprite's pixels
    // fall on whole device pixels.
    bool clearOutsideOutline = false;
    int pixelWidth = 0, pixelHeight = 0;
};

bool isClearOutsideSolid(const SpriteBitmap& image) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (!image.isSolid(x, y) && image.alpha(x, y) != 0) return false;
    return true;
}

bool isWhole(double v) { return std::abs(v - std::round(v)) < 1e-9; }

// Whether cells of the given size in the current user space, from its origin, cover whole device pixels.
bool cellsFallOnPixels(const gfx::Context& context, double cellWidth, double cellHeight) {
    const gfx::Transform t = context.currentTransform();
    const double s = context.deviceScale();
    return t.b == 0 && t.c == 0 && isWhole(t.a * cellWidth * s) && isWhole(t.d * cellHeight * s) &&
           isWhole(t.tx * s) && isWhole(t.ty * s);
}
using DrawableSprites = std::array<DrawableSprite, Obstacle::kindCount>;

const DrawableSprites& drawable(const StreetSprites& table) {
    static std::map<std::uint64_t, DrawableSprites> cache;
    auto it = cache.find(table.serial());
    if (it != cache.end()) return it->second;
    DrawableSprites sprites;
    for (Obstacle::Kind kind : allObstacleKinds) {
        const StreetSprite& sprite = table.sprite(kind);
        DrawableSprite& out = sprites[static_cast<std::size_t>(kind)];
        out.image = gfx::Image::fromRgba(sprite.image.width, sprite.image.height, sprite.image.rgba, true);
        out.opaqueOutline = streetSpriteOutline(sprite.image);
        out.clearOutsideOutline = isClearOutsideSolid(sprite.image);
        out.pixelWidth = sprite.image.width;
        out.pixelHeight = sprite.image.height;
    }
    return cache.emplace(table.serial(), std::move(sprites)).first->second;
}

const StreetSprites& sharedSprites() {
    installStreetSpriteAssets();
    return StreetSprites::shared();
}

// The program draws the runner, so the pack is wired to the sprite table before any game step can build it.
const bool assetsInstalled = (installStreetSpriteAssets(), true);

void paintShadedBody(gfx::Context& context, const Rect& body, const RunnerAppearance& look) {
    fillShadedPath(context, buddyBodyPath(body), look.bodyColor, body, look.highlight, look.shade);
}

Rect eyeRect(const Rect& body, double across, double eyeHeight) {
    const double eyeY = body.minY() + 0.54 * body.height() - eyeHeight / 2;
    return Rect(body.minX() + across * body.width() - eyeWidth / 2, eyeY, eyeWidth, eyeHeight);
}

void paintEyes(gfx::Context& context, const Rect& body, double eyeHeight, const RunnerAppearance& look) {
    for (double across : {0.36, 0.67})
        context.fill(gfx::Path::roundedRect(eyeRect(body, across, eyeHeight), eyeWidth / 2), look.eyeColor,
                     gfx::FillRule::nonZero);
}

void paintBuddy(gfx::Context& context, const Rect& body, double eyeHeight, const RunnerAppearance& look) {
    paintShadedBody(context, body, look);
    paintEyes(context, body, eyeHeight, look);
}

// The body's shaded fill and its eyes are painted once into a picture on the device-pixel grid and copied while
// its size, the eyes' height, colours, scale and offset within a pixel stay the same. A jump goes through the
// same squash values every time (the model steps at a fixed rate), so the pictures of one jump serve the next;
// the height within a pixel is kept in quarters, so the buddy in flight lands at most an eighth of a pixel from
// where it is painted.
void drawBuddy(gfx::Context& context, const Rect& body, double eyeHeight, const RunnerAppearance& look) {
    const gfx::Transform t = context.currentTransform();
    const double s = context.deviceScale();
    // Only whole-pixel scales with a plain translation keep the copy on the grid.
    if (t.a != 1 || t.d != 1 || t.b != 0 || t.c != 0 || !isWhole(s) || s <= 0) {
        paintBuddy(context, body, eyeHeight, look);
        return;
    }
    // The eyes lie inside the body at every squash the game makes; the box holds them anyway.
    const Rect figure = body.unionWith(eyeRect(body, 0.36, eyeHeight)).unionWith(eyeRect(body, 0.67, eyeHeight));
    const double deviceX = (figure.minX() + t.tx) * s;
    const double exactY = (figure.minY() + t.ty) * s;
    const double deviceY = std::floor(exactY) + std::round((exactY - std::floor(exactY)) * 4) / 4;
    const double shiftY = deviceY / s - (figure.minY() + t.ty);
    // A pixel of margin for the antialiased edge.
    const double x0 = std::floor(deviceX) - 1, y0 = std::floor(deviceY) - 1;
    const double pixelsWide = std::ceil(deviceX + figure.width() * s) + 1 - x0;
    const double pixelsHigh = std::ceil(deviceY + figure.height() * s) + 1 - y0;
    // What the picture shows relative to its corner: the body's size and place in the figure's box, the eyes'
    // height, the colours, the scale and the offset within a pixel.
    using Key = std::tuple<double, double, double, double, double, double, double, double, double, double, double,
                           double, double, double, double, double, double, double>;
    const gfx::Color c = look.bodyColor, e = look.eyeColor;
    const Key key{body.width(), body.height(), body.minX() - figure.minX(), body.minY() - figure.minY(), eyeHeight,
                  c.red, c.green, c.blue, c.alpha, e.red, e.green, e.blue, e.alpha, look.highlight, look.shade, s,
                  deviceX - x0, deviceY - y0};
    // A jump's hop and landing go through a few hundred squash values; the oldest picture goes first.
    constexpr std::size_t capacity = 384;
    struct Entry {
        std::shared_ptr<gfx::Image> picture;
        std::uint64_t lastUse = 0;
    };
    static std::map<Key, Entry> pictures;
    static std::uint64_t uses = 0;
    auto found = pictures.find(key);
    if (found == pictures.end()) {
        if (pictures.size() >= capacity) {
            pictures.erase(std::min_element(pictures.begin(), pictures.end(), [](const auto& a, const auto& b) {
                return a.second.lastUse < b.second.lastUse;
            }));
        }
        gfx::ImageSurface surface(Size{pixelsWide / s, pixelsHigh / s}, s);
        {
            gfx::Context offscreen = surface.context();
            offscreen.translate(t.tx - x0 / s, t.ty - y0 / s + shiftY);
            paintBuddy(offscreen, body, eyeHeight, look);
        }
        found = pictures.emplace(key, Entry{surface.toImage()}).first;
    }
    found->second.lastUse = ++uses;
    context.drawImage(*found->second.picture, Rect(x0 / s - t.tx, y0 / s - t.ty, pixelsWide / s, pixelsHigh / s));
}

void drawRunnerBody(gfx::Context& context, const Game& game, const RunnerAppearance& look) {
    const double s = game.squash;
    const double size = Game::runnerSize;
    const double bw = size * (1 + s), bh = size * (1 - s);
    const Rect body(runnerX + (size - bw) / 2, game.runnerY, bw, bh);
    const double eh = eyesClosed(game) ? closedEyeHeight : openEyeHeight;
    if (bw > 0 && bh > 0 && std::isfinite(bw) && std::isfinite(bh) && std::isfinite(game.runnerY)) {
        drawBuddy(context, body, eh, look);
    } else {
        paintEyes(context, body, eh, look);
    }
}

}  // namespace

// Runs along each row, stacked while the rows repeat: the same area as one square per solid pixel, and
// far fewer sub-paths to clip with.
gfx::Path streetSpriteOutline(const SpriteBitmap& image) {
    struct Run {
        int x0, x1, topRow;
    };
    const double w = image.width, h = image.height;
    gfx::Path path;
    auto emit = [&](const Run& run, int bottomRow) {
        path.addRect(
            Rect(run.x0 / w, (h - 1 - bottomRow) / h, (run.x1 - run.x0) / w, (bottomRow - run.topRow + 1) / h));
    };
    std::vector<Run> open;
    for (int y = 0; y <= image.height; ++y) {
        std::vector<Run> row;
        for (int x = 0; y < image.height && x < image.width;) {
            if (!image.isSolid(x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < image.width && image.isSolid(end, y)) ++end;
            row.push_back(Run{x, end, y});
            x = end;
        }
        if (row.size() == open.size() &&
            std::equal(row.begin(), row.end(), open.begin(),
                       [](const Run& a, const Run& b) { return a.x0 == b.x0 && a.x1 == b.x1; }))
            continue;
        for (const Run& run : open) emit(run, y - 1);
        open = std::move(row);
    }
    return path;
}

bool eyesClosed(const Game& game) { return game.blink > arcade::blinkShutAt; }

double runnerPictureTop(const Game& game) {
    // The eyes lie inside the body.
    double top = game.runnerY + Game::runnerSize * (1 - game.squash);
    for (const Obstacle& o : game.obstacles) {
        // A turning ball sweeps the circle through its box's corners.
        const double reach = o.kind == Obstacle::Kind::rollingBall ? (o.height + std::hypot(o.width, o.height)) / 2
                                                                   : o.height;
        top = std::max(top, reach);
    }
    return std::isfinite(top) ? top : std::numeric_limits<double>::infinity();
}

void warmStreetSprites(const StreetSprites* table) { (void)drawable(table ? *table : sharedSprites()); }

void drawObstacle(gfx::Context& context, double groundY, const Obstacle& o, const StreetSprites& sprites) {
    const DrawableSprite& sprite = drawable(sprites)[static_cast<std::size_t>(o.kind)];
    if (!sprite.image) return;
    gfx::SavedState saved(context);
    context.setInterpolation(gfx::Interpolation::none);
    // Whole points, halves away from zero, so the sprite's pixels stay crisp.
    context.translate(std::round(o.x), groundY);
    if (o.kind == Obstacle::Kind::rollingBall) {
        context.translate(o.width / 2, o.height / 2);
        context.rotate(o.rotation);
        context.translate(-o.width / 2, -o.height / 2);
    }
    context.scale(o.width, o.height);
    if (sprite.pixelWidth > 0 && sprite.pixelHeight > 0 &&
        cellsFallOnPixels(context, 1.0 / sprite.pixelWidth, 1.0 / sprite.pixelHeight)) {
        // Each cell covers whole device pixels and is sampled at their centres: no edge to keep hard, and the
        // pixels outside the outline are clear where the clip would change nothing.
        if (!sprite.clearOutsideOutline) context.clip(sprite.opaqueOutline, gfx::FillRule::nonZero);
        context.drawCrispImage(*sprite.image, Rect(0, 0, 1, 1));
        return;
    }
    context.clip(sprite.opaqueOutline, gfx::FillRule::nonZero);
    context.drawImage(*sprite.image, Rect(0, 0, 1, 1));
}

void drawRunnerCourt(gfx::Context& context, const Rect& court, const Game& game, const RunnerAppearance& look) {
    (void)assetsInstalled;
    const StreetSprites& sprites = game.sprites ? *game.sprites : sharedSprites();
    gfx::SavedState saved(context);
    context.translate(court.x(), court.y());
    for (const Obstacle& o : game.obstacles) drawObstacle(context, 0, o, sprites);
    drawRunnerBody(context, game, look);
}

}  // namespace lumetto
