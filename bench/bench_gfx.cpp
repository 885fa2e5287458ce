// Per-frame drawing costs: the panel glow (a blurred shadow over the whole panel), text, the buddy's fill, and a
// board of rounded cells painted against copied from a kept picture.
#include <benchmark/benchmark.h>

#include "games/arcade/BuddyShape.h"
#include "platform/gfx/ImageSurface.h"
#include "platform/gfx/KeptPicture.h"

using namespace lumetto;
using namespace lumetto::gfx;

namespace {

constexpr Size panel{640, 250};

// range(0): pixels per point; range(1): whether the glow is drawn.
void BM_Panel(benchmark::State& state) {
    double scale = static_cast<double>(state.range(0));
    bool glows = state.range(1) != 0;
    ImageSurface surface(panel, scale);
    Color glow = Color::rgb(0.95, 0.18, 0.18, 0.8);
    for (auto _ : state) {
        // Each pass takes a new context, so the clip set below does not carry over into the next
        // clear.
        Context c = surface.context();
        c.clearRect(Rect(0, 0, panel.width, panel.height));
        Path silhouette = Path::roundedRect(Rect(0, 0, panel.width, panel.height), 18);
        c.fill(silhouette, Color::black());
        c.clip(silhouette);
        // A pass without the glow ends here and still counts as an iteration, so its figure covers
        // the clear, fill and clip alone.
        if (!glows) continue;
        SavedState saved(c);
        c.setShadow(Shadow{{0, 0}, 32, glow});
        c.setLineWidth(24);
        // The 24-point stroke is centred 12 points outside the panel, so its inner edge meets the
        // left, top and right sides (-12 + 12 = 0) and the clip lets only its shadow show. The
        // bottom lies further out: the path ends at y = 370 and the stroke's inner edge at 358,
        // 108 points below the panel.
        c.stroke(Path::roundedRect(Rect(-12, -12, panel.width + 24, panel.height + 132), 30), glow);
    }
    benchmark::DoNotOptimize(surface.pixel(0, 0));
}
BENCHMARK(BM_Panel)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_MeasureText(benchmark::State& state) {
    Font font = Font::monospacedDigitSystem(11, FontWeight::medium);
    for (auto _ : state) benchmark::DoNotOptimize(measureText("12,480", font).width);
}
BENCHMARK(BM_MeasureText)->Unit(benchmark::kMicrosecond);

void BM_DrawText(benchmark::State& state) {
    ImageSurface surface(Size{200, 40}, 2);
    Context c = surface.context();
    Font font = Font::system(10, FontWeight::medium);
    for (auto _ : state) c.drawTextCentered("Favorites", font, Color::white(0.72), Rect(0, 0, 200, 40));
}
BENCHMARK(BM_DrawText)->Unit(benchmark::kMicrosecond);

void BM_BuddyFill(benchmark::State& state) {
    ImageSurface surface(Size{40, 40}, 2);
    Context c = surface.context();
    Rect body(10, 10, 18, 18);
    Color orange = Color::fromRgb255(224, 85, 39);
    // The path is built anew in every pass, so its cost is part of the figure.
    for (auto _ : state) fillShadedPath(c, buddyBodyPath(body), orange, body, 0.22, 0.23);
}
BENCHMARK(BM_BuddyFill)->Unit(benchmark::kMicrosecond);

void paintCells(Context& c) {
    c.fillRoundedRect(Rect(8, 8, 270, 270), 10, Color::white(0.1));
    // Four columns by four rows of 61-point cells with 6-point gaps: cell 15 starts at 12 + 67 * 3
    // = 213 and ends at 274, 4 points inside the board's edge at 278.
    for (int i = 0; i < 16; ++i) c.fillRoundedRect(Rect(12 + 67 * (i % 4), 12 + 67 * (i / 4), 61, 61), 6, Color::white(0.14));
}

// range(0): pixels per point; range(1): whether the board is copied from a kept picture.
void BM_CellBoard(benchmark::State& state) {
    ImageSurface surface(Size{288, 288}, static_cast<double>(state.range(0)));
    Context c = surface.context();
    // Declared outside the loop so that a picture kept in one pass is there for the next.
    KeptPictures<int> kept;
    for (auto _ : state) {
        if (state.range(1)) {
            kept.draw(c, Rect(8, 8, 270, 270), 0, paintCells);
        } else {
            paintCells(c);
        }
    }
}
BENCHMARK(BM_CellBoard)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
