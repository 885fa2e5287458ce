// The snake on the game seam: turns from the arrows and W A S D, clicks that steer, the frame step with the
// head's catch-up, and the save slot.
#pragma once

#include "games/GameSession.h"
#include "games/arcade/ArcadeSnapshot.h"
#include "games/RunnerAppearance.h"
#include "games/arcade/snake/SnakeDrawing.h"
#include "games/arcade/snake/SnakeGame.h"

namespace lumetto {

class SnakeSession final : public GameSession {
public:
    static constexpr double contentHeight = 132;

    explicit SnakeSession(std::uint64_t seed);

    SnakeGame& game() { return game_; }
    const SnakeGame& game() const { return game_; }
    const SnakeHeadCatchUp& headCatchUp() const { return catchUp_; }
    RunnerAppearance appearance;

    // A point of the game area in board points: the board is centred and stands 6 points up.
    static Point boardPoint(Point point, Size area);

    // GameSession
    GameState state() const override { return game_.state; }
    std::int64_t score() const override { return game_.score; }
    std::int64_t best() const override { return game_.best; }
    void setBest(std::int64_t best) override { game_.best = arcadesave::validBest(best); }
    bool didBeatBest() const override { return game_.didBeatBest; }
    void perform(GameControlAction action) override;
    [[nodiscard]] bool keyDown(const KeyEvent& event) override;
    void mouseDown(Point point, Size size) override;
    void setLayoutWidth(double width) override { layoutWidth_ = width; }
    Size preferredSize() const override { return {layoutWidth_, contentHeight}; }
    void tick(double dt, bool panelOpen) override;
    bool needsFrame() const override { return needsFrame_; }
    double restFor() const override;
    void draw(gfx::Context& context, Size size) const override;
    void setAppearance(const RunnerAppearance& look) override { appearance = look; }
    [[nodiscard]] files::Bytes saveData() const override;
    void restore(const files::Bytes& payload) override;
    std::int64_t phase() const override { return game_.level(); }
    std::string accessibilitySummary() const override { return "snake game"; }

private:
    void attach();

    SnakeGame game_;
    SnakeHeadCatchUp catchUp_;
    double layoutWidth_ = 320;
    bool needsFrame_ = true;
    mutable SnakePictures pictures_;
};

}  // namespace lumetto
