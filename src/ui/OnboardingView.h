// The first-run page, one stage at a time: a welcome that names the open shortcut, the keyboard legend, the
// permission to see keys while another program is focused, and the public player name with its avatar.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/base/MainQueue.h"
#include "platform/gfx/KeptPicture.h"
#include "platform/view/TextField.h"
#include "ui/HighlightAnimator.h"
#include "ui/PageSettings.h"
#include "platform/view/PhosphorIcon.h"

namespace lumetto {

namespace gfx {
class Image;
}

// A pill-shaped button of the onboarding page; the page keeps the keyboard focus and marks one as focused.
class OnboardingButton : public View {
public:
    explicit OnboardingButton(std::string label);

    std::function<void()> onClick;
    HighlightAnimator highlight{&reduceMotion};
    const std::string label;

    bool isFocused() const { return focused_; }
    void setFocused(bool focused);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    void draw(gfx::Context& context, const Rect& dirty) override;
    void mouseDown(const MouseEvent& event) override;
    void mouseEntered(const MouseEvent& event) override;
    void mouseExited(const MouseEvent& event) override;
    std::optional<AccessibilityElement> accessibilityElement() const override;
    bool accessibilityPress() override;

private:
    bool focused_ = false;
    bool enabled_ = true;
    // Size, highlight, alpha.
    gfx::KeptViewPicture<std::tuple<double, double, double, double>> picture_;
};

// What the page needs of the program around it.
struct OnboardingServices {
    // Whether keys can be seen while another program is focused.
    std::function<bool()> isAccessibilityTrusted;
    // Asks the desktop for that permission; may stay empty.
    std::function<void()> requestAccessibility;
    // The public-name rule, and the trimming applied before it.
    std::function<bool(std::string_view)> isValidName;
    std::function<std::string(std::string_view)> trimmedName;
    // The avatar drawn for a seed; none draws nothing.
    std::function<std::shared_ptr<gfx::Image>(const std::string&)> avatarImage;
    // A fresh avatar seed (a lower-cased random UUID).
    std::function<std::string()> makeAvatarSeed;
};

class OnboardingView : public View {
public:
    enum class Stage { welcome = 0, keyboard = 1, accessibility = 2, playerName = 4 };
    // 0, 1, 2 and 4 are stages; every other value is none.
    static std::optional<Stage> stageFromRaw(int raw);
    static int rawValue(Stage stage) { return static_cast<int>(stage); }
    static std::string_view title(Stage stage);
    static double height(Stage stage);
    // The folder and name of the stage's icon.
    static std::pair<std::string_view, std::string_view> icon(Stage stage);

    struct Piece {
        enum class Kind { text, key };
        Kind kind = Kind::text;
        std::string text;
        friend bool operator==(const Piece&, const Piece&) = default;
    };
    // The body sentence of a stage, with the key caps of the open shortcut.
    static std::vector<Piece> sentence(Stage stage, const OpenShortcut& shortcut);

    static constexpr const char* invalidNameMessage = "Use 3 to 16 allowed characters.";

    OnboardingView(PageSettings& settings, OnboardingServices services);
    ~OnboardingView() override;

    std::function<void()> onAdvance;
    std::function<void()> onOpenAccessibility;
    std::function<void()> onAccessibilityLater;
    std::function<void(const std::string& name, const std::string& avatarSeed)> onJoin;
    std::function<void()> onEscape;
    std::function<void()> onHeightChange;

    Stage stage() const { return stage_; }
    void setStage(Stage stage);
    double preferredHeight() const { return height(stage_); }
    void focusFirstControl();
    // The host's answer to a join: none when the name was saved (or kept for later), else the message.
    void showJoinResult(const std::optional<std::string>& error);

    // The buttons the keyboard cycles through, in order.
    std::vector<OnboardingButton*> focusableButtons();
    int focusedIndex() const { return focusedIndex_; }
    OnboardingButton& continueButton() { return continueButton_; }
    OnboardingButton& settingsButton() { return settingsButton_; }
    OnboardingButton& notNowButton() { return notNowButton_; }
    TextField& nameField() { return nameField_; }
    const std::string& validation() const { return validation_; }
    const std::string& suggestedName() const { return suggestedName_; }
    const std::string& avatarSeed() const { return avatarSeed_; }
    bool isBusy() const { return isBusy_; }
    bool lastPermission() const { return lastPermission_; }
    bool isPolling() const { return permissionTimer_.has_value(); }
    // One tick of the permission poll.
    void checkPermission();

    bool acceptsFirstResponder() const override { return true; }
    bool keyDown(const KeyEvent& event) override;
    void layout() override;
    void draw(gfx::Context& context, const Rect& dirty) override;

private:
    bool trusted() const;
    void updateControls();
    void refreshFocus();
    void focusButton(int index);
    void moveFocus(int delta);
    void continueTapped();
    void openSettingsTapped();
    void submitName();
    void loadIcon();
    void restartPermissionPoll();
    void stopPermissionPoll();
    void schedulePermissionTick();
    bool nameFieldCommand(TextField::Command command);
    void drawBody(gfx::Context& context, double W, double H) const;
    void drawLegend(gfx::Context& context, double H) const;
    void paint(gfx::Context& context) const;

    PageSettings& settings_;
    OnboardingServices services_;
    Stage stage_ = Stage::welcome;
    OnboardingButton continueButton_{"Continue"};
    OnboardingButton settingsButton_{"Open System Settings"};
    OnboardingButton notNowButton_{"Not now"};
    TextField nameField_;
    PhosphorIcon titleIcon_{"", gfx::Color::white(0.62)};
    std::string suggestedName_;
    std::string avatarSeed_;
    bool isBusy_ = false;
    std::string validation_;
    int focusedIndex_ = 0;
    std::optional<MainQueue::TaskId> permissionTimer_;
    bool lastPermission_ = false;
    Rect avatarFrame_;
    // Size, stage, sentence, permission, avatar, validation.
    gfx::KeptViewPicture<std::tuple<double, double, Stage, std::vector<Piece>, bool, std::string, std::string>>
        picture_;
    std::shared_ptr<OnboardingView*> self_ = std::make_shared<OnboardingView*>(this);
};

// A key cap drawn inside text: the text in 10 pt semibold on a rounded rectangle 16 points high.
Size keyCapSize(std::string_view text);
void drawKeyCap(gfx::Context& context, std::string_view text, Point origin);

}  // namespace lumetto
