// The idle farm on the game seam: the buddy walks a 20 × 12 tile world of three buildings and 32 beds; an action
// bar offers what the place allows; the focus moves between walking, the bar and the host's Back; the "farm" slot.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "games/idle/IdleSession.h"
#include "games/idle/PictureCache.h"
#include "games/idle/farm/FarmEconomy.h"
#include "motion/Motion.h"

namespace lumetto {

namespace gfx {
class Image;
class SvgIcon;
}

class FarmGame final : public IdleSession {
public:
    static constexpr int columns = 20;
    static constexpr int rows = 12;
    static constexpr double tileSize = 22;
    static constexpr double width = 560;
    static constexpr double stepInterval = 0.14;
    static constexpr double feedbackDuration = 2.5;

    struct Interaction {
        enum class Kind { plot, shop, silo, workshop, field };
        Kind kind = Kind::plot;
        int plot = 0;  // for `plot` only
        friend bool operator==(const Interaction& a, const Interaction& b) {
            return a.kind == b.kind && (a.kind != Kind::plot || a.plot == b.plot);
        }
    };

    struct BarItem {
        std::string title;
        std::string subtitle;
        std::string iconName;
        bool isEnabled = false;
        std::string detail;
        bool showsCoin = false;
        std::optional<std::int64_t> level;
        std::optional<std::int64_t> ownedSeeds;
    };

    // The panel layout for an area of the given size (origin bottom-left, y up).
    struct Layout {
        double barHeight = 0;
        Rect bar;
        Rect map;
        Rect previousPage;
        Rect nextPage;
        Rect strip;
        std::vector<Rect> items;
        // The centre of a (possibly fractional) tile, 22 points per tile.
        Point tileCenter(Point tile) const;
    };

    // A snapshot that decoded but breaks a bound of the game.
    struct SaveError : std::runtime_error {
        SaveError() : std::runtime_error("Invalid farm snapshot.") {}
    };

    static Point plotTile(int plot);
    static std::string durationText(double seconds);

    explicit FarmGame(const GameEnvironment& environment);

    // GameSession
    [[nodiscard]] bool keyDown(const KeyEvent& event) override;
    void keyUp(const KeyEvent& event) override;
    void releaseAllKeys() override { stopWalking(); }
    void mouseDown(Point point, Size size) override;
    Size preferredSize() const override;
    void draw(gfx::Context& context, Size size) const override;
    void prepareToDraw() override;
    [[nodiscard]] files::Bytes saveData() const override;
    void restore(const files::Bytes& payload) override { restore(payload, now()); }
    std::string accessibilitySummary() const override;
    std::string accessibilityAnnouncement() const override { return feedback; }
    void scroll(double delta) override;
    void advanceClock() override { advanceEconomy(); }
    int readyHarvestCount() const override { return economy.readyPlotCount(); }
    std::optional<Date> nextRipeningTime() const override { return economy.nextRipeningDate(); }

    void advanceEconomy();
    bool update(Date now, double dt) override;
    double stillFor() const override;
    void restore(const files::Bytes& payload, Date now);
    void stopWalking();
    void step(keys::KeyCode direction);
    void updateInteraction();
    void clampSelection();
    void syncPage(bool animated);
    void performAction(std::int64_t count);
    bool isPlantableBed() const;

    Layout layout(Size size) const;
    std::vector<BarItem> barItems() const;
    std::vector<int> siloCrops() const;
    std::string pageTitle() const;
    std::string pageDetail() const;

    // The pictures of the "Farm/" entries and the coin, looked up once; null where the pack has none.
    const std::map<std::string, std::shared_ptr<gfx::Image>>& images() const;
    // The page controls' caret icon ("caret-left-bold"), held once found; null without the resources.
    const gfx::SvgIcon* pageCaret() const;

    FarmEconomy economy;
    // The terrain picture of the drawing and its key, rebuilt when what it shows changes.
    mutable std::shared_ptr<gfx::Image> terrainCache;
    mutable std::string terrainCacheKey;
    // The drawing's parts kept between frames.
    mutable idledrawing::PictureCache pictureCache;
    Point playerPosition{3, 4};
    Point targetPosition{3, 4};
    std::optional<Point> destination;
    std::vector<keys::KeyCode> heldKeys;
    double stepElapsed = 0;
    double checkpointElapsed = 0;
    int selectedSeed = 0;
    int selectedItem = 0;
    bool barFocused = false;
    bool backFocused() const { return backFocused_; }
    int purchasedSeedCount = 0;
    std::optional<int> lastPurchasedCrop;
    std::string feedback;
    double feedbackAge = 10;
    double walkPhase = 0;
    Interaction interaction;
    Spring pageSpring;

private:
    void step(Date now, double dt);
    // The payload with the given economy in place of the farm's own.
    files::Bytes encodedWith(const FarmEconomy& state) const;
    // What of the picture changes by itself: the buddy, the bar's page, the beds' stages, the selected bed's
    // growth and time left, and the feedback's fade.
    std::string movingPicture() const;
    double feedbackOpacity() const;
    void setBackFocused(bool focused);
    void setFeedback(std::string sentence, bool notify);
    void jumpPage();
    void moveSelection(int delta);
    void changed() {
        if (onChange) onChange();
    }

    bool backFocused_ = false;
    mutable std::optional<std::map<std::string, std::shared_ptr<gfx::Image>>> images_;
    mutable std::optional<std::shared_ptr<gfx::SvgIcon>> pageCaret_;
};

}  // namespace lumetto
