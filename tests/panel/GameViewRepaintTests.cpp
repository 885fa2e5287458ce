// The open panel repaints only what its frames invalidate, as the window does: a picture kept from frame to frame
// that way must equal a full drawing of the same state, and a running runner's frames stay below the control bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "GameViewServices.h"
#include "panel/GameView.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainQueue.h"
#include "platform/gfx/ImageSurface.h"
#include "support/Fonts.h"
#include "support/HostGames.h"
#include "support/TempDir.h"
#include "support/TestViewHost.h"

namespace lumetto {
namespace {

using Screen = GameView::Screen;

class GameViewRepaintTest : public ::testing::TestWithParam<double>, protected testing::GameViewServices {
protected:
    void SetUp() override {
        testing::pinFonts();
        view = std::make_unique<GameView>(Rect(0, 0, 288, 32), settings, [] { return 1; }, nullptr, nullptr);
        view->mediaTime = [this] { return clock.monotonicNow(); };
        view->setNotchSize(200, 32);
        view->setFocused(true);
        host = std::make_unique<testing::TestViewHost>(view.get());
        host->scale = GetParam();
        host->makeFirstResponder(view.get());
    }
    void TearDown() override {
        host.reset();
        view.reset();
    }
    // One frame as the window runs it: tick, follow the size, then repaint the pixels invalidated since the last
    // frame only (a size change repaints everything).
    void frame() {
        clock.advance(1.0 / 60);
        view->tick(clock.monotonicNow());
        queue.drain();
        const Size before = view->bounds().size;
        view->setFrame(Rect(0, 0, view->contentWidth(), view->contentHeight() + 32));
        view->layoutIfNeeded();
        if (!kept || view->bounds().size != before) {
            kept = std::make_unique<gfx::ImageSurface>(view->bounds().size, GetParam());
            host->dirty = {view->bounds()};
        }
        const double s = GetParam();
        for (const Rect& r : host->dirty) {
            // Whole device pixels around the rectangle, as the toolkit's invalid region holds them.
            const double x0 = std::floor(r.minX() * s) / s, y0 = std::floor(r.minY() * s) / s;
            const Rect pixels(x0, y0, std::ceil(r.maxX() * s) / s - x0, std::ceil(r.maxY() * s) / s - y0);
            auto context = kept->context();
            context.clearRect(pixels);
            context.clipToRect(pixels);
            host->displayRoot(context, pixels);
        }
        repainted = host->dirty;
        host->dirty.clear();
    }
    gfx::ImageSurface fullDrawing() {
        gfx::ImageSurface surface(view->bounds().size, GetParam());
        auto context = surface.context();
        host->displayRoot(context, view->bounds());
        return surface;
    }
    void expectKeptEqualsFull(const std::string& when) {
        SCOPED_TRACE(when);
        const auto full = fullDrawing();
        ASSERT_EQ(kept->pixelWidth(), full.pixelWidth());
        ASSERT_EQ(kept->pixelHeight(), full.pixelHeight());
        int differing = 0;
        std::string first;
        int x0 = 1 << 20, x1 = -1, y0 = 1 << 20, y1 = -1;
        for (int y = 0; y < full.pixelHeight(); ++y) {
            for (int x = 0; x < full.pixelWidth(); ++x) {
                if (kept->pixel(x, y) == full.pixel(x, y)) continue;
                if (differing++ == 0) first = std::to_string(x) + "," + std::to_string(y);
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        }
        EXPECT_EQ(differing, 0) << "first at " << first << " box " << x0 << "," << y0 << " to " << x1 << "," << y1;
    }
    void press(keys::KeyCode code, bool down) {
        host->dispatchKey(down ? testing::keyDown(code, " ") : testing::keyEvent(KeyEvent::Type::keyUp, code, " "));
    }

    std::unique_ptr<GameView> view;
    std::unique_ptr<testing::TestViewHost> host;
    std::unique_ptr<gfx::ImageSurface> kept;
    std::vector<Rect> repainted;
};

INSTANTIATE_TEST_SUITE_P(Scales, GameViewRepaintTest, ::testing::Values(1.0, 2.0));

TEST_P(GameViewRepaintTest, ARunnerRepaintedFrameByFrameShowsTheFullPictureAndLeavesTheControlBarAlone) {
    view->setScreen(Screen::runner);
    // No run beats this, so no celebration covers the panel.
    testing::runnerSessionOf(*view).setBest(1'000'000);
    for (int f = 0; f < 60; ++f) frame();
    expectKeptEqualsFull("opened");

    // Held jumps, so that the buddy reaches the top of its jump, while the obstacles scroll and the score counts.
    double highest = 0;
    int runningFrames = 0, hintRepaints = 0;
    for (int f = 0; f < 600; ++f) {
        if (f % 40 == 0) press(keys::space, true);
        if (f % 40 == 20) press(keys::space, false);
        const GameState before = testing::runnerOf(*view).state;
        frame();
        const Game& game = testing::runnerOf(*view);
        if (before == GameState::running && game.state == GameState::running) {
            ++runningFrames;
            highest = std::max(highest, game.runnerY);
            // The control bar's key hints at the top left of the court repaint only for the bar's own changes
            // (a key shown pressed, the score column widening for a digit), not for the court's frames.
            const Point hints(40, view->bounds().height() - 32 - 7);
            if (std::any_of(repainted.begin(), repainted.end(), [&](const Rect& r) { return r.contains(hints); }))
                ++hintRepaints;
        }
        if (f % 50 == 49) expectKeptEqualsFull("frame " + std::to_string(f));
        if (game.state == GameState::dead) {
            press(keys::space, false);
            host->dispatchKey(testing::keyDown(keys::r, "r"));
        }
    }
    EXPECT_GT(runningFrames, 300);
    EXPECT_LT(hintRepaints * 10, runningFrames);
    EXPECT_GT(highest, 40) << "the jumps reached high";
    // A run that ended in the last frame was restarted by a key the window has not painted yet.
    frame();
    expectKeptEqualsFull("after the runs");
}

}  // namespace
}  // namespace lumetto
