/*
 * Lays out and measures text with Pango and answers where a caret goes. Every layout comes from
 * makeLayout, which uses the calling thread's own context and repairs bad UTF-8 first.
 * singleLineLayout and truncatedLayout keep theirs in per-thread caches and hand out pointers the
 * cache still owns; wrapping and caret questions build a layout for the one call. Pango counts in
 * whole 1/PANGO_SCALE units with y down from the layout's top, so sizes are multiplied on the way
 * in and divided on the way out.
 */
#include <glib.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>

#include "platform/gfx/GfxPrivate.h"

namespace lumetto::gfx {

namespace {

PangoContext* measuringContext() {
    // Pango objects are single-threaded; each thread that lays out text gets its own context.
    thread_local PangoContext* context = [] {
        PangoContext* c = pango_font_map_create_context(pango_cairo_font_map_get_default());
        // At 72 dots per inch a point is one unit, the same measure as the absolute sizes
        // makeLayout sets.
        pango_cairo_context_set_resolution(c, 72);
        cairo_font_options_t* options = cairo_font_options_create();
        // Hinted metrics would round advances to whole pixels. With them off, and glyph positions
        // left unrounded below, widths grow evenly while a size is animated.
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(c, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(c, FALSE);
        return c;
    }();
    return context;
}

PangoWeight pangoWeight(FontWeight weight) {
    switch (weight) {
    case FontWeight::regular: return PANGO_WEIGHT_NORMAL;
    case FontWeight::medium: return PANGO_WEIGHT_MEDIUM;
    case FontWeight::semibold: return PANGO_WEIGHT_SEMIBOLD;
    case FontWeight::bold: return PANGO_WEIGHT_BOLD;
    }
    return PANGO_WEIGHT_NORMAL;
}

// Bytes that are not valid UTF-8 become U+FFFD, three bytes each, so a repaired text can be longer
// than the one passed in.
std::string validUtf8(std::string_view text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::string(text);
    gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out(fixed);
    g_free(fixed);
    return out;
}

// PANGO_SCALE is 1024, so 13312 Pango units are 13.0.
double units(int pangoUnits) { return static_cast<double>(pangoUnits) / PANGO_SCALE; }

// Counts calls of makeLayout on this thread; an answer from a cache leaves it alone.
thread_local std::size_t layoutsBuilt = 0;

}  // namespace

std::size_t textLayoutsBuilt() { return layoutsBuilt; }

void prepareFonts() { (void)measuringContext(); }

LayoutPtr makeLayout(std::string_view text, const Font& font) {
    ++layoutsBuilt;
    LayoutPtr layout(pango_layout_new(measuringContext()));
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, font.family.c_str());
    // An absolute size bypasses the context's resolution: 13 becomes 13312 units. The floor of 0.1
    // keeps zero and negative sizes away from Pango.
    pango_font_description_set_absolute_size(description, std::max(font.size, 0.1) * PANGO_SCALE);
    pango_font_description_set_weight(description, pangoWeight(font.weight));
    pango_layout_set_font_description(layout.get(), description);
    // The layout has made its own copy, so the description can go.
    pango_font_description_free(description);
    if (font.monospacedDigits) {
        PangoAttrList* attributes = pango_attr_list_new();
        // An attribute made without a range covers the whole text.
        pango_attr_list_insert(attributes, pango_attr_font_features_new("tnum=1"));
        pango_layout_set_attributes(layout.get(), attributes);
        pango_attr_list_unref(attributes);
    }
    std::string valid = validUtf8(text);
    pango_layout_set_text(layout.get(), valid.data(), static_cast<int>(valid.size()));
    return layout;
}

// The result belongs to this thread's cache and lives until a later call here clears it, so use it
// at once and do not keep or free it. Sizes are compared exactly: 13 and 13.01 are two entries.
PangoLayout* singleLineLayout(std::string_view text, const Font& font) {
    using Key = std::tuple<std::string, std::string, double, FontWeight, bool>;
    // Labels change rarely but animated sizes make many; the whole cache goes once it is this full.
    constexpr std::size_t capacity = 512;
    thread_local std::map<Key, LayoutPtr, std::less<>> layouts;
    Key key{std::string(text), font.family, font.size, font.weight, font.monospacedDigits};
    if (auto found = layouts.find(key); found != layouts.end()) return found->second.get();
    // Clearing frees every layout handed out before. With 512 entries held, the next new key
    // empties the map and stands in it alone.
    if (layouts.size() >= capacity) layouts.clear();
    LayoutPtr layout = makeLayout(text, font);
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    return layouts.emplace(std::move(key), std::move(layout)).first->second.get();
}

// Has its own cache with the same lifetime rule. The width is part of the key, so one label at 120
// and at 121 is laid out twice.
PangoLayout* truncatedLayout(std::string_view text, const Font& font, double maxWidth) {
    using Key = std::tuple<std::string, std::string, double, FontWeight, bool, double>;
    // The same bound as the single lines': labels are few, and the whole cache goes once it is this full.
    constexpr std::size_t capacity = 512;
    thread_local std::map<Key, LayoutPtr, std::less<>> layouts;
    Key key{std::string(text), font.family, font.size, font.weight, font.monospacedDigits, maxWidth};
    if (auto found = layouts.find(key); found != layouts.end()) return found->second.get();
    if (layouts.size() >= capacity) layouts.clear();
    LayoutPtr layout = makeLayout(text, font);
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    pango_layout_set_width(layout.get(), static_cast<int>(maxWidth * PANGO_SCALE));
    // Ellipsizing acts only together with the width set above.
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    return layouts.emplace(std::move(key), std::move(layout)).first->second.get();
}

TextMetrics measureText(std::string_view text, const Font& font) {
    PangoLayout* layout = singleLineLayout(text, font);
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    TextMetrics m;
    m.width = units(logical.width);
    m.height = units(logical.height);
    m.ascent = units(pango_layout_get_baseline(layout) - logical.y);
    m.descent = m.height - m.ascent;
    double baseline = units(pango_layout_get_baseline(layout));
    // Turns the ink box from y down to y up from the baseline. With the baseline at 12 and ink
    // from y 3, 10 high, the result is 12 - 13 = -1: the glyphs reach one unit below the baseline.
    m.inkBounds = Rect(units(ink.x), baseline - units(ink.y + ink.height), units(ink.width), units(ink.height));
    return m;
}

// Not in single-paragraph mode, so line breaks in the text start new lines. The width returned is
// that of the text as laid out, which can be less than the limit.
Size measureWrappedText(std::string_view text, const Font& font, double width, double lineSpacing) {
    LayoutPtr layout = makeLayout(text, font);
    pango_layout_set_width(layout.get(), static_cast<int>(std::max(width, 0.0) * PANGO_SCALE));
    // A word too long for a line of its own is broken between characters.
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_spacing(layout.get(), static_cast<int>(lineSpacing * PANGO_SCALE));
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    return Size{units(logical.width), units(logical.height)};
}

double caretOffset(std::string_view text, const Font& font, std::size_t byteIndex) {
    LayoutPtr layout = makeLayout(text, font);
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    const char* chars = pango_layout_get_text(layout.get());
    std::size_t length = std::char_traits<char>::length(chars);
    // An index past the end means the caret after the last character. In "aéb" the bytes of é are
    // 1 and 2, so byteIndex 2 steps back to 1 below.
    std::size_t index = std::min(byteIndex, length);
    // A caret inside a multi-byte character sits before that character.
    while (index > 0 && index < length && (static_cast<unsigned char>(chars[index]) & 0xC0) == 0x80) --index;
    PangoRectangle pos;
    pango_layout_index_to_pos(layout.get(), static_cast<int>(index), &pos);
    return units(pos.x);
}

std::size_t caretIndexAt(std::string_view text, const Font& font, double x) {
    LayoutPtr layout = makeLayout(text, font);
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    const char* chars = pango_layout_get_text(layout.get());
    std::size_t length = std::char_traits<char>::length(chars);
    int index = 0, trailing = 0;
    // Gives the character at x and, in trailing, how many characters to step to reach its nearer
    // edge. In "aéb" a point on the right half of é gives index 1 and trailing 1, so the result is
    // 3.
    pango_layout_xy_to_index(layout.get(), static_cast<int>(x * PANGO_SCALE), 0, &index, &trailing);
    const char* p = chars + std::clamp(index, 0, static_cast<int>(length));
    for (int i = 0; i < trailing && *p; ++i) p = g_utf8_next_char(p);
    return static_cast<std::size_t>(p - chars);
}

}  // namespace lumetto::gfx
