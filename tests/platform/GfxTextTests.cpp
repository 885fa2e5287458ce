// Text through Pango with the pinned test fonts, and template SVG icons through librsvg.
#include "platform/gfx/Context.h"
#include "platform/gfx/ImageSurface.h"
#include "platform/gfx/SvgIcon.h"
#include "platform/gfx/Text.h"
#include "support/Fonts.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace lumetto;
using namespace lumetto::gfx;

namespace {

// Renders text and SVG icons into in-memory surfaces and judges them by reading pixels back
// instead of comparing stored pictures. Each drawing is made in an inner block, so the Context is
// gone before its surface is read. inkOf then turns the text's pixels into a box in points with y
// up, which the tests hold against numbers from the measuring functions or against the given
// position. The text fixture pins the fonts once for its suite, and the icon fixture empties the
// icon cache around each test.
class GfxText : public ::testing::TestWithParam<double> {
protected:
    static void SetUpTestSuite() { lumetto::testing::pinFonts(); }
};

// The ink's bounding box in points (y up) from a surface's pixels, and its opaque-ish pixel count.
struct Ink {
    Rect box;
    int pixels = 0;
};

// Pixels with an alpha of 64 or less do not count as ink, so the faintest antialiased edges do not
// widen the box.
Ink inkOf(const ImageSurface& s) {
    // The minima start past the last pixel and the maxima before the first, so the first inked
    // pixel sets all four.
    int minX = s.pixelWidth(), minY = s.pixelHeight(), maxX = -1, maxY = -1, count = 0;
    for (int y = 0; y < s.pixelHeight(); ++y)
        for (int x = 0; x < s.pixelWidth(); ++x)
            if (s.pixel(x, y).alpha > 64) {
                ++count;
                minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    // Without ink the extremes still hold their starting values and would give a box of negative
    // size.
    if (count == 0) return {};
    double k = s.scale(), h = s.size().height;
    // Pixel rows count from the top and points from the bottom, so the largest row gives the lower
    // edge; the + 1 takes in the last pixel's far side. At scale 2 and height 40, rows 20 to 59
    // give y = 40 - 60 / 2 = 10 and a height of 40 / 2 = 20.
    return {Rect(minX / k, h - (maxY + 1) / k, (maxX - minX + 1) / k, (maxY - minY + 1) / k), count};
}

// Whether a "T" is upright: its bar (the widest rows) is in the upper part of the ink box.
bool looksUpright(const ImageSurface& s, const Rect& ink) {
    // Counts the inked pixels in the row at height y, in points from the bottom. At scale 2 and
    // height 40, y = 29.5 reads row (40 - 29.5) * 2 = 21.
    auto rowWidth = [&](double y) {
        int count = 0;
        for (int x = 0; x < s.pixelWidth(); ++x)
            if (s.pixel(x, static_cast<int>((s.size().height - y) * s.scale())).alpha > 64) ++count;
        return count;
    };
    // Sampling half a point inside each edge keeps both rows on the ink. An upside-down T has its
    // wide row at the bottom and fails the comparison.
    return rowWidth(ink.maxY() - 0.5) > 2 * rowWidth(ink.minY() + 0.5);
}

}  // namespace

// The parameter is the surface's scale: one pixel per point, then two.
INSTANTIATE_TEST_SUITE_P(Scales, GfxText, ::testing::Values(1.0, 2.0));

TEST_P(GfxText, MeasuresALineBoxAndItsInk) {
    TextMetrics m = measureText("Score 128", Font::system(13, FontWeight::semibold));
    EXPECT_GT(m.width, 40);
    EXPECT_LT(m.width, 100);
    EXPECT_NEAR(m.height, m.ascent + m.descent, 1e-9);
    EXPECT_GT(m.ascent, 9);
    EXPECT_GT(m.descent, 1);
    EXPECT_GT(m.inkBounds.height(), 7);
    // Ink bounds are measured from the baseline with y up, so the ink may reach down to -descent
    // and up to ascent; 0.01 allows for rounding.
    EXPECT_GE(m.inkBounds.minY(), -m.descent - 0.01);
    EXPECT_LE(m.inkBounds.maxY(), m.ascent + 0.01);

    EXPECT_EQ(measureText("", Font::system(13)).width, 0);
    // Twice the font size should give about twice the width; 1.8 leaves room for widths that do
    // not scale exactly.
    EXPECT_GT(measureText("Wide", Font::system(20)).width, measureText("Wide", Font::system(10)).width * 1.8);
    EXPECT_GT(measureText("Wide text", Font::system(12, FontWeight::bold)).width,
              measureText("Wide text", Font::system(12)).width);
    // Invalid UTF-8 is drawn with replacement characters, not dropped.
    EXPECT_GT(measureText("a\xff" "b", Font::system(12)).width, measureText("ab", Font::system(12)).width);
}

TEST_P(GfxText, TabularDigitsHaveOneWidth) {
    Font proportional = Font::system(11, FontWeight::medium);
    Font tabular = Font::monospacedDigitSystem(11, FontWeight::medium);
    // Shows that the digits differ in width in the proportional font; otherwise the equality below
    // would say nothing about the tabular one.
    EXPECT_NE(measureText("1111", proportional).width, measureText("8888", proportional).width);
    EXPECT_NEAR(measureText("1111", tabular).width, measureText("8888", tabular).width, 1e-6);
}

TEST_P(GfxText, DrawsUprightInkInsideItsLineBoxInBothOrientations) {
    Font font = Font::system(16, FontWeight::bold);
    TextMetrics m = measureText("T", font);
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "y up");
        ImageSurface surface(Size{40, 40}, GetParam());
        {
            Context c = surface.context();
            if (flipped) c.flip(40);
            // Flipped, y = 10 is 30 points up from the bottom, and the box grows downwards from it.
            c.drawText("T", font, Color::white(), {10, 10});
        }
        Ink ink = inkOf(surface);
        // Stops here without ink, because the checks below would be comparing an empty box.
        ASSERT_GT(ink.pixels, 10);
        // The given point is the box's bottom left when y goes up. Flipped, it is the top left, at
        // 40 - 10 = 30 points, and the bottom lies one line height below that.
        double boxBottom = flipped ? 30 - m.height : 10;
        EXPECT_GE(ink.box.minX(), 10 - 0.5);
        EXPECT_LE(ink.box.maxX(), 10 + m.width + 0.5);
        EXPECT_GE(ink.box.minY(), boxBottom - 0.5);
        EXPECT_LE(ink.box.maxY(), boxBottom + m.height + 0.5);
        // The baseline sits `descent` above the box's bottom; a "T" stands on it.
        EXPECT_NEAR(ink.box.minY(), boxBottom + m.descent, 1.0);
        EXPECT_TRUE(looksUpright(surface, ink.box));
        // Half a point under the ink's top, in the middle, lies the T's bar, which must be solid
        // white.
        EXPECT_EQ(surface.pixelAt({ink.box.midX(), ink.box.maxY() - 0.5}).red, 255);
    }
}

