// The desktop's reduce-motion wish as the interface reads it.
#pragma once

#include <functional>

#include "motion/HighlightAnimator.h"
#include "motion/Motion.h"
#include "platform/base/MainQueue.h"
#include "platform/gfx/Color.h"

namespace lumetto {

// Whether the desktop asks for reduced motion; every animation then jumps to its end. The host installs the real
// query; without one the answer is no.
bool reduceMotion();
void setReduceMotionQuery(std::function<bool()> query);

}  // namespace lumetto
