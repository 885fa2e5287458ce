// The rows of the settings page, each with its own control (a toggle, the shortcut's key-cap pill, the display
// choice, the buddy swatches or the update button), and the page's Quit button.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "motion/Motion.h"
#include "platform/base/MainQueue.h"
#include "platform/gfx/KeptPicture.h"
#include "ui/HighlightAnimator.h"
#include "ui/PageSettings.h"
#include "platform/view/PhosphorIcon.h"

namespace lumetto {

enum class SettingsRow : std::uint8_t {
    quietMode,
    shortcut,
    interfaceSounds,
    farmNotifications,
    display,
    buddyStyle,
    softwareUpdate
};
inline constexpr std::array<SettingsRow, 7> allSettingsRows{
    SettingsRow::quietMode,  SettingsRow::shortcut,   SettingsRow::interfaceSounds, SettingsRow::farmNotifications,
    SettingsRow::display,    SettingsRow::buddyStyle, SettingsRow::softwareUpdate};

std::string_view iconName(SettingsRow row);
std::string_view title(SettingsRow row);
std::string_view helpLine(SettingsRow row);
bool isToggle(SettingsRow row);

// The update controller's state as the page shows it; the shell fills it from the controller.
struct SettingsUpdateStatus {
    bool readyToInstall = false;
    // Available, downloading or ready: a version is on offer.
    bool offersVersion = false;
    std::string statusText{};
    std::string buttonTitle = "Check";
    friend bool operator==(const SettingsUpdateStatus&, const SettingsUpdateStatus&) = default;
};

class SettingsRowView : public View {
public:
    static constexpr const char* recordingHelp = "Press the new shortcut, or Esc to cancel";
    static constexpr const char* rejectedHelp = "Add Super, Ctrl, or Alt, or double-tap a modifier";
    // Short enough to fit beside a long chord's key cap.
    static constexpr const char* takenHelp = "Taken by another program";

    SettingsRowView(SettingsRow row, PageSettings& settings);
    ~SettingsRowView() override;

    const SettingsRow row;
private:
    PageSettings& settings_;

public:
    HighlightAnimator highlight{&reduceMotion};
    std::function<void()> onClick;
    std::function<void(int)> onChoose;
    PhosphorIcon icon;
    SettingsUpdateStatus updateState;
    // None while no shortcut is recorded; false while recording, true after a rejected key.
    std::optional<bool> shortcutState;
    // The hot key of the open shortcut is held by another program.
    bool shortcutTaken = false;

    // Brings the control to the current setting.
    void refresh(bool animated);
    // Steps the knob, the segment and the dot to now (media time).
    void advanceAnimations();

    std::string titleText() const;
    std::string helpText() const;
    std::string accessibilityValue() const;
    double knobValue() const { return knob_.value(); }
    double segmentValue() const { return segment_.value(); }
    const ResponseSpring& dot() const { return dot_; }
    bool isBlinking() const;
    bool isAnimating() const { return timer_.has_value(); }

    // The choice under a point of the row (own coordinates), on the display and buddy rows only.
    std::optional<int> displayIndex(Point point) const;
    std::optional<int> buddyIndex(Point point) const;
    Rect displayTrackRect() const;
    double displaySegmentWidth() const;
    double firstSwatchX() const { return bounds().width() - 12 - 14 - 88; }
    Rect shortcutPillRect() const;
    // The width the title and help lines may take: from x 38 to a gap before the row's control.
    double textRoom() const;

    void layout() override;
    void draw(gfx::Context& context, const Rect& dirty) override;
    void mouseDown(const MouseEvent& event) override;
    void mouseEntered(const MouseEvent& event) override;
    void mouseExited(const MouseEvent& event) override;
    // A check box for the toggles, a button for the shortcut, a radio group for the choices.
    std::optional<AccessibilityElement> accessibilityElement() const override;
    bool accessibilityPress() override;

private:
    bool dotMoves() const;
    bool blinkPending(double now) const;
    void startAnimationTimer();
    void stopAnimationTimer();
    void tick();
    void drawToggle(gfx::Context& context, double value) const;
    void drawShortcutPill(gfx::Context& context) const;
    void drawUpdatePill(gfx::Context& context) const;
    void drawSwatches(gfx::Context& context) const;
    void paint(gfx::Context& context) const;

    EasedTween knob_{0.15, 0, 0, 0.58, 1, 0, 0, EasedTween::finished};
    double knobTime_;
    std::optional<MainQueue::TaskId> timer_;
    EasedTween segment_{0.15, 0, 0, 0.58, 1, 0, 0, EasedTween::finished};
    ResponseSpring dot_;
    bool blinkArmed_ = false;
    double blinkStart_ = -1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Size, highlight, knob and segment; dot; title, help, pill and update texts; recording, buddy, blink.
    gfx::KeptViewPicture<std::tuple<std::array<double, 5>, double, std::string, std::string, std::string, std::string,
                                    int, int, bool>>
        picture_;
};

class SettingsQuitButton : public View {
public:
    SettingsQuitButton();

    HighlightAnimator highlight{&reduceMotion};
    PhosphorIcon icon;
    std::function<void()> onClick;

    static double preferredWidth();
    void layout() override;
    void draw(gfx::Context& context, const Rect& dirty) override;
    void mouseDown(const MouseEvent& event) override;
    void mouseEntered(const MouseEvent& event) override;
    void mouseExited(const MouseEvent& event) override;
    std::optional<AccessibilityElement> accessibilityElement() const override;
    bool accessibilityPress() override;

private:
    // Size and highlight.
    gfx::KeptViewPicture<std::tuple<double, double, double>> picture_;
};

}  // namespace lumetto
