#include "ui/HighlightAnimator.h"

#include <utility>

#include "platform/base/Clock.h"

namespace lumetto {

namespace {

std::function<bool()>& reduceMotionQuery() {
    static std::function<bool()> query;
    return query;
}

int frameDepth = 0;
std::optional<bool> frameAnswer;

}  // namespace

bool reduceMotion() {
    if (frameDepth > 0 && frameAnswer) return *frameAnswer;
    const auto& query = reduceMotionQuery();
    const bool answer = query ? query() : false;
    if (frameDepth > 0) frameAnswer = answer;
    return answer;
}

ReduceMotionFrame::ReduceMotionFrame() { ++frameDepth; }

ReduceMotionFrame::~ReduceMotionFrame() {
    if (--frameDepth == 0) frameAnswer.reset();
}

void setReduceMotionQuery(std::function<bool()> query) { reduceMotionQuery() = std::move(query); }

}  // namespace lumetto
