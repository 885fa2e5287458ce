/*
 * Helpers that place pictures and single lines of text inside a rectangle. A coin amount is first
 * laid out as two rectangles, one for the coin and one for its text, and then drawn through the
 * same picture and line helpers that stand alone. Layout is kept apart from drawing, so positions
 * can be worked out without a context.
 */
#include "games/idle/IdleDrawing.h"

#include <algorithm>
#include <cmath>

namespace lumetto::idledrawing {

Rect aspectFitRect(double imageWidth, double imageHeight, const Rect& target) {
    // Written as a negated test so that NaN is caught along with zero and negative sizes.
    if (!(imageWidth > 0) || !(imageHeight > 0)) return Rect();
    // The smaller ratio wins, so the whole image fits: 100 × 50 in a 40 × 40 target scales by 0.4
    // to 40 × 20, centred.
    const double scale = std::min(target.width() / imageWidth, target.height() / imageHeight);
    const double w = imageWidth * scale, h = imageHeight * scale;
    return Rect(target.midX() - w / 2, target.midY() - h / 2, w, h);
}

// Returns false when there is no image, so a caller can draw something in its place.
bool drawPicture(gfx::Context& context, const gfx::Image* image, const Rect& rect, double alpha) {
    if (!image) return false;
    gfx::SavedState saved(context);
    context.setInterpolation(gfx::Interpolation::none);
    const Size size = image->size();
    context.drawImage(*image, aspectFitRect(size.width, size.height, rect), alpha);
    return true;
}

void drawLine(gfx::Context& context, std::string_view text, const gfx::Font& font, gfx::Color color, const Rect& rect,
              gfx::TextAlignment alignment) {
    if (text.empty() || rect.width() <= 0) return;
    const gfx::TextMetrics metrics = gfx::measureText(text, font);
    // Text too long for the rectangle counts as exactly its width, so it starts at the left edge
    // under every alignment.
    const double width = std::min(metrics.width, rect.width());
    double x = rect.minX();
    if (alignment == gfx::TextAlignment::center) x = rect.midX() - width / 2;
    if (alignment == gfx::TextAlignment::right) x = rect.maxX() - width;
    const Point origin{x, rect.midY() - metrics.height / 2};
    // A line that fits draws from the shared layout instead of laying itself out again.
    if (metrics.width <= rect.width()) {
        context.drawText(text, font, color, origin);
    } else {
        context.drawTextTruncated(text, font, color, origin, rect.width());
    }
}

CoinAmountLayout coinAmountLayout(std::string_view text, const gfx::Font& font, Alignment alignment, const Rect& rect,
                                  double size, double gap) {
    // Rounded up so that the text's rectangle is no narrower than the text, which drawLine() would
    // otherwise cut short. A text 30.2 wide gets 31, and with size 12 and gap 3 the total is 46.
    // In a rectangle too narrow for coin and gap the text's width is 0 and drawLine() draws
    // nothing.
    const double textWidth =
        std::min(std::ceil(gfx::measureText(text, font).width), std::max(rect.width() - size - gap, 0.0));
    const double total = size + gap + textWidth;
    double x = rect.minX();
    if (alignment == Alignment::center) x = rect.midX() - total / 2;
    if (alignment == Alignment::right) x = rect.maxX() - total;
    return {Rect(x, rect.midY() - size / 2, size, size), Rect(x + size + gap, rect.minY(), textWidth, rect.height())};
}

void drawCoinAmount(gfx::Context& context, const gfx::Image* coin, std::string_view text, gfx::Color color,
                    Alignment alignment, const Rect& rect, double size, gfx::FontWeight weight,
                    std::optional<double> gap) {
    const gfx::Font font = gfx::Font::monospacedDigitSystem(size, weight);
    const CoinAmountLayout layout =
        coinAmountLayout(text, font, alignment, rect, size, gap.value_or(size >= 20 ? 6 : 3));
    // The coin takes the text colour's alpha, so both fade together. Without a coin the text keeps
    // its place.
    if (coin) drawPicture(context, coin, layout.coin, color.alpha);
    drawLine(context, text, font, color, layout.text);
}

}  // namespace lumetto::idledrawing
