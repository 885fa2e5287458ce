// Word scramble's geometry, clicks and picture: the time bar, the six tiles, the input field with its submit
// button and one slot per word of the round.
#include <array>
#include <map>

#include "games/puzzle/wordScramble/WordScrambleGame.h"
#include "platform/gfx/Context.h"

namespace lumetto {

namespace {

constexpr gfx::Color accent = gfx::Color::fromRgb255(224, 85, 39);
constexpr gfx::Color cream = gfx::Color::rgb(0.97, 0.91, 0.79);
constexpr double hairline = 0.7;
// Half of the hairline. A stroke lies centred on its path, so pulling the path in by this much
// keeps the outer edge of the border on the frame instead of outside it.
constexpr double inset = 0.35;

void drawBox(gfx::Context& context, const Rect& frame, double radius, gfx::Color fill, gfx::Color border,
             bool dashed = false) {
    const Rect r = frame.insetBy(inset, inset);
    context.fillRoundedRect(r, radius, fill);
    gfx::SavedState saved(context);
    context.setLineWidth(hairline);
    if (dashed) context.setLineDash({3, 3}, 0);
    context.stroke(gfx::Path::roundedRect(r, radius), border);
}

// The bar covers height - 11 to height - 8, the tiles height - 69 to height - 19 and the field
// height - 109 to height - 77. These offsets are tuned to each other, so moving one means checking
// its neighbours and the submit button, which sits inside the field.
Rect trackFrame(Size size) { return Rect(8, size.height - 11, size.width - 16, 3); }
Rect inputFrame(Size size) { return Rect(8, size.height - 109, size.width - 16, 32); }

// Which tiles the typed word uses: repeated letters take the leftmost tiles first.
std::array<bool, 6> takenTiles(const std::string& letters, const std::string& input) {
    std::map<char, int> counts;
    for (char c : input) ++counts[c];
    std::array<bool, 6> taken{};
    for (std::size_t i = 0; i < taken.size() && i < letters.size(); ++i) {
        // Indexing the map adds a zero for a letter that was not typed, so its tile stays free.
        // With the tiles BUTTON and the input T, only the first T is marked; with TUT both T's and
        // the U are. Typed letters that are on no tile mark nothing.
        int& count = counts[letters[i]];
        if (count > 0) {
            taken[i] = true;
            --count;
        }
    }
    return taken;
}

void drawReturnGlyph(gfx::Context& context, const Rect& button) {
    const double cx = button.midX(), cy = button.midY();
    gfx::SavedState saved(context);
    context.setLineWidth(1.5);
    context.setLineCap(gfx::LineCap::round);
    context.setLineJoin(gfx::LineJoin::round);
    gfx::Path glyph;
    glyph.moveTo({cx + 5, cy + 4});
    glyph.lineTo({cx + 5, cy - 1});
    glyph.lineTo({cx - 5, cy - 1});
    // A second subpath draws the arrow head, with its tip on the point where the bent line ends.
    glyph.moveTo({cx - 2, cy + 2});
    glyph.lineTo({cx - 5, cy - 1});
    glyph.lineTo({cx - 2, cy - 4});
    context.stroke(glyph, gfx::Color::white());
}

}  // namespace

std::array<Rect, 6> WordScrambleGame::tileFrames(Size size) {
    // The 46 is two side margins of 8 and five gaps of 6. At a width of 346 each tile is 50 wide,
    // and the last runs from 288 to 338, which leaves the right margin of 8.
    const double w = (size.width - 46) / 6;
    std::array<Rect, 6> frames;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i] = Rect(8 + static_cast<double>(i) * (w + 6), size.height - 69, w, 50);
    }
    return frames;
}

Rect WordScrambleGame::submitButtonFrame(Size size) { return Rect(size.width - 36, size.height - 105, 24, 24); }

// Three or four words stand in one row of slots 41 high; five or six go into rows of three, 18
// high. Two such rows and their gap of 5 again make 41, so both layouts fill the band from y = 8
// to y = 49, with row 0 at the higher y. targetWordCount is at least 3, so the division by columns
// is never by zero.
std::vector<Rect> WordScrambleGame::wordSlotFrames(double width) const {
    const std::int64_t t = targetWordCount();
    const std::int64_t columns = t < 5 ? t : 3;
    const double sw = (width - 16 - 6 * static_cast<double>(columns - 1)) / static_cast<double>(columns);
    const double sh = t < 5 ? 41 : 18;
    std::vector<Rect> frames;
    for (std::int64_t k = 0; k < t; ++k) {
        const auto row = static_cast<double>(k / columns), column = static_cast<double>(k % columns);
        frames.emplace_back(8 + column * (sw + 6), 49 - sh - (sh + 5) * row, sw, sh);
    }
    return frames;
}

