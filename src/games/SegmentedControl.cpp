/*
 * Draws the control as layers painted over one another: track, inner shade and hairline, knob,
 * then labels. Sizes come from one shared style, while the caller supplies the rectangle, segment
 * width and knob position. Slots and knob position are both counted in segments, so a fraction
 * places either between two of them and a slide needs no state here.
 */
#include "games/SegmentedControl.h"

#include "platform/gfx/Context.h"

#include <algorithm>
#include <cmath>

namespace lumetto {

const SegmentedControlStyle& SegmentedControlStyle::standard() {
    static const SegmentedControlStyle style;
    return style;
}

double SegmentedControlStyle::segmentWidth(const std::vector<std::string>& labels) const {
    double widest = 0;
    for (const auto& label : labels) widest = std::max(widest, gfx::measureText(label, font).width);
    // Labels 20 and 30.2 points wide give 30.2 + 14 = 44.2, so 45; an empty list still gives 14.
    return std::ceil(widest + 2 * labelPadding);
}

void drawSegmentedControl(gfx::Context& context, const std::vector<SegmentLabel>& labels, gfx::Color trackColor,
                          bool clipsLabelsToKnob, const Rect& rect, double segmentWidth, double knobPosition) {
    const auto& style = SegmentedControlStyle::standard();
    const double r = style.height / 2, i = style.inset;
    const auto track = gfx::Path::roundedRect(rect, r);
    context.fill(track, trackColor);
    {
        gfx::SavedState saved(context);
        context.clip(track);
        // The top 1.5 points darken and fade downwards: a shade inside the track's upper edge.
        context.fillLinearGradient(Rect(rect.minX(), rect.maxY() - 1.5, rect.width(), 1.5),
                                   {{0, gfx::Color::black(0.28)}, {1, gfx::Color::black(0)}}, -90);
        context.setLineWidth(1);
        // Half a point inside the edge, the 1-point line fits within the clip; on the edge its
        // outer half would be lost.
        context.stroke(gfx::Path::roundedRect(rect.insetBy(0.5, 0.5), r - 0.5), gfx::Color::white(1, 0.06));
    }
    const Rect knobRect(rect.minX() + i + segmentWidth * knobPosition, rect.minY() + i, segmentWidth,
                        rect.height() - 2 * i);
    const auto knob = gfx::Path::roundedRect(knobRect, r - i);
    {
        // The saved state ends the shadow with the knob, so the labels cast none.
        gfx::SavedState saved(context);
        context.setShadow({{0, -0.5}, 1, gfx::Color::black(0.22)});
        context.fill(knob, gfx::Color::white(0.95));
    }

    const gfx::Color light = gfx::Color::white(0.72), dark = gfx::Color::white(0.12);
    auto segmentRect = [&](const SegmentLabel& label) {
        return Rect(rect.minX() + i + segmentWidth * label.slot, rect.minY(), segmentWidth, rect.height());
    };
    auto drawLabels = [&](auto colorOf) {
        for (const auto& label : labels) {
            if (label.alpha <= 0) continue;
            context.drawTextCentered(label.text, style.font, colorOf(label).multipliedAlpha(label.alpha),
                                     segmentRect(label));
        }
    };
    // Light text goes down first, then dark text over it inside the knob, so a label under the
    // knob's edge is split between both colours.
    if (clipsLabelsToKnob) {
        drawLabels([&](const SegmentLabel&) { return light; });
        gfx::SavedState saved(context);
        context.clip(knob);
        drawLabels([&](const SegmentLabel&) { return dark; });
    } else {
        drawLabels([&](const SegmentLabel& label) {
            // With the knob at 0.25, slot 0 is 0.75 dark, slot 1 is 0.25 dark and slot 2 stays
            // light.
            return light.blended(std::max(0.0, 1 - std::fabs(knobPosition - label.slot)), dark);
        });
    }
}

}  // namespace lumetto
