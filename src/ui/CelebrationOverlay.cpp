#include "ui/CelebrationOverlay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "games/arcade/SplitMix64.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/ImageSurface.h"

namespace lumetto {

namespace {

constexpr double burstInterval = 3;
// The last burst starts before 8.5 s, so its confetti has time to fall.
constexpr double lastBurstBefore = 8.5;
constexpr double gravity = 900;
constexpr double cornerRadius = 1.6;

}  // namespace

CelebrationOverlay::CelebrationOverlay(std::function<std::uint64_t()> randomWord)
    : randomWord_(std::move(randomWord)) {}

const std::vector<gfx::Color>& CelebrationOverlay::confettiColors() {
    static const std::vector<gfx::Color> colors{gfx::Color::fromRgb255(224, 85, 39), gfx::Color::rgb(0.95, 0.86, 0.66),
                                                gfx::Color::rgb(0.96, 0.77, 0.28), gfx::Color::rgb(0.9, 0.45, 0.3)};
    return colors;
}

void CelebrationOverlay::show(const std::string& message, bool reduceMotion, RunNumber run) {
    confettiEnabled_ = !reduceMotion;
    run_ = run;
    messages_ = {message};
    if (pendingRank_ && run != 0 && pendingRank_->run == run) messages_.push_back(rankMessage(pendingRank_->rank));
    // A rank kept for another run has no celebration left to join.
    pendingRank_.reset();
    messageIndex_ = 0;
    messageElapsed_ = 0;
    elapsed_ = 0;
    nextBurst_ = 0;
    dismissed_ = false;
    particles_.clear();
    setNeedsDisplay();
}

void CelebrationOverlay::setRank(std::int64_t rank, RunNumber run) {
    if (run == 0) return;
    if (!isActive() || run != run_) {
        pendingRank_ = PendingRank{run, rank};
        return;
    }
    if (messages_.size() == 1) {
        messages_.push_back(rankMessage(rank));
    } else {
        messages_[1] = rankMessage(rank);
    }
}

void CelebrationOverlay::dismiss() {
    dismissed_ = true;
    particles_.clear();
    pendingRank_.reset();
    setNeedsDisplay();
}

std::optional<std::string> CelebrationOverlay::currentMessage() const {
    if (!isActive() || messageIndex_ >= messages_.size()) return std::nullopt;
    return messages_[messageIndex_];
}

void CelebrationOverlay::tick(double dt) {
    if (!isActive()) return;
    elapsed_ += dt;
    if (elapsed_ >= duration) {
        dismiss();
        return;
    }
    if (confettiEnabled_) {
        // Where the pieces were and where they are now: nothing else of the panel changes.
        dirtyCells_.assign(dirtyCells_.size(), false);
        markPieces();
        // Several bursts at once after a long frame.
        while (nextBurst_ <= elapsed_ && nextBurst_ < lastBurstBefore) {
            burst();
            nextBurst_ += burstInterval;
        }
        updateParticles(dt);
        markPieces();
        invalidateMarkedCells();
    }
    // The message shows in the host's control bar, which repaints itself when it changes.
    if (messages_.size() >= 2) {
        messageElapsed_ += dt;
        if (messageElapsed_ >= messageInterval) {
            messageElapsed_ = 0;
            messageIndex_ = (messageIndex_ + 1) % messages_.size();
        }
    }
}

double CelebrationOverlay::restFor() const {
    if (!isActive()) return std::numeric_limits<double>::infinity();
    if (!particles_.empty()) return 0;
    double rest = duration - elapsed_;
    if (confettiEnabled_ && nextBurst_ < lastBurstBefore) rest = std::min(rest, nextBurst_ - elapsed_);
    if (messages_.size() >= 2) rest = std::min(rest, messageInterval - messageElapsed_);
    return std::max(rest, 0.0);
}

Rect CelebrationOverlay::pieceBox(const Particle& p) {
    // Half the diagonal reaches every corner at any turn; a point more for the antialiased edge.
    const double reach = std::hypot(p.size.width, p.size.height) / 2 + 1;
    return Rect(p.position.x - reach, p.position.y - reach, 2 * reach, 2 * reach);
}

void CelebrationOverlay::markPieces() {
    const Rect b = bounds();
    const int columns = std::max(1, static_cast<int>(std::ceil(b.width() / cellSize)));
    const int rows = std::max(1, static_cast<int>(std::ceil(b.height() / cellSize)));
    if (columns != cellColumns_ || dirtyCells_.size() != static_cast<std::size_t>(columns) * rows) {
        cellColumns_ = columns;
        dirtyCells_.assign(static_cast<std::size_t>(columns) * rows, false);
    }
    for (const Particle& p : particles_) {
        const Rect box = pieceBox(p).intersection(b);
        if (box.isEmpty()) continue;
        const int x0 = std::clamp(static_cast<int>(std::floor(box.minX() / cellSize)), 0, columns - 1);
        const int x1 = std::clamp(static_cast<int>(std::floor(box.maxX() / cellSize)), 0, columns - 1);
        const int y0 = std::clamp(static_cast<int>(std::floor(box.minY() / cellSize)), 0, rows - 1);
        const int y1 = std::clamp(static_cast<int>(std::floor(box.maxY() / cellSize)), 0, rows - 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) dirtyCells_[static_cast<std::size_t>(y) * columns + x] = true;
    }
}

void CelebrationOverlay::invalidateMarkedCells() {
    // A few long strips instead of a box per piece: the window's dirty region stays simple to clip to.
    const Rect b = bounds();
    const int columns = cellColumns_;
    const int rows = columns > 0 ? static_cast<int>(dirtyCells_.size()) / columns : 0;
    std::vector<Rect> strips;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns;) {
            if (!dirtyCells_[static_cast<std::size_t>(y) * columns + x]) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < columns && dirtyCells_[static_cast<std::size_t>(y) * columns + x]) ++x;
            strips.push_back(Rect(start * cellSize, y * cellSize, (x - start) * cellSize, cellSize).intersection(b));
        }
    }
    setNeedsDisplayInRects(strips);
}

