// The closed strip's key cap: symbols keep the 32-point cap in the ear, Linux chords widen it leftwards so that
// their text stays readable, and nothing of it reaches the left ear.
#include "panel/PanelChrome.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/ImageSurface.h"
#include "platform/keys/OpenShortcut.h"
#include "support/Fonts.h"

#include <gtest/gtest.h>

namespace lumetto {
namespace {

namespace k = keys;

TEST(PanelChromeKeyCap, ChordsWidenTheCapInsteadOfShrinkingTheirText) {
    testing::pinFonts();
    const double strip = 200 + 88;
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"one short symbol", "F5"},
        {"the default double tap", OpenShortcut::defaultShortcut().displayText()},
        {"a chord", OpenShortcut{k::controlFlag | k::optionFlag, k::g, false}.displayText()},
        {"the longest chord",
         OpenShortcut{k::controlFlag | k::optionFlag | k::shiftFlag | k::commandFlag, k::f12, false}.displayText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto cap = PanelChrome::keyCapLayout(c.text, strip);
        const double textWidth = gfx::measureText(c.text, gfx::Font::system(cap.fontSize)).width;
        EXPECT_GE(cap.fontSize, 8) << "readable at the strip's size";
        EXPECT_LE(cap.fontSize, 10);
        EXPECT_GE(cap.width, 32);
        EXPECT_LE(textWidth + 6, cap.width + 0.5) << "the text fits its cap";
        EXPECT_LE(cap.width, strip - 6 - 44) << "the cap stays out of the left ear";
        if (textWidth + 6 <= 32) {
            EXPECT_EQ(cap.width, 32) << "what fits the ear keeps the standard cap";
        }
    }
    EXPECT_GT(PanelChrome::keyCapLayout("Ctrl+Alt+G", strip).width, 32);
    // A strip too narrow for the text shrinks it after all, never below 6 points.
    const auto squeezed = PanelChrome::keyCapLayout("Ctrl+Alt+Shift+Super+F12", 60 + 88);
    EXPECT_EQ(squeezed.width, 60 + 88 - 50);
    EXPECT_GE(squeezed.fontSize, 6);
    EXPECT_LT(squeezed.fontSize, 8);
}

TEST(PanelChromeKeyCap, TheClosedStripDrawsTheWideCapFromItsRightEnd) {
    testing::pinFonts();
    PanelChrome chrome;
    chrome.setFrame(Rect(0, 0, 288, 32));
    chrome.header.keyCapText = "Ctrl+Alt+G";
    const auto cap = PanelChrome::keyCapLayout(chrome.header.keyCapText, 288);
    gfx::ImageSurface surface(chrome.bounds().size);
    {
        gfx::Context context = surface.context();
        context.fillRect(chrome.bounds(), gfx::Color::black());
        chrome.draw(context, chrome.bounds());
    }
    // Row 16 runs through the cap's middle: the cap's grey starts at its left edge, not at the ear's.
    const auto at = [&](double x) { return surface.pixelAt({x, 16}).red; };
    EXPECT_EQ(at(288 - 6 - cap.width - 2), 0) << "black before the cap";
    EXPECT_GT(at(288 - 6 - cap.width + 2), 20) << "the cap's fill";
    EXPECT_GT(at(288 - 40), 20) << "the cap reaches past the ear's 32 points";
    int ink = 0;
    for (double x = 288 - 6 - cap.width; x < 288 - 6; x += 1)
        for (double y = 8; y < 24; y += 1) ink += surface.pixelAt({x, y}).red > 100;
    EXPECT_GT(ink, 30) << "the text is drawn in the cap";
}

}  // namespace
}  // namespace lumetto
