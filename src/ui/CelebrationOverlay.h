// The "New best!" celebration: confetti sprayed from the panel's bottom corners for nine seconds, and the
// messages (the best, then the world rank of that run) that the host shows in its control bar. It never takes
// clicks or keys.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/Color.h"
#include "platform/gfx/Image.h"
#include "platform/view/View.h"

namespace lumetto {

class CelebrationOverlay final : public View {
public:
    // Identifies the run a celebration or a rank belongs to; 0 belongs to no run.
    using RunNumber = std::uint64_t;

    struct Particle {
        Point position;  // centre, flipped coordinates
        double vx = 0, vy = 0;  // points per second; negative vy moves up
        double rotation = 0;
        double spin = 0;
        Size size;
        gfx::Color color;
        double age = 0;
        double life = 0;
        // The piece's picture at full opacity, upright, for the device scale it was made for; turned and faded
        // as it is copied.
        std::shared_ptr<const gfx::Image> picture;
        double pictureScale = 0;
        Size pictureSize;
    };

    static constexpr double duration = 9;
    static constexpr double messageInterval = 1;
    static constexpr int particlesPerSpray = 70;

    // `randomWord` is the unseeded source the confetti draws from.
    explicit CelebrationOverlay(std::function<std::uint64_t()> randomWord);

    // Starts (or restarts) a celebration of `run`; a rank already reported for that run joins its messages.
    void show(const std::string& message, bool reduceMotion, RunNumber run = 0);
    // The world rank of `run`: shown when that run's celebration is on, else kept for it; never shown on the
    // celebration of another run.
    void setRank(std::int64_t rank, RunNumber run);
    void tick(double dt);
    bool isActive() const { return elapsed_ < duration && !dismissed_; }
    // How long what it shows stays as it is: none while pieces fly; between bursts, until the next burst, the
    // next message or the end; endless when inactive.
    double restFor() const;
    void dismiss();
    std::optional<std::string> currentMessage() const;

    static std::string rankMessage(std::int64_t rank) { return "#" + std::to_string(rank) + " in the world"; }
    static const std::vector<gfx::Color>& confettiColors();

    const std::vector<Particle>& particles() const { return particles_; }
    const std::vector<std::string>& messages() const { return messages_; }
    RunNumber run() const { return run_; }

    bool isFlipped() const override { return true; }
    View* hitTest(Point) override { return nullptr; }
    void draw(gfx::Context& context, const Rect& dirty) override;

private:
    void burst();
    void spray(Point origin, double direction);
    void updateParticles(double dt);
    // The box round a piece at any turn.
    static Rect pieceBox(const Particle& p);
    // Marks the cells of the overlay that the pieces' boxes touch; the marked cells are then repainted.
    void markPieces();
    void invalidateMarkedCells();
    double randomReal(double lo, double hi);

    std::function<std::uint64_t()> randomWord_;
    std::vector<Particle> particles_;
    std::vector<std::string> messages_;
    std::size_t messageIndex_ = 0;
    double messageElapsed_ = 0;
    double elapsed_ = std::numeric_limits<double>::max();
    double nextBurst_ = 0;
    bool confettiEnabled_ = true;
    bool dismissed_ = false;
    RunNumber run_ = 0;
    struct PendingRank {
        RunNumber run;
        std::int64_t rank;
    };
    std::optional<PendingRank> pendingRank_;
    static constexpr double cellSize = 16;
    int cellColumns_ = 0;
    std::vector<bool> dirtyCells_;
};

}  // namespace lumetto
