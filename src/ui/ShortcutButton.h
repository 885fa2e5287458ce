// A borderless button drawn as round key caps followed by a caption ("Space to play", "F to favorite").
#pragma once

#include "platform/gfx/KeptPicture.h"
#include "platform/view/View.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace lumetto {

class ShortcutButton : public View {
public:
    ShortcutButton(std::string shortcut = "", std::string caption = "");

    // The caps separated by single spaces; "Space" is one cap drawn as the space-bar mark.
    std::string shortcut;
    std::string caption;
    double keyWidth = 16;
    double keyGap = 2;
    std::string accessibilityLabel;
    std::function<void()> onClick;

    void setShortcut(const std::string& text);
    void setCaption(const std::string& text);
    std::vector<std::string> keyCaps() const;
    double keysWidth() const;
    double preferredWidth() const;

    bool isPressed() const { return pressed_; }
    void draw(gfx::Context& context, const Rect& dirty) override;
    void mouseDown(const MouseEvent& event) override;
    void mouseUp(const MouseEvent& event) override;
    // Named by its label, or by its caps and caption when it has none.
    std::optional<AccessibilityElement> accessibilityElement() const override;
    bool accessibilityPress() override;

private:
    void paint(gfx::Context& context) const;
    Rect capRect(std::size_t index) const;
    // Where a cap's label sits: centred on its ink; none for a label without ink.
    static std::optional<Point> capTextBaseline(const std::string& cap, const Rect& rect);
    Point captionOrigin() const;
    // The bounds and every glyph's ink, measured again only when what it depends on changes.
    Rect inkArea() const;
    Rect measureInkArea() const;

    bool pressed_ = false;
    // Size, caps, caption, cap width and gap, pressed; laid out from text widths, the button rarely sits on whole
    // pixels, so its picture is kept for its offset within a pixel.
    gfx::KeptPictures<std::tuple<double, double, std::string, std::string, double, double, bool>> picture_{2};
    // The ink area for the size, caps, caption, cap width and gap it was measured for.
    struct MeasuredInk {
        Size size;
        std::string shortcut, caption;
        double keyWidth = 0, keyGap = 0;
        Rect area;
    };
    mutable std::optional<MeasuredInk> ink_;
};

}  // namespace lumetto
