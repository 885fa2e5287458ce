// What the host view records of play: visits, active time and the end of each run.
#pragma once

#include <cstdint>
#include <optional>

#include "games/GameCatalogue.h"
#include "platform/base/Clock.h"

namespace lumetto {

class UsageRecording {
public:
    virtual ~UsageRecording() = default;
    virtual void recordVisit(ArcadeGame game, Date at) = 0;
    virtual void addActiveTime(double seconds, ArcadeGame game) = 0;
    virtual void recordRunEnd(ArcadeGame game, std::optional<std::int64_t> score, bool finished) = 0;
};

}  // namespace lumetto
