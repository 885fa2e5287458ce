// The one renderer of every segmented control: a pill track of equal segments, a light knob and a label each.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Text.h"

#include <string>
#include <vector>

namespace lumetto {

namespace gfx {
class Context;
}

struct SegmentedControlStyle {
    double height = 20;
    double inset = 1;
    double labelPadding = 7;
    gfx::Font font = gfx::Font::system(10, gfx::FontWeight::medium);

    static const SegmentedControlStyle& standard();
    // The widest label plus padding on both sides, rounded up to a whole point.
    double segmentWidth(const std::vector<std::string>& labels) const;
};

struct SegmentLabel {
    std::string text;
    double slot = 0;   // segments from the left; fractional while sliding
    double alpha = 1;  // not drawn at 0 or below
};

void drawSegmentedControl(gfx::Context& context, const std::vector<SegmentLabel>& labels, gfx::Color trackColor,
                          bool clipsLabelsToKnob, const Rect& rect, double segmentWidth, double knobPosition);

}  // namespace lumetto
