// The idle miner on the game seam: focus among five places, strikes and purchases from keys, clicks and the
// wheel, the short texts and little animations the drawing shows, and the "miner" slot (the economy's save).
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "games/idle/IdleSession.h"
#include "games/idle/PictureCache.h"
#include "games/idle/miner/MinerEconomy.h"
#include "motion/Motion.h"

namespace lumetto {

namespace gfx {
class Image;
}

class MinerGame final : public IdleSession {
public:
    static constexpr double contentWidth = 500;
    static constexpr double contentHeight = 314;
    static constexpr std::size_t maxIndicators = 32;
    static constexpr double indicatorLifetime = 0.9;

    enum class Focus { mining = 0, upgrades = 1, equipment = 2, quantity = 3, back = 4 };

    struct ClickIndicator {
        std::string text;
        double age = 0;
    };

    struct ShopRow {
        std::string title;
        std::string price;
        std::string iconName;
        bool isAffordable = false;
        std::string detail;
        std::string ownedText;
    };

    // 1, 10 and Max (0: as many as the balance buys).
    static constexpr std::array<std::int64_t, 3> bulkQuantities{1, 10, 0};
    static const std::array<const char*, MinerEconomy::upgradeCount>& upgradeIcons();
    static const std::array<const char*, MinerEconomy::producerCount>& producerIcons();

    explicit MinerGame(const GameEnvironment& environment);

    // GameSession
    [[nodiscard]] bool keyDown(const KeyEvent& event) override;
    void mouseDown(Point point, Size size) override;
    Size preferredSize() const override { return {contentWidth, contentHeight}; }
    void draw(gfx::Context& context, Size size) const override;
    void prepareToDraw() override;
    [[nodiscard]] files::Bytes saveData() const override;
    void restore(const files::Bytes& payload) override;
    std::string accessibilitySummary() const override;
    std::string accessibilityAnnouncement() const override { return announcement; }
    void scroll(double delta) override;
    void advanceClock() override { advanceEconomy(); }

    void advanceEconomy();
    // The per-frame step while the miner is shown.
    bool update(Date now, double dt) override;
    double stillFor() const override;
    void activate();
    void strike();
    void focusDidChange();

    std::string balanceText() const;
    std::string rateText() const;
    std::string strikeText() const;
    static std::string priceText(const MinerNumber& price);
    std::vector<ShopRow> upgradeRows() const;
    std::vector<ShopRow> equipmentRows() const;
    double pickaxeSway() const;

    // The pictures of the "Miner/" entries, looked up once; null where the pack has none.
    const std::map<std::string, std::shared_ptr<gfx::Image>>& sprites() const;

    MinerEconomy economy;
    std::string announcement;
    Focus focus = Focus::mining;
    int selectedUpgrade = 0;
    int selectedProducer = 0;
    int producerOffset = 0;
    int bulkIndex = 0;
    double strikeAge = std::numeric_limits<double>::infinity();
    std::deque<ClickIndicator> clickIndicators;
    double pickaxePhase = 0;
    Spring bulkSpring;
    double sinceCheckpoint = 0;
    std::optional<std::string> displayedBalance;
    double balanceDisplayElapsed = 0;
    // The drawing's parts kept between frames.
    mutable idledrawing::PictureCache pictureCache;

private:
    void step(Date now, double dt);
    // What of the picture changes by itself: the shown balance, the shown prices and whether they are affordable,
    // the unlocked machines, the pickaxe, the quantity knob and the strike indicators.
    std::string movingPicture() const;
    void setFocus(Focus next);
    void moveEquipmentSelection(int delta);
    void refreshDisplayedBalance() { displayedBalance = economy.balance.floored().formatted(); }
    void changed() {
        if (onChange) onChange();
    }

    mutable std::optional<std::map<std::string, std::shared_ptr<gfx::Image>>> sprites_;
};

}  // namespace lumetto
