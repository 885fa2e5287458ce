// The falling-blocks game on the game seam: its held keys, rotate and drop keys, clicks, frame step and slot.
#pragma once

#include <set>
#include <vector>

#include "games/GameSession.h"
#include "games/arcade/blocks/BlocksGame.h"

namespace lumetto {

class BlocksSession final : public GameSession {
public:
    static constexpr double contentHeight = 212;

    explicit BlocksSession(std::uint64_t seed);

    BlocksGame& game() { return game_; }
    const BlocksGame& game() const { return game_; }
    const std::set<keys::KeyCode>& heldKeys() const { return heldKeys_; }
    // What the model reported in the last frame, for sounds and animations.
    const std::vector<BlocksGame::Cue>& frameCues() const { return frameCues_; }
    // The inset of the header row inside the notch band, which the preview lines up with.
    double headerInset() const;

    // GameSession
    GameState state() const override { return game_.state; }
    std::int64_t score() const override { return game_.score; }
    std::int64_t best() const override { return game_.best; }
    void setBest(std::int64_t best) override { game_.best = best; }
    bool didBeatBest() const override { return game_.didBeatBest; }
    void perform(GameControlAction action) override;
    [[nodiscard]] bool keyDown(const KeyEvent& event) override;
    void keyUp(const KeyEvent& event) override;
    void releaseAllKeys() override;
    void mouseDown(Point point, Size size) override;
    void setLayoutWidth(double width) override { layoutWidth_ = width; }
    Size preferredSize() const override { return {layoutWidth_, contentHeight}; }
    void setNotchHeight(double height) override { notchHeight_ = height; }
    void tick(double dt, bool panelOpen) override;
    void draw(gfx::Context& context, Size size) const override;
    [[nodiscard]] files::Bytes saveData() const override;
    void restore(const files::Bytes& payload) override;
    std::int64_t phase() const override { return std::max<std::int64_t>(game_.lines / 10, 0); }
    std::string accessibilitySummary() const override;

private:
    void attach();
    void performFromKey(GameControlAction action);
    void updateHeldInputs();

    BlocksGame game_;
    std::set<keys::KeyCode> heldKeys_;
    std::vector<BlocksGame::Cue> frameCues_;
    double layoutWidth_ = 320;
    double notchHeight_ = 32;
};

}  // namespace lumetto
