// The panel's chrome: the header in the notch band (cabinet icon, the closed strip's key cap and harvest badge)
// and the round buttons. A view over the whole panel that takes only the clicks its buttons take.
#pragma once

#include <memory>
#include <string>

#include "platform/view/View.h"
#include "ui/GameControlBar.h"
#include "ui/GameMenuControls.h"
#include "ui/ScoreBadge.h"

namespace lumetto {

namespace gfx {
class Image;
}

class PanelChrome final : public View {
public:
    // What the header shows, set by the host before it draws.
    struct Header {
        double notchWidth = 200, notchHeight = 32;
        // The width the current screen asks for: the icon slides from the band's middle to its corner with it.
        double contentWidth = 320;
        bool open = false;
        std::string keyCapText;
    };

    PanelChrome();

    SettingsButton backButton{"arrow-left-bold", "Back to games", 11};
    SettingsButton settingsButton;
    SettingsButton leaderboardButton{"trophy-fill", "Leaderboards", 14};
    ScoreBadge bestBadge{"medal-fill", "Best score", GameControlBar::gold};

    Header header;
    // Moves the harvest badge towards shown (a count above zero) or hidden; true while it still moves.
    bool stepHarvestBadge(int readyCount, bool reduceMotion, double dt);
    double harvestBadgeProgress() const { return harvestBadgeProgress_; }

    // The closed strip's key cap for a shortcut's text: its width, kept to the strip's right end, and its font size.
    struct KeyCapLayout {
        double width;
        double fontSize;
    };
    static KeyCapLayout keyCapLayout(const std::string& text, double stripWidth);

    View* hitTest(Point point) override;
    void draw(gfx::Context& context, const Rect& dirty) override;

private:
    std::shared_ptr<gfx::Image> cabinetIconImage(double width, double height);

    // The art is decoded again only when the size or scale changes: its enlarged picture is larger than the icon.
    bool cabinetArtMissing_ = false;
    struct CabinetIcon {
        std::shared_ptr<gfx::Image> image;
        double width = 0, height = 0, scale = 0;
    } cabinetIcon_;
    double harvestBadgeProgress_ = 0;
    int harvestBadgeCount_ = 0;
};

}  // namespace lumetto
