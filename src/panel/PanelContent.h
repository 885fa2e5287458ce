// What the panel's window and focus controller ask of the view they show (the host view implements it).
#pragma once

#include <functional>

namespace lumetto {

class View;

class PanelContent {
public:
    virtual ~PanelContent() = default;

    // The view that fills the panel window.
    virtual View& contentView() = 0;

    virtual double notchWidth() const = 0;
    virtual double notchHeight() const = 0;
    // Setting the notch width also lays the puzzle games out for the new width.
    virtual void setNotchSize(double width, double height) = 0;

    // The panel is open.
    virtual bool focused() const = 0;
    virtual void setFocused(bool focused) = 0;

    // The content size that the current screen asks for, without the notch band.
    virtual double contentWidth() const = 0;
    virtual double contentHeight() const = 0;
    // Called whenever contentWidth/contentHeight may have changed.
    std::function<void()> onContentHeightChange;

    // The key-repeat filter of the navigation keys applies only on the menu and leaderboard screens.
    virtual bool showsNavigationPage() const = 0;

    virtual void layoutChrome(double now) = 0;
    virtual void applySettings() = 0;
    virtual void wake() = 0;
    virtual void releaseAllKeys() = 0;
    virtual void pauseAllAndSave() = 0;
    virtual void dismissCelebration() = 0;
    virtual void stopShortcutRecording() = 0;
    virtual void focusEmbeddedPage() = 0;
};

}  // namespace lumetto
