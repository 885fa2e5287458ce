// Draw-one Klondike with unlimited passes through the stock, an undo history, a running score and an endless
// series of deals: completing one banks a bonus and deals again.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "games/puzzle/PuzzleSession.h"
#include "platform/gfx/KeptPicture.h"

namespace lumetto {

class SolitaireGame final : public PuzzleSession {
public:
    struct Card {
        std::int64_t suit = 0;  // 0…3 = ♠ ♥ ♦ ♣; 1 and 2 are red
        std::int64_t rank = 1;  // 1 ace … 13 king
        bool faceUp = false;
        bool isRed() const { return suit == 1 || suit == 2; }
        friend bool operator==(const Card&, const Card&) = default;
    };

    struct Position {
        std::int64_t pile = 0;   // 0…12
        std::int64_t index = 0;  // place in the pile, 0 at the bottom
        friend bool operator==(const Position&, const Position&) = default;
    };

    static constexpr std::int64_t stock = 0, waste = 1, firstFoundation = 2, lastFoundation = 5, firstColumn = 6,
                                  lastColumn = 12, pileCount = 13;
    static constexpr std::size_t historyLimit = 200;
    static constexpr std::int64_t dealBonus = 1000;

    struct Board {
        // The last card of a pile is its top.
        std::array<std::vector<Card>, 13> piles;
        std::int64_t deal = 1;
        std::int64_t completedScore = 0;
        std::uint64_t seed = 0;
        friend bool operator==(const Board&, const Board&) = default;
    };

    // The restore's one error for every refused document.
    struct SaveError : std::runtime_error {
        static constexpr const char* domain = "SolitaireSave";
        static constexpr int code = 1;
        SaveError() : std::runtime_error("Invalid Solitaire save.") {}
    };

    explicit SolitaireGame(std::uint64_t seed);

    // PuzzleSession
    GameState state() const override { return state_; }
    bool supportsPause() const override { return false; }
    std::int64_t score() const override;
    std::int64_t best() const override { return best_; }
    void setBest(std::int64_t best) override { best_ = std::max<std::int64_t>(best, 0); }
    bool didBeatBest() const override { return didBeatBest_; }
    Size preferredSize() const override;
    std::string accessibilitySummary() const override;
    std::string accessibilityAnnouncement() const override { return message_; }
    void start() override;
    void pause() override {}  // Solitaire has no clock to stop.
    void resume() override;
    void reset() override;
    void tick(double) override {}
    // Nothing on the table moves by itself: only input changes it.
    bool needsFrame() const override { return false; }
    double restFor() const override { return std::numeric_limits<double>::infinity(); }
    [[nodiscard]] bool handleKey(const KeyEvent& event) override;
    void handleClick(Point point, Size size) override;
    void draw(gfx::Context& context, Size size) const override;
    [[nodiscard]] files::Bytes saveData() const override;

    void drawFromStock();
    void select(std::int64_t pile, std::int64_t index);
    void activateCursor();
    void moveToFoundation();
    void undo();
    bool canPick(std::int64_t pile, std::int64_t index) const;
    bool canMove(std::int64_t from, std::int64_t index, std::int64_t to) const;
    bool move(std::int64_t from, std::int64_t index, std::int64_t to);

    // Installs a save whole, or throws (the decoder's error, or SaveError) and leaves the game untouched.
    void restore(const files::Bytes& data) override;
    // The board rules of a save; the empty table of deal 1 only when allowed.
    static bool isValidBoard(const Board& board, bool allowEmpty);
    // Whether the cards from `from` to the top are face up, each one rank below the card under it, in
    // alternating colours.
    static bool isRun(const std::vector<Card>& pile, std::size_t from);

    const Board& board() const { return board_; }
    const std::deque<Board>& history() const { return history_; }
    const Position& cursor() const { return cursor_; }
    const std::optional<Position>& held() const { return held_; }
    const std::string& message() const { return message_; }

    static std::string rankLabel(std::int64_t rank);
    static std::string suitSymbol(std::int64_t suit);
    static std::string pileName(std::int64_t pile);

    // Width in points that the host gives the game.
    double layoutWidth = 320;
    void setLayoutWidth(double width) override { layoutWidth = width; }

private:
    void dealCards();
    void pushHistory();
    void updateBest();
    void moveCursorSideways(int step);
    void moveCursorDown();
    void moveCursorUp();
    void changed() {
        if (onChange) onChange();
    }
    void paintTable(gfx::Context& context, Size size) const;
    // Everything the table's picture is made of.
    std::vector<std::int64_t> pictureKey() const;

    GameState state_ = GameState::idle;
    Board board_;
    std::deque<Board> history_;
    Position cursor_;
    std::optional<Position> held_;
    std::int64_t best_ = 0;
    bool didBeatBest_ = false;
    std::string message_;
    mutable gfx::KeptPictures<std::vector<std::int64_t>> table_;
};

}  // namespace lumetto
