#include "games/arcade/runner/RunnerDrawing.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "games/arcade/BuddyShape.h"
#include "games/RunnerAppearance.h"
#include "games/arcade/runner/StreetSprite.h"
#include "games/arcade/runner/StreetSpriteAssets.h"

namespace lumetto {

namespace {

constexpr double runnerX = 40;
constexpr double closedEyeHeight = 1.0;
constexpr double openEyeHeight = 5.22;
constexpr double eyeWidth = 2.88;
// The last 0.2 s of each 3.2 s blink cycle.
constexpr double blinkStart = 3.0;

// A sprite's picture and clip outline as the drawing needs them, made once per sprite table.
struct DrawableSprite {
    std::shared_ptr<gfx::Image> image;
    gfx::Path opaqueOutline;
};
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
    }
    return cache.emplace(table.serial(), std::move(sprites)).first->second;
}

const StreetSprites& sharedSprites() {
    installStreetSpriteAssets();
    return StreetSprites::shared();
}

// The program draws the runner, so the pack is wired to the sprite table before any game step can build it.
const bool assetsInstalled = (installStreetSpriteAssets(), true);

void drawRunnerBody(gfx::Context& context, const Game& game, const RunnerAppearance& look) {
    const double s = game.squash;
    const double size = Game::runnerSize;
    const double bw = size * (1 + s), bh = size * (1 - s);
    const Rect body(runnerX + (size - bw) / 2, game.runnerY, bw, bh);
    if (bw > 0 && bh > 0 && std::isfinite(bw) && std::isfinite(bh)) {
        const gfx::Path path = buddyBodyPath(body);
        fillShadedPath(context, path, look.bodyColor, body, look.highlight, look.shade);
    }
    const double eh = game.blink > blinkStart ? closedEyeHeight : openEyeHeight;
    const double eyeY = body.minY() + 0.54 * bh - eh / 2;
    for (double across : {0.36, 0.67}) {
        const Rect eye(body.minX() + across * bw - eyeWidth / 2, eyeY, eyeWidth, eh);
        context.fill(gfx::Path::roundedRect(eye, eyeWidth / 2), look.eyeColor, gfx::FillRule::nonZero);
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
