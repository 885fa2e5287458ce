// The clock, main queue and settings file a GameView runs on, made the shared ones for a test's lifetime.
#pragma once

#include "app/AppSettings.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainQueue.h"
#include "support/TempDir.h"

namespace lumetto::testing {

struct GameViewServices {
    GameViewServices() {
        Clock::setShared(&clock);
        MainQueue::setShared(&queue);
        Defaults::setShared(&defaults);
    }
    ~GameViewServices() {
        Defaults::setShared(nullptr);
        MainQueue::setShared(nullptr);
        Clock::setShared(nullptr);
    }
    GameViewServices(const GameViewServices&) = delete;
    GameViewServices& operator=(const GameViewServices&) = delete;

    TempDir dir;
    ManualClock clock;
    ManualQueue queue{clock};
    Defaults defaults{dir.path() / "defaults.json"};
    AppSettings settings{defaults};
};

}  // namespace lumetto::testing
