/*
 * Keeps one program-wide query and runs it afresh at each read, so a changed wish counts from the
 * next read on.
 */
#include "ui/HighlightAnimator.h"

#include <utility>

#include "platform/base/Clock.h"

namespace lumetto {

namespace {

// Built on first use, so start-up order does not matter.
std::function<bool()>& reduceMotionQuery() {
    static std::function<bool()> query;
    return query;
}

}  // namespace

bool reduceMotion() {
    const auto& query = reduceMotionQuery();
    return query ? query() : false;
}

void setReduceMotionQuery(std::function<bool()> query) { reduceMotionQuery() = std::move(query); }

}  // namespace lumetto