double CelebrationOverlay::randomReal(double lo, double hi) {
    FunctionWordSource source{randomWord_};
    return drawReal(source, lo, hi);
}

void CelebrationOverlay::burst() {
    const Rect b = bounds();
    spray(Point{5, b.height() - 2}, 1);
    spray(Point{b.width() - 5, b.height() - 2}, -1);
}

void CelebrationOverlay::spray(Point origin, double direction) {
    const auto& colors = confettiColors();
    for (int i = 0; i < particlesPerSpray; ++i) {
        Particle p;
        // The order of the draws is part of the confetti's look: speed, rise, turn, spin, size, colour, life.
        const double speed = randomReal(40, 260);
        p.vy = -randomReal(380, 640);
        p.rotation = randomReal(0, 2 * std::numbers::pi);
        p.spin = randomReal(-9, 9);
        p.size.width = randomReal(5, 9);
        p.size.height = randomReal(7, 12);
        FunctionWordSource source{randomWord_};
        p.color = colors[drawIndex(source, colors.size())];
        p.life = randomReal(1.7, 2.4);
        p.position = origin;
        p.vx = direction * speed;
        particles_.push_back(p);
    }
}

void CelebrationOverlay::updateParticles(double dt) {
    for (Particle& p : particles_) {
        p.vy += gravity * dt;
        p.rotation += p.spin * dt;
        p.position.x += p.vx * dt;
        p.position.y += p.vy * dt;
        p.age += dt;
    }
    const double floor = bounds().height() + 40;
    std::erase_if(particles_, [floor](const Particle& p) { return p.age >= p.life || p.position.y > floor; });
}

void CelebrationOverlay::draw(gfx::Context& context, const Rect& dirty) {
    if (!isActive()) return;
    const double scale = context.deviceScale();
    for (Particle& p : particles_) {
        const double left = p.life - p.age;
        if (!(left > 0)) continue;
        if (!dirty.intersects(pieceBox(p))) continue;
        // Two device pixels of clear margin round the piece keep its edge soft when the picture is turned, and
        // need no clip.
        const double margin = 2 / scale;
        const Point corner{-p.size.width / 2 - margin, -p.size.height / 2 - margin};
        if (!p.picture || p.pictureScale != scale) {
            gfx::ImageSurface surface(Size{p.size.width + 2 * margin, p.size.height + 2 * margin}, scale);
            {
                gfx::Context painter = surface.context();
                painter.fillRoundedRect(Rect(margin, margin, p.size.width, p.size.height), cornerRadius, p.color);
            }
            p.picture = surface.toImage();
            p.pictureScale = scale;
            if (p.picture) p.pictureSize = p.picture->size();
        }
        // Each piece fades out over the last half second of its life.
        const double alpha = std::min(2 * left, 1.0);
        gfx::SavedState saved(context);
        context.translate(p.position.x, p.position.y);
        context.rotate(p.rotation);
        if (p.picture) {
            // Pixel for pixel: the picture's whole pixels reach a little beyond the far margins.
            context.drawClearEdgedImage(*p.picture, Rect(corner, p.pictureSize), alpha);
        } else {
            context.fillRoundedRect(Rect(-p.size.width / 2, -p.size.height / 2, p.size.width, p.size.height),
                                    cornerRadius, p.color.withAlpha(alpha));
        }
    }
}

}  // namespace lumetto
