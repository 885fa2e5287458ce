// The host view's harvest watch: the farm fields ready to harvest across the roster, the badge and spoken hint
// they give the menu, and the wall-clock timer that wakes the closed panel when the next field ripens.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "panel/GameView.h"

namespace lumetto {

void GameView::refreshHarvestState() {
    int ready = 0;
    for (const auto& entry : roster_.entries()) ready += entry.session->readyHarvestCount();
    if (ready != readyFieldCount_) {
        readyFieldCount_ = ready;
        refreshHarvestBadge();
    }
    scheduleRipeningTimer();
}

void GameView::scheduleRipeningTimer() {
    MainQueue* queue = MainQueue::sharedIfAny();
    if (!queue) return;
    if (ripeningTimer_) queue->cancel(*ripeningTimer_);
    ripeningTimer_.reset();
    std::optional<Date> next;
    for (const auto& entry : roster_.entries()) {
        auto at = entry.session->nextRipeningTime();
        if (at && (!next || at->sinceReference < next->sinceReference)) next = at;
    }
    if (!next) return;
    // Wall-clock time: the closed panel's loop is at rest, so only this timer wakes the badge.
    const double delay = std::max(0.0, next->sinceReference - environment_.now().sinceReference) + 0.05;
    std::weak_ptr<GameView*> weak = self_;
    ripeningTimer_ = queue->postAfter(delay, [weak] {
        auto strong = weak.lock();
        if (!strong || !*strong) return;
        GameView& view = **strong;
        view.ripeningTimer_.reset();
        for (const auto& entry : view.roster_.entries()) entry.session->advanceClock();
        view.refreshHarvestState();
    });
}

void GameView::systemDidWake() {
    for (const auto& entry : roster_.entries()) entry.session->advanceClock();
    refreshHarvestState();
    wake();
}

void GameView::refreshHarvestBadge() {
    const bool ready = settings_.farmNotifications() && readyFieldCount_ > 0;
    menuView_->setReadyCropCount(ready ? readyFieldCount_ : 0);
    if (reduceMotion()) (void)chrome_.stepHarvestBadge(ready ? readyFieldCount_ : 0, true, 0);
    const std::string hint = settings_.openShortcutPlayHint();
    accessibilityHelp_ = ready ? std::to_string(readyFieldCount_) + " garden beds are ready to harvest. " + hint : hint;
    wake();
    setNeedsDisplay();
}

}  // namespace lumetto