void WordScrambleGame::handleClick(Point point, Size size) {
    if (!Rect(0, 0, size.width, size.height).contains(point)) return;
    // Outside a running round a click anywhere in the view resumes or starts the game and goes no
    // further, so it cannot also type a letter. A finished run needs no case here because start
    // resets it first.
    if (state_ != GameState::running) {
        if (state_ == GameState::paused) {
            resume();
        } else {
            start();
        }
        return;
    }
    const auto tiles = tileFrames(size);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (!tiles[i].contains(point)) continue;
        if (i >= letters_.size()) return;
        const char letter = letters_[i];
        // What counts is how often the letter is used, not which tile was clicked: with the tiles
        // BUTTON and the input T, a click on either T types the second one. The keyboard can type
        // more of a letter than the tiles hold, hence >= rather than ==.
        if (std::count(input_.begin(), input_.end(), letter) >= std::count(letters_.begin(), letters_.end(), letter)) {
            return;
        }
        type(std::string(1, letter));
        return;
    }
    if (submitButtonFrame(size).contains(point)) (void)submit();
}

void WordScrambleGame::paintLetters(gfx::Context& context, Size size) const {
    const auto tiles = tileFrames(size);
    const auto taken = takenTiles(letters_, input_);
    const gfx::Font tileFont = gfx::Font::system(25, gfx::FontWeight::semibold);
    for (std::size_t i = 0; i < tiles.size() && i < letters_.size(); ++i) {
        drawBox(context, tiles[i], 10, gfx::Color::white(taken[i] ? 0.1 : 0.135),
                gfx::Color::white(taken[i] ? 0.17 : 0.25));
        context.drawTextCentered(std::string(1, letters_[i]), tileFont, taken[i] ? gfx::Color::white(0.5) : cream,
                                 tiles[i]);
    }

    const auto slots = wordSlotFrames(size.width);
    const gfx::Font slotFont = gfx::Font::system(slots.size() > 4 ? 10 : 11, gfx::FontWeight::semibold);
    for (std::size_t k = 0; k < slots.size(); ++k) {
        // Words fill the slots in the order they were found. submit empties found_ when the target
        // is reached, so a round in play has at least one dashed slot.
        const bool filled = k < found_.size();
        if (filled) {
            drawBox(context, slots[k], 10, gfx::Color::white(0.12), gfx::Color::white(0.2));
            context.drawTextCentered(found_[k], slotFont, cream, slots[k]);
        } else {
            drawBox(context, slots[k], 10, gfx::Color::white(0.045), gfx::Color::white(0.22), true);
            context.drawTextCentered("\u2014", slotFont, gfx::Color::white(0.26), slots[k]);
        }
    }
}

void WordScrambleGame::paintField(gfx::Context& context, Size size) const {
    const Rect field = inputFrame(size);
    drawBox(context, field, 10, gfx::Color::white(0.105), feedbackIsError_ ? accent : gfx::Color::white(0.23));
    // The text starts at 18 and ends at width - 44, which leaves 8 before the submit button at
    // width - 36; longer text is truncated there.
    const Rect textArea(18, field.y(), size.width - 62, field.height());
    const bool empty = input_.empty();
    const gfx::Font font = gfx::Font::system(empty ? 12 : 17, gfx::FontWeight::semibold);
    const std::string text = empty ? "Type a word" : input_;
    const double textHeight = gfx::measureText(text, font).height;
    context.drawTextTruncated(text, font, empty ? gfx::Color::white(0.5) : cream,
                              {textArea.x(), textArea.midY() - textHeight / 2}, textArea.width());
    const Rect button = submitButtonFrame(size);
    context.fillRoundedRect(button.insetBy(inset, inset), 6, accent);
    drawReturnGlyph(context, button);
}

void WordScrambleGame::draw(gfx::Context& context, Size size) const {
    gfx::SavedState saved(context);

    const Rect track = trackFrame(size);
    context.fillRoundedRect(track.insetBy(inset, inset), 1.5, gfx::Color::white(0.15));
    const double fraction = std::min(remaining_ / roundTime(), 1.0);
    if (fraction > 0) {
        context.fillRoundedRect(Rect(track.x(), track.y(), track.width() * fraction, track.height()).insetBy(inset, inset),
                                1.5, accent);
    }

    // The tiles, the slots and the field do not overlap, and only the time bar moves by itself.
    lettersPicture_.draw(context, Rect(0, 0, size.width, size.height),
                         LettersKey{letters_, input_, found_, targetWordCount()},
                         [&](gfx::Context& c) { paintLetters(c, size); });
    // A shaking field is painted directly, since its key does not contain the offset. The early
    // return keeps the resting field from being drawn over it.
    const double wobble = wobbleOffset();
    if (wobble != 0) {
        gfx::SavedState shaken(context);
        context.translate(wobble, 0);
        paintField(context, size);
        return;
    }
    fieldPicture_.draw(context, inputFrame(size), FieldKey{input_, feedbackIsError_},
                       [&](gfx::Context& c) { paintField(c, size); });
}

}  // namespace lumetto
