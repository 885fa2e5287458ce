// The 2048 puzzle: a 4 × 4 board of power-of-two tiles slid in four directions, equal tiles merging on contact.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "games/puzzle/PuzzleSession.h"
#include "games/puzzle/twenty48/Twenty48Motion.h"
#include "platform/gfx/KeptPicture.h"

namespace lumetto {

class Twenty48Game final : public PuzzleSession {
public:
    using Board = std::array<std::int64_t, 16>;

    enum class Direction { left, right, up, down };
    static constexpr std::array<Direction, 4> allDirections{Direction::left, Direction::right, Direction::up,
                                                            Direction::down};

    // The largest tile that may still merge: twice it is the largest power of two a signed 64-bit cell holds.
    static constexpr std::int64_t maxMergeable = 4611686018427387903;  // 2^62 − 1

    // The saved record, as read from a save before any check.
    struct Snapshot {
        std::int64_t version = 2;
        std::vector<std::int64_t> board;
        std::int64_t score = 0;
        std::int64_t best = 0;
        std::string state;
        std::uint64_t randomState = 0;
        bool didBeatBest = false;
    };

    // A save that decoded but breaks a rule of the game.
    struct SaveError : std::runtime_error {
        enum class Case { invalidSnapshot };
        explicit SaveError(Case c) : std::runtime_error("Invalid 2048 save."), kind(c) {}
        Case kind;
    };

    explicit Twenty48Game(std::uint64_t seed);

    // PuzzleSession
    GameState state() const override { return state_; }
    bool supportsPause() const override { return false; }
    std::int64_t score() const override;
    std::int64_t best() const override { return best_; }
    // A stored best that is not a tile value becomes the nearest one (or none).
    void setBest(std::int64_t best) override;
    bool didBeatBest() const override { return didBeatBest_; }
    Size preferredSize() const override;
    std::string accessibilitySummary() const override;
    void start() override;
    void pause() override {}  // 2048 has no pause.
    void resume() override;
    void reset() override;
    void tick(double dt) override;
    bool needsFrame() const override { return needsFrame_; }
    // Only a move sets the tiles going again.
    double restFor() const override {
        return motion_.isSettled() ? std::numeric_limits<double>::infinity() : 0;
    }
    [[nodiscard]] bool handleKey(const KeyEvent& event) override;
    void handleClick(Point point, Size size) override;
    void draw(gfx::Context& context, Size size) const override;
    [[nodiscard]] files::Bytes saveData() const override;
    std::string idleHint() const override { return "↑ ↓ ← → to move"; }

    // Slides the board; true when it changed (then a tile was spawned and onChange called).
    bool move(Direction direction);

    // Installs a save whole, or throws (the decoder's error, or SaveError) and leaves the game untouched.
    void restore(const files::Bytes& data) override;

    const Board& board() const { return board_; }
    std::uint64_t randomState() const { return randomState_; }
    const Twenty48Motion& motion() const { return motion_; }

    // Width in points that the host gives the game.
    double layoutWidth = 320;
    void setLayoutWidth(double width) override { layoutWidth = width; }
    // The desktop's wish for less motion: tiles then jump to their places.
    std::function<bool()> reducesMotion;
    bool reducingMotion() const { return reducesMotion && reducesMotion(); }

    // A tile's picture: its value, whether it is the highest and the cell's side.
    using TileKey = std::tuple<std::int64_t, bool, double>;
    struct TilePictures {
        gfx::KeptPictures<TileKey> tiles{24};
        gfx::KeptPictures<TileKey> labels{24};
    };

    // One line slid towards its first entry: equal neighbours merge once, pairs taken from the leading edge.
    static std::array<std::int64_t, 4> slideLine(const std::array<std::int64_t, 4>& line);
    static bool canMove(const Board& board);
    static std::int64_t highestTile(const Board& board);

private:
    std::uint32_t nextRandom();
    void spawnTile();
    void updateBest();
    // What the picture of resting tiles is made of.
    std::vector<std::int64_t> restingPictureKey() const;
    void changed() {
        needsFrame_ = true;
        if (onChange) onChange();
    }

    Board board_{};
    std::int64_t best_ = 0;
    GameState state_ = GameState::idle;
    bool didBeatBest_ = false;
    std::uint64_t randomState_;
    Twenty48Motion motion_;
    bool needsFrame_ = true;
    // The empty board under moving tiles, and the whole board while its tiles rest.
    mutable gfx::KeptPictures<int> boardPicture_;
    mutable gfx::KeptPictures<std::vector<std::int64_t>> restingPicture_;
    mutable TilePictures tilePictures_;
};

}  // namespace lumetto