TEST_P(GfxText, BaselineCentringAndTruncation) {
    Font font = Font::system(12);
    ImageSurface surface(Size{120, 60}, GetParam());
    {
        Context c = surface.context();
        c.drawTextAtBaseline("T", font, Color::white(), {5, 40});
        c.drawTextCentered("Mid", font, Color::white(), Rect(60, 0, 60, 30));
    }
    // The T is drawn again by itself, since the first surface's ink box also takes in the second
    // word.
    ImageSurface baselineOnly(Size{120, 60}, GetParam());
    {
        Context c = baselineOnly.context();
        c.drawTextAtBaseline("T", font, Color::white(), {5, 40});
    }
    Ink t = inkOf(baselineOnly);
    EXPECT_NEAR(t.box.minY(), 40, 1.0);
    Ink all = inkOf(surface);
    EXPECT_GT(all.pixels, t.pixels);
    // The centred word's ink lies around the rectangle's centre (90, 15).
    bool nearCentre = false;
    // Looks along a strip from 87 to 93 in half-point steps, as the exact centre may fall in a gap
    // between strokes.
    for (double dx = -3; dx <= 3; dx += 0.5)
        if (surface.pixelAt({90 + dx, 15}).alpha > 64) nearCentre = true;
    EXPECT_TRUE(nearCentre);

    ImageSurface truncated(Size{200, 20}, GetParam());
    {
        Context c = truncated.context();
        c.drawTextTruncated("A very long player name that does not fit", font, Color::white(), {0, 2}, 60);
    }
    Ink cut = inkOf(truncated);
    // Rules out meeting the width limit by drawing nothing at all.
    EXPECT_GT(cut.pixels, 0);
    // The text starts at x = 0 and has 60 points of room; the half point allows for antialiasing.
    EXPECT_LE(cut.box.maxX(), 60.5);
}

TEST_P(GfxText, MissingGlyphsFallBackAndWrappedTextGrowsDownwards) {
    ImageSurface surface(Size{40, 40}, GetParam());
    {
        Context c = surface.context();
        c.drawText("\u2713", Font::system(20), Color::white(), {5, 5});
    }
    EXPECT_GT(inkOf(surface).pixels, 10);

    Font font = Font::system(12);
    Size one = measureWrappedText("word", font, 200);
    Size several = measureWrappedText("some words that wrap onto more lines", font, 60, 3);
    // More than two line heights means that the text was broken into at least three lines.
    EXPECT_GT(several.height, 2 * one.height);
    EXPECT_LE(several.width, 60.5);
    ImageSurface wrapped(Size{80, 100}, GetParam());
    {
        Context c = wrapped.context();
        c.drawWrappedText("some words that wrap onto more lines", font, Color::white(), Rect(0, 0, 60, 100),
                          TextAlignment::left, 3);
    }
    Ink ink = inkOf(wrapped);
    // The rectangle's top is y = 100, so the first line's ink must reach into the topmost line
    // height, and the last line's must end about the measured height below the top.
    EXPECT_GT(ink.box.maxY(), 100 - one.height);
    EXPECT_NEAR(ink.box.minY(), 100 - several.height, one.height);
}

