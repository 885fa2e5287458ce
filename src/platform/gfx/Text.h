// Fonts and single-line text measurement (Pango underneath). Sizes are in points of the drawing space.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/Geometry.h"

namespace lumetto::gfx {

enum class FontWeight { regular, medium, semibold, bold };

struct Font {
    // The interface face; missing glyphs fall back to DejaVu through fontconfig.
    static constexpr const char* systemFamily = "Inter";

    std::string family = systemFamily;
    double size = 13;
    FontWeight weight = FontWeight::regular;
    // Tabular figures ("tnum"), so changing numbers keep their width.
    bool monospacedDigits = false;

    static Font system(double size, FontWeight weight = FontWeight::regular) {
        return Font{systemFamily, size, weight, false};
    }
    static Font monospacedDigitSystem(double size, FontWeight weight = FontWeight::regular) {
        return Font{systemFamily, size, weight, true};
    }
    friend bool operator==(const Font&, const Font&) = default;
};

enum class TextAlignment { left, center, right };

// The measures of one line of text. The line box is `width` × `height`, with `ascent` above the baseline and
// `descent` below it; `inkBounds` is the box of the glyphs themselves relative to the line box's baseline
// origin, y up (a glyph above the baseline has positive y).
struct TextMetrics {
    double width = 0;
    double height = 0;
    double ascent = 0;
    double descent = 0;
    Rect inkBounds;
};

TextMetrics measureText(std::string_view text, const Font& font);
// The size of text wrapped at word boundaries into lines no wider than `width`.
Size measureWrappedText(std::string_view text, const Font& font, double width, double lineSpacing = 0);

// Makes this thread's font map, which starts reading the font configuration on a thread of its own: called early
// in a start, the first text laid out finds the fonts ready instead of waiting for them.
void prepareFonts();

// How many text layouts this thread has built, for checks that frames reuse theirs.
std::size_t textLayoutsBuilt();

// For single-line editing: the x offset of the caret before the byte at `byteIndex` (UTF-8), and the byte index
// of the caret position nearest to x.
double caretOffset(std::string_view text, const Font& font, std::size_t byteIndex);
std::size_t caretIndexAt(std::string_view text, const Font& font, double x);

}  // namespace lumetto::gfx
