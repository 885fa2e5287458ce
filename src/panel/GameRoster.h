// The roster of game sessions: one per row of the game table, made once and kept for the run.
#pragma once

#include <memory>
#include <vector>

#include "games/GameTable.h"

namespace lumetto {

class GameRoster {
public:
    struct Entry {
        const GameRow* row;
        std::unique_ptr<GameSession> session;
    };

    explicit GameRoster(const GameEnvironment& environment);

    // The session of a game, or null while the game has no row.
    GameSession* session(ArcadeGame game) const;
    const GameRow* row(ArcadeGame game) const;
    // In table order: the order of frame steps and save passes.
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

}  // namespace lumetto
