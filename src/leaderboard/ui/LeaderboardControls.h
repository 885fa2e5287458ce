// The small views the leaderboard pages are built from: a flat button with a focus and hover highlight, a
// focusable inert row, a flipped container for the board, text labels, and the inset rule of the name fields.
// None of them owns leaderboard data; the panel fills them and decides what a press or a key does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gfx/KeptPicture.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Text.h"
#include "platform/view/TextField.h"
#include "platform/view/View.h"
#include "motion/HighlightAnimator.h"

namespace lumetto {

namespace gfx {
class Image;
class SvgIcon;
}  // namespace gfx

class PhosphorIcon;

// The accent of the page's primary action: sRGB (224, 85, 39).
inline constexpr gfx::Color leaderboardAccent = gfx::Color::fromRgb255(224, 85, 39);

class LeaderboardButton : public View {
public:
    // The colours `updateAppearance` applies for a set of flags at highlight progress p.
    struct Appearance {
        gfx::Color content;
        gfx::Color background;
        // The tint of the header button's icon views.
        gfx::Color icon;
    };
    static Appearance appearanceFor(bool isSubmitControl, bool isHeaderControl, bool currentPlayer, bool selected,
                                    double progress);

    explicit LeaderboardButton(std::string title);

    HighlightAnimator highlight;
    std::function<void()> onPress;
    // Every key press that reaches the button while it has the focus; answers whether it was taken.
    std::function<bool(const KeyEvent&)> onKey;
    bool isSubmitControl = false;
    bool isHeaderControl = false;
    bool currentPlayer = false;
    double cornerRadius = 9;
    std::string accessibilityLabel;
    std::string accessibilityHelp;

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    // A picture drawn at 20 × 20 before the title (the game selector's icon).
    void setLeadingImage(std::shared_ptr<gfx::Image> image);
    // A template icon drawn alone in the content tint, without the title.
    void setTemplateIcon(std::shared_ptr<gfx::SvgIcon> icon, Size size);
    // An icon view inside the button, kept centred when the button resizes; header buttons tint it.
    PhosphorIcon& addIconView(std::unique_ptr<PhosphorIcon> icon);
    bool isEnabled() const { return enabled_; }
    // Disabled buttons show at alpha 0.4 and take neither clicks, hover nor the focus.
    void setEnabled(bool enabled);
    const Appearance& appearance() const { return appearance_; }
    void updateAppearance();
    // The focused look at once, with no tween (a rebuilt page keeps the selector's highlight).
    void showSelectedImmediately();
    // What a click does once released inside: runs `onPress`.
    void pressed();

    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() const override { return enabled_ && !isHiddenOrHasHiddenAncestor(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool keyDown(const KeyEvent& event) override;
    void mouseDown(const MouseEvent& event) override;
    void mouseDragged(const MouseEvent&) override {}
    void mouseUp(const MouseEvent& event) override;
    void mouseEntered(const MouseEvent& event) override;
    void mouseExited(const MouseEvent& event) override;
    void draw(gfx::Context& context, const Rect& dirty) override;
    void layout() override;
    // Named by its label, or its title when it has none; what it holds is no element of its own.
    std::optional<AccessibilityElement> accessibilityElement() const override;
    bool accessibilityPress() override;

private:
    void paint(gfx::Context& context) const;

    std::vector<std::unique_ptr<PhosphorIcon>> iconViews_;
    std::string title_;
    std::shared_ptr<gfx::Image> leadingImage_;
    std::shared_ptr<gfx::SvgIcon> templateIcon_;
    Size templateIconSize_;
    bool enabled_ = true;
    bool tracking_ = false;
    Appearance appearance_;
    // Size, corner, title, colours, look, leading image, template icon and its size.
    gfx::KeptViewPicture<std::tuple<double, double, double, std::string, gfx::Color, gfx::Color, bool,
                                    const gfx::Image*, const gfx::SvgIcon*, Size>>
        picture_;
};

// A row that takes the focus and nothing else: its background rises from white 0.09 to 0.2 while focused.
class LeaderboardReadOnlyRow : public View {
public:
    explicit LeaderboardReadOnlyRow(Rect frame = {});

    HighlightAnimator highlight;
    std::function<bool(const KeyEvent&)> onKey;
    std::string accessibilityLabel;

    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() const override { return !isHiddenOrHasHiddenAncestor(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool keyDown(const KeyEvent& event) override;
    void mouseDown(const MouseEvent& event) override;
    void draw(gfx::Context& context, const Rect& dirty) override;
    std::optional<AccessibilityElement> accessibilityElement() const override;

private:
    // Size, fill.
    gfx::KeptViewPicture<std::tuple<double, double, gfx::Color>> picture_;
};

// The board's container: rows are laid out from the top. The rows and all they hold stay one picture while
// none of them changes, so that a frame copies the board once instead of every label, avatar and row.
class LeaderboardDocumentView : public View {
public:
    using View::View;
    bool isFlipped() const override { return true; }
    // Set while the board loads: the placeholders have nothing to read, so the board says what it waits for.
    std::optional<AccessibilityElement> accessibilityElement() const override;

    std::string accessibilityLabel;

protected:
    void displayContent(gfx::Context& context, const Rect& dirty) override;

private:
    // Size and the content revision of the subtree.
    gfx::KeptViewPicture<std::tuple<double, double, std::uint64_t>> picture_;
};

// A plain filled view: the loading placeholders, the live dot and the profile card.
class LeaderboardFill : public View {
public:
    LeaderboardFill(Rect frame, gfx::Color color, double cornerRadius)
        : View(frame), color(color), cornerRadius(cornerRadius) {}
    gfx::Color color;
    double cornerRadius;
    bool isFlipped() const override { return true; }
    void draw(gfx::Context& context, const Rect& dirty) override;

private:
    // Size, corner, colour.
    gfx::KeptViewPicture<std::tuple<double, double, double, gfx::Color>> picture_;
};

// A text label: wrapping up to `maxLines` lines from the top, or, when `verticallyCentered`, centred in its
// height; one line is cut with an ellipsis at the end. It never takes the focus.
class LeaderboardLabel : public View {
public:
    LeaderboardLabel(Rect frame, std::string text, gfx::Font font, gfx::Color color);

    std::string text;
    gfx::Font font;
    gfx::Color color;
    gfx::TextAlignment alignment = gfx::TextAlignment::left;
    bool verticallyCentered = false;
    int maxLines = 3;
    gfx::Color background = gfx::Color::clear();
    double cornerRadius = 0;
    std::string accessibilityLabel;

    bool isFlipped() const override { return true; }
    void draw(gfx::Context& context, const Rect& dirty) override;
    // Static text named by its label or its text, its tool tip the help; none while it shows nothing.
    std::optional<AccessibilityElement> accessibilityElement() const override;

private:
    void paint(gfx::Context& context) const;

    // Size, text and every field that shapes its picture.
    gfx::KeptViewPicture<std::tuple<double, double, std::string, gfx::Font, gfx::Color, gfx::TextAlignment, bool, int,
                                    gfx::Color, double>>
        picture_;
};

// The text area of the name fields: 10 points in from the left, vertically centred, with 10 + `trailingInset`
// points kept free on the right for a control laid over the field's end.
struct LeaderboardTextCell {
    double trailingInset = 0;

    Rect textRect(const Rect& frame, double naturalHeight) const;
    // The field's insets for this cell.
    void applyTo(TextField::Style& style) const;
};

}  // namespace lumetto
