// What the game menu reads and writes of the user's choices: the favourite games.
#pragma once

#include <set>

#include "games/GameCatalogue.h"

namespace lumetto {

class MenuSettings {
public:
    virtual ~MenuSettings() = default;
    virtual std::set<ArcadeGame> favoriteGames() const = 0;
    virtual void toggleFavorite(ArcadeGame game) = 0;
};

}  // namespace lumetto
