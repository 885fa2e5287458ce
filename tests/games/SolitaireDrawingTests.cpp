// Solitaire's frames: the table rests until input, and the picture it keeps between frames never shows an
// older table.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "games/PuzzleKeys.h"
#include "games/puzzle/solitaire/SolitaireGame.h"
#include "platform/gfx/ImageSurface.h"
#include "support/Fonts.h"
#include "support/SamePicture.h"

namespace lumetto {
namespace {

using puzzletest::key;

gfx::ImageSurface render(const SolitaireGame& game, double scale) {
    const Size size = game.preferredSize();
    gfx::ImageSurface surface(size, scale);
    gfx::Context context = surface.context();
    game.draw(context, size);
    return surface;
}

TEST(SolitaireFrames, TheTableRestsUntilInputWhateverTheTimeBetweenFrames) {
    SolitaireGame game(4);
    game.start();
    for (int i = 0; i < 3; ++i) game.drawFromStock();
    const auto before = game.saveData();
    for (double dt : {0.0, 1.0 / 60, 3600.0}) {
        game.tick(dt);
        EXPECT_FALSE(game.needsFrame());
        EXPECT_EQ(game.restFor(), std::numeric_limits<double>::infinity());
    }
    EXPECT_EQ(game.saveData(), before);
}

// Each frame of a table drawn all along matches a fresh table restored to the same state and drawn once, through
// draws, picks, moves, undo, the cursor's walk and a change of width.
TEST(SolitaireFrames, EveryFrameLooksAsAFreshTableInTheSameStateDoes) {
    lumetto::testing::pinFonts();
    using Step = std::function<void(SolitaireGame&)>;
    const auto press = [](keys::KeyCode code, std::string characters = "") {
        return Step([code, characters](SolitaireGame& g) { (void)g.handleKey(key(code, characters)); });
    };
    const std::vector<Step> steps{
        [](SolitaireGame&) {},
        press(keys::returnKey),
        press(keys::d, "d"),
        press(keys::d, "d"),
        press(keys::down),
        press(keys::right),
        press(keys::returnKey),
        press(keys::right),
        press(keys::right),
        press(keys::returnKey),
        press(keys::u, "u"),
        press(keys::left),
        press(keys::returnKey),
        press(keys::f, "f"),
        [](SolitaireGame& g) { g.setLayoutWidth(420); },
        press(keys::up),
        press(keys::d, "d"),
    };
    for (double scale : {1.0, 2.0}) {
        SolitaireGame kept(11);
        kept.setLayoutWidth(288);
        for (std::size_t k = 0; k < steps.size(); ++k) {
            SCOPED_TRACE(::testing::Message() << "scale " << scale << ", step " << k);
            steps[k](kept);
            SolitaireGame fresh(11);
            fresh.setLayoutWidth(kept.layoutWidth);
            fresh.restore(kept.saveData());
            EXPECT_TRUE(lumetto::testing::samePicture(render(kept, scale), render(fresh, scale), 0));
        }
    }
}

}  // namespace
}  // namespace lumetto