TEST_P(GfxText, CaretPositionsFollowTheCharacters) {
    Font font = Font::system(13);
    // Indices count bytes: a is 0, b is 1, é is 2 and 3, c is 4, and the end is 5. The escape
    // takes exactly four hex digits, so the c stays a character of its own.
    std::string text = "ab\u00e9c";  // é takes two bytes
    EXPECT_EQ(caretOffset(text, font, 0), 0);
    double afterB = caretOffset(text, font, 2), afterE = caretOffset(text, font, 4);
    EXPECT_GT(afterB, 0);
    EXPECT_GT(afterE, afterB);
    EXPECT_EQ(caretOffset(text, font, 3), afterB);  // inside é: before it
    // An index past the end is held to the end, so 99 gives the full width.
    EXPECT_NEAR(caretOffset(text, font, 99), measureText(text, font).width, 1e-6);
    // Just right of é, the nearest caret place is the one before c, at byte 4 and not at character
    // 3.
    EXPECT_EQ(caretIndexAt(text, font, afterE + 0.1), 4u);
    EXPECT_EQ(caretIndexAt(text, font, -5), 0u);
    EXPECT_EQ(caretIndexAt(text, font, 500), text.size());
}

namespace {

// The cache is emptied before and after each test, so an icon remembered by its path cannot reach
// another test.
class GfxSvg : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override { SvgIcon::clearCache(); }
    void TearDown() override { SvgIcon::clearCache(); }
    std::filesystem::path write(const std::string& name, const std::string& body) {
        auto file = dir.path() / name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is handed on.
        std::ofstream(file) << body;
        return file;
    }
    TempDir dir;
};

// Like the icon packages: only a 256 viewBox and currentColor. The bar covers the top half.
const char* topBar = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256" fill="currentColor">
<rect x="0" y="0" width="256" height="128"/></svg>)";

}  // namespace

INSTANTIATE_TEST_SUITE_P(Scales, GfxSvg, ::testing::Values(1.0, 2.0));

TEST_P(GfxSvg, TemplateIconIsFilledWithTheTintAtTheViewportSize) {
    auto icon = SvgIcon::load(write("bar.svg", topBar));
    ASSERT_TRUE(icon);
    EXPECT_EQ(SvgIcon::load(dir.path() / "bar.svg"), icon);  // cached by path
    ImageSurface surface(Size{40, 40}, GetParam());
    {
        Context c = surface.context();
        // The bar fills the upper half of the viewBox, so in this viewport it covers y from 20 to
        // 30 and x from 10 to 30.
        c.drawTemplateIcon(*icon, Rect(10, 10, 20, 20), Color::rgb(0, 0.5, 1));
    }
    Pixel top = surface.pixelAt({20, 25});
    EXPECT_EQ(top.alpha, 255);
    EXPECT_EQ(top.red, 0);
    // A green of 0.5 is 127.5 out of 255, which may be rounded either way.
    EXPECT_NEAR(top.green, 128, 1);
    EXPECT_EQ(top.blue, 255);
    EXPECT_EQ(surface.pixelAt({20, 15}).alpha, 0);  // the SVG's lower half is empty
    EXPECT_EQ(surface.pixelAt({5, 25}).alpha, 0);   // outside the viewport
    EXPECT_EQ(surface.pixelAt({29.5, 29.5}).alpha, 255);

    auto tinted = icon->templateImage(Size{8, 8}, GetParam(), Color::rgb(1, 0, 0, 0.5));
    ASSERT_TRUE(tinted);
    EXPECT_EQ(tinted->pixelWidth(), static_cast<int>(8 * GetParam()));
    // Row 0 is the picture's top, inside the bar, and carries the tint's alpha of 0.5; the last
    // row lies in the empty half.
    EXPECT_NEAR(tinted->alphaAt(0, 0), 128, 1);
    EXPECT_EQ(tinted->alphaAt(0, tinted->pixelHeight() - 1), 0);
}

TEST_P(GfxSvg, MissingOrBrokenFilesLoadNothing) {
    EXPECT_FALSE(SvgIcon::load(dir.path() / "none.svg"));
    // The XML ends inside a tag, whereas the next file holds no markup at all; both must give an
    // empty result without throwing.
    EXPECT_FALSE(SvgIcon::load(write("broken.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect")));
    EXPECT_FALSE(SvgIcon::load(write("text.svg", "not an svg at all")));
}
