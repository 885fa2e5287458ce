// A settable wall clock, an environment over it and key events, for the idle games' tests.
#pragma once

#include <filesystem>

#include "games/GameSession.h"
#include "platform/assets/GameAssets.h"

namespace lumetto::idletest {

struct Clock {
    Date now{800000000};
};

inline GameEnvironment environment(Clock& clock, bool reduceMotion = false) {
    GameEnvironment env;
    env.now = [&clock] { return clock.now; };
    env.randomWord = [] { return std::uint64_t{7}; };
    env.reducesMotion = [reduceMotion] { return reduceMotion; };
    return env;
}

// The pictures the build packs into its resources, loaded once per test program.
inline const GameAssets& builtPack() {
    static const GameAssets pack =
        GameAssets::loadFromResources(std::filesystem::path(LUMETTO_BINARY_DIR) / "resources");
    return pack;
}

inline GameEnvironment withPictures(Clock& clock, bool reduceMotion = false) {
    GameEnvironment env = environment(clock, reduceMotion);
    env.pictures = &builtPack();
    return env;
}

inline KeyEvent key(keys::KeyCode code, keys::ModifierFlags modifiers = 0, bool repeat = false) {
    KeyEvent event;
    event.keyCode = code;
    event.modifiers = modifiers;
    event.isRepeat = repeat;
    return event;
}

}  // namespace lumetto::idletest
