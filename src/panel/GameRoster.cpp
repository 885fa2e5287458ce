/*
 * Makes each table row's session and finds sessions and rows by a linear search.
 */
#include "panel/GameRoster.h"

namespace lumetto {

GameRoster::GameRoster(const GameEnvironment& environment) {
    // Entries keep the row's address, so the table must outlive the roster.
    for (const GameRow& row : gameTable()) entries_.push_back({&row, row.make(environment)});
}

GameSession* GameRoster::session(ArcadeGame game) const {
    for (const Entry& entry : entries_) {
        if (entry.row->game == game) return entry.session.get();
    }
    return nullptr;
}

const GameRow* GameRoster::row(ArcadeGame game) const {
    for (const Entry& entry : entries_) {
        if (entry.row->game == game) return entry.row;
    }
    return nullptr;
}

}  // namespace lumetto
