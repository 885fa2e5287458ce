// The shooter on the game seam: held move and fire keys, clicks and the pointer, the court's size, the frame
// step and the save slot.
#pragma once

#include <set>

#include "games/GameSession.h"
#include "games/arcade/ArcadeSnapshot.h"
#include "games/RunnerAppearance.h"
#include "games/arcade/shooter/ShooterDrawing.h"
#include "games/arcade/shooter/ShooterGame.h"

namespace lumetto {

class ShooterSession final : public GameSession {
public:
    static constexpr double courtHeight = 120;
    static constexpr double contentHeight = 152;

    explicit ShooterSession(std::uint64_t seed);

    ShooterGame& game() { return game_; }
    const ShooterGame& game() const { return game_; }
    const std::set<keys::KeyCode>& heldKeys() const { return heldKeys_; }
    RunnerAppearance appearance;

    // GameSession
    GameState state() const override { return game_.state; }
    std::int64_t score() const override { return game_.score; }
    std::int64_t best() const override { return game_.best; }
    void setBest(std::int64_t best) override { game_.best = arcadesave::validBest(best); }
    bool didBeatBest() const override { return game_.didBeatBest; }
    void perform(GameControlAction action) override;
    [[nodiscard]] bool keyDown(const KeyEvent& event) override;
    void keyUp(const KeyEvent& event) override;
    void releaseAllKeys() override;
    void mouseDown(Point point, Size size) override;
    void mouseMoved(Point point, Size size) override;
    void setLayoutWidth(double width) override { layoutWidth_ = width; }
    Size preferredSize() const override { return {layoutWidth_, contentHeight}; }
    void tick(double dt, bool panelOpen) override;
    bool needsFrame() const override { return needsFrame_; }
    double restFor() const override;
    void draw(gfx::Context& context, Size size) const override;
    void setAppearance(const RunnerAppearance& look) override { appearance = look; }
    [[nodiscard]] files::Bytes saveData() const override;
    void restore(const files::Bytes& payload) override;
    std::int64_t phase() const override { return game_.wave(); }
    std::string accessibilitySummary() const override;

private:
    void attach();
    // The model's held inputs from the held keys: a lone direction moves, fire keys fire.
    void updateHeldInputs();
    // A court x from a point of the game area, where the court is centred.
    double courtX(double x, double areaWidth) const { return x - (areaWidth - game_.court.width) / 2; }

    ShooterGame game_;
    std::set<keys::KeyCode> heldKeys_;
    double layoutWidth_ = 320;
    bool needsFrame_ = true;
    mutable ShooterPictures pictures_;
};

}  // namespace lumetto
