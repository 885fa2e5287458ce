// The runner on the game seam: the jump keys held, the court's size, the frame step and the save slot.
#pragma once

#include <memory>
#include <set>

#include "games/GameSession.h"
#include "games/arcade/ArcadeSnapshot.h"
#include "games/RunnerAppearance.h"
#include "games/arcade/runner/Game.h"
#include "games/arcade/runner/StreetSprite.h"

namespace lumetto {

class RunnerSession final : public GameSession {
public:
    static constexpr double courtHeight = 105;
    // The runner's left edge on the court.
    static constexpr double runnerX = 40;

    explicit RunnerSession(const GameEnvironment& environment);

    Game& game() { return game_; }
    const Game& game() const { return game_; }
    const std::set<keys::KeyCode>& jumpInputs() const { return jumpInputs_; }
    RunnerAppearance appearance;

    // Space or ↑ pressed and released; the first key down jumps (or resumes a paused run).
    void pressJumpInput(keys::KeyCode code);
    void releaseJumpInput(keys::KeyCode code);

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
    void mouseUp() override { releaseJumpInput(keys::mouseButton); }
    void setLayoutWidth(double width) override { layoutWidth_ = width; }
    Size preferredSize() const override { return {layoutWidth_, courtHeight}; }
    void tick(double dt, bool panelOpen) override;
    bool needsFrame() const override { return needsFrame_; }
    std::optional<Rect> changedArea() const override;
    double restFor() const override;
    void draw(gfx::Context& context, Size size) const override;
    void prepareToDraw() override;
    void setAppearance(const RunnerAppearance& look) override { appearance = look; }
    [[nodiscard]] files::Bytes saveData() const override;
    void restore(const files::Bytes& payload) override;
    std::int64_t phase() const override;
    std::string difficulty() const override;
    std::string accessibilitySummary() const override { return "runner game"; }

private:
    // What the model is handed rather than saving: the draws, the sprite table and the best callback.
    void attach();

    GameEnvironment environment_;
    std::unique_ptr<StreetSprites> sprites_;
    Game game_;
    std::set<keys::KeyCode> jumpInputs_;
    double layoutWidth_ = 320;
    bool needsFrame_ = true;
    // The highest point the pictures before and after the last tick reach above the ground.
    double changedTop_ = courtHeight;
};

}  // namespace lumetto
