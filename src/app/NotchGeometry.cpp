/*
 * Derives the band size and the chosen screen purely from the screen descriptions passed in,
 * keeping no state between calls.
 */
#include "app/NotchGeometry.h"

namespace lumetto {

NotchSize notchSize(const ScreenInfo& screen) {
    NotchSize size{32, 200};
    if (screen.safeAreaTopInset > 0) size.height = screen.safeAreaTopInset;
    // The width is the gap between the two areas: a left one ending at 660 and a right one
    // starting at 850 give 190. With only one of them the default width stays, whatever the
    // height.
    if (screen.auxiliaryTopLeftArea && screen.auxiliaryTopRightArea)
        size.width = screen.auxiliaryTopRightArea->minX() - screen.auxiliaryTopLeftArea->maxX();
    return size;
}

std::optional<ScreenInfo> screenForChoice(DisplayChoice choice, const std::vector<ScreenInfo>& screens) {
    const ScreenInfo* builtIn = nullptr;
    const ScreenInfo* firstExternal = nullptr;
    const ScreenInfo* primaryExternal = nullptr;
    for (const ScreenInfo& screen : screens) {
        if (screen.isBuiltIn) {
            if (!builtIn) builtIn = &screen;
            continue;
        }
        if (!firstExternal) firstExternal = &screen;
        if (screen.isPrimary && !primaryExternal) primaryExternal = &screen;
    }
    const ScreenInfo* externalPick = primaryExternal ? primaryExternal : firstExternal;
    // The candidates point into the caller's vector, so the pick is returned as a copy.
    const ScreenInfo* pick =
        choice == DisplayChoice::builtIn ? (builtIn ? builtIn : externalPick) : (externalPick ? externalPick : builtIn);
    if (!pick) return std::nullopt;
    return *pick;
}

}  // namespace lumetto
