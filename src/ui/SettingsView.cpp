/*
 * Builds the settings page and runs it. Rows are made for the settings that apply at the moment;
 * keyboard and mouse input moves a selection or changes the shared PageSettings, and the rows are
 * then refreshed from there. The selection is spread over a row index and two flags, for Back and
 * Quit, and the highlights are derived from those three. While a shortcut is recorded, a key
 * monitor in the window feeds recordShortcutEvent until a shortcut is saved or the recording
 * stops. Callbacks given to the rows and the window reach the view through a shared pointer that
 * the destructor nulls.
 */
#include "ui/SettingsView.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/sound/SoundPlaying.h"

namespace lumetto {

namespace {

// Points, stacked from the top edge down. preferredHeight and layout each add these up, so a new
// element between the rows and the button has to enter both.
constexpr double rowHeight = 46, rowGap = 8, topInset = 4, quitGap = 8, quitHeight = 24, bottomInset = 8;

// Control, Option and Command; Shift alone does not make a key a shortcut.
constexpr keys::ModifierFlags commandControlOption = keys::controlFlag | keys::optionFlag | keys::commandFlag;

// F1 … F20: keys no program types with, so they may be shortcuts without a modifier.
constexpr std::array<keys::KeyCode, 20> functionKeys{122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                                     103, 111, 105, 107, 113, 106, 64, 79,  80,  90};

bool isFunctionKey(keys::KeyCode code) {
    return std::find(functionKeys.begin(), functionKeys.end(), code) != functionKeys.end();
}

// The smallest rectangle on whole points that holds r.
Rect integral(const Rect& r) {
    // The far edges are rounded up before the origin is taken off: an x range of 8.5 to 18.7
    // becomes origin 8 and width 19 − 8 = 11.
    const double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
    return Rect(x0, y0, std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0);
}

// n rows have n − 1 gaps: 3 rows give 3 × 46 + 2 × 8 = 154. The max keeps an empty list at 0
// instead of −8.
double rowsHeight(std::size_t n) {
    const double count = static_cast<double>(n);
    return count * rowHeight + std::max(count - 1, 0.0) * rowGap;
}

}  // namespace

SettingsView::SettingsView(PageSettings& settings, std::function<int()> screenCount)
    : settings_(settings), screenCount_(std::move(screenCount)) {
    quitButton_.onClick = [this] { quitClicked(); };
    addSubview(&quitButton_);
    rebuildRowsIfNeeded();
}

SettingsView::~SettingsView() {
    *self_ = nullptr;
    // The token goes back only while the view still sits in the window that issued it;
    // monitorHost_ is a plain pointer and is not followed otherwise.
    if (recordingMonitor_ && monitorHost_ && window() == monitorHost_) monitorHost_->removeKeyMonitor(*recordingMonitor_);
}

// Seven rows give 4 + 370 + 8 + 24 + 8 = 414.
double SettingsView::preferredHeight() const {
    return topInset + rowsHeight(rows_.size()) + quitGap + quitHeight + bottomInset;
}

std::vector<SettingsRow> SettingsView::visibleRows() const {
    std::vector<SettingsRow> visible;
    for (SettingsRow row : allSettingsRows) {
        // Without a screenCount_ callback the page counts as having a single screen, and the
        // display row is left out.
        if (row == SettingsRow::display && !(screenCount_ && screenCount_() > 1)) continue;
        if (row == SettingsRow::softwareUpdate && !updateState_.readyToInstall && !updateRowRevealed_) continue;
        visible.push_back(row);
    }
    return visible;
}

SettingsRowView* SettingsView::rowView(SettingsRow row) const {
    for (const auto& view : rows_) {
        if (view->row == row) return view.get();
    }
    return nullptr;
}

// Compares the wanted kinds of row with the present ones and leaves the row views alone when they
// match. A true result means every row view was replaced, so pointers obtained from rowView
// earlier are dead.
bool SettingsView::rebuildRowsIfNeeded() {
    const auto visible = visibleRows();
    std::vector<SettingsRow> current;
    for (const auto& view : rows_) current.push_back(view->row);
    if (visible == current) return false;

    // The selection is remembered by kind, because its index shifts when a row above it comes or
    // goes.
    std::optional<SettingsRow> selected;
    if (!rows_.empty()) selected = rows_[static_cast<std::size_t>(selectedIndex_)]->row;
    rows_.clear();
    for (std::size_t i = 0; i < visible.size(); ++i) {
        const SettingsRow row = visible[i];
        auto view = std::make_unique<SettingsRowView>(row, settings_);
        if (row == SettingsRow::softwareUpdate) {
            view->updateState = updateState_;
            view->setNeedsDisplay();
        }
        // The closures hold a weak reference, so a click arriving after the view is gone does
        // nothing. The index captured beside it stays right because a change in the set of rows
        // rebuilds them all.
        std::weak_ptr<SettingsView*> weak = self_;
        const int index = static_cast<int>(i);
        view->onClick = [weak, row, index] {
            if (auto self = weak.lock(); self && *self) (*self)->rowClicked(row, index);
        };
        view->onChoose = [weak, row](int choice) {
            if (auto self = weak.lock(); self && *self) (*self)->choose(choice, row);
        };
        addSubview(view.get());
        view->refresh(false);
        rows_.push_back(std::move(view));
    }
    // A selected kind that is gone leaves the index where it was, cut to the last row: index 5
    // with five rows left becomes 4.
    const auto found = selected ? std::find(visible.begin(), visible.end(), *selected) : visible.end();
    selectedIndex_ = found != visible.end() ? static_cast<int>(found - visible.begin())
                                            : std::min(selectedIndex_, static_cast<int>(rows_.size()) - 1);
    refreshHighlights();
    updateShortcutState(false);
    setNeedsLayout();
    return true;
}

void SettingsView::refreshRows(bool animated) {
    rebuildRowsIfNeeded();
    const bool taken = isShortcutTaken && isShortcutTaken();
    for (const auto& row : rows_) {
        if (row->row == SettingsRow::shortcut) row->shortcutTaken = taken;
        row->refresh(animated);
        row->setNeedsDisplay();
    }
}

// A row lights up only while both flags are clear. selectedIndex_ keeps its value meanwhile, so
// leaving Back or Quit lights the same row again.
void SettingsView::refreshHighlights() {
    const bool animated = window() != nullptr;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i]->highlight.selected =
            static_cast<int>(i) == selectedIndex_ && !isBackSelected_ && !isQuitSelected_;
        rows_[i]->highlight.update(animated);
    }
    quitButton_.highlight.selected = isQuitSelected_;
    quitButton_.highlight.update(animated);
    setNeedsLayout();
}

void SettingsView::setBackSelected(bool selected) {
    if (selected == isBackSelected_) return;
    isBackSelected_ = selected;
    refreshHighlights();
    if (onBackSelectionChange) onBackSelectionChange(selected);
}

void SettingsView::setQuitSelected(bool selected) {
    if (selected == isQuitSelected_) return;
    isQuitSelected_ = selected;
    refreshHighlights();
}

void SettingsView::resetSelection() {
    // The host refreshes the rows right after, which takes a revealed update row away again.
    updateRowRevealed_ = false;
    setBackSelected(false);
    setQuitSelected(false);
    selectedIndex_ = 0;
    // The setters refresh only when their flag changes; this call covers the case where just the
    // index moved.
    refreshHighlights();
}

void SettingsView::revealUpdateRow() {
    // Set before the rebuild, because visibleRows reads it to decide whether the row exists.
    updateRowRevealed_ = true;
    const bool changed = rebuildRowsIfNeeded();
    setBackSelected(false);
    setQuitSelected(false);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i]->row == SettingsRow::softwareUpdate) selectedIndex_ = static_cast<int>(i);
    }
    refreshHighlights();
    // Called last, so that a listener finds the rows and the selection already settled.
    if (changed && onHeightChange) onHeightChange();
}

void SettingsView::setUpdateState(const SettingsUpdateStatus& state) {
    updateState_ = state;
    const bool changed = rebuildRowsIfNeeded();
    // When the set of rows did not change, the rebuild touched nothing, and the existing row has
    // to be given the new status here.
    if (auto* row = rowView(SettingsRow::softwareUpdate)) {
        row->updateState = state;
        row->setNeedsDisplay();
    }
    if (changed && onHeightChange) onHeightChange();
}

// The stops run Back, the rows from first to last, Quit. With five rows, +1 from index 4 selects
// Quit and leaves the index at 4, so −1 returns to that row. A larger step stops at the last row
// first: +3 from index 3 gives 4, not Quit.
void SettingsView::moveSelection(int delta) {
    const int oldIndex = selectedIndex_;
    const bool oldBack = isBackSelected_, oldQuit = isQuitSelected_;
    if (isBackSelected_) {
        if (delta >= 1) setBackSelected(false);
    } else if (isQuitSelected_) {
        if (delta < 0) setQuitSelected(false);
    } else if (delta >= 1 && selectedIndex_ == static_cast<int>(rows_.size()) - 1) {
        setQuitSelected(true);
    } else if (delta < 0 && selectedIndex_ == 0) {
        setBackSelected(true);
    } else {
        selectedIndex_ = std::clamp(selectedIndex_ + delta, 0, static_cast<int>(rows_.size()) - 1);
        refreshHighlights();
    }
    // A step that moved nothing, such as −1 on Back, makes no sound.
    if (selectedIndex_ == oldIndex && isBackSelected_ == oldBack && isQuitSelected_ == oldQuit) return;
    playSound(SoundCue::navigate);
}

void SettingsView::changeChoice(int delta) {
    if (isBackSelected_ || isQuitSelected_ || rows_.empty()) return;
    const SettingsRow row = rows_[static_cast<std::size_t>(selectedIndex_)]->row;
    if (row == SettingsRow::display) {
        const int sum = static_cast<int>(settings_.display()) + delta;
        // A sum above zero means external and the rest built-in, so a step past either end cannot
        // produce a third value.
        settings_.setDisplay(sum > 0 ? DisplayChoice::external : DisplayChoice::builtIn);
    } else if (row == SettingsRow::buddyStyle) {
        const int index = std::clamp(static_cast<int>(settings_.buddyColor()) + delta, 0,
                                     static_cast<int>(allBuddyColors.size()) - 1);
        settings_.setBuddyColor(allBuddyColors[static_cast<std::size_t>(index)]);
    } else {
        return;
    }
    playSound(SoundCue::select);
    refreshRows(true);
}

void SettingsView::activateSelection() {
    if (isBackSelected_) {
        if (onGoHome) onGoHome();
    } else if (isQuitSelected_) {
        if (onQuit) onQuit();
    } else {
        activateSelectedRow();
    }
}

// The three switches break out to the shared sound and refresh below. The other cases return:
// recording plays its own sound, and the two rows with choices change through changeChoice and
// choose.
void SettingsView::activateSelectedRow() {
    if (rows_.empty()) return;
    switch (rows_[static_cast<std::size_t>(selectedIndex_)]->row) {
        case SettingsRow::softwareUpdate:
            if (checkForUpdates) checkForUpdates();
            return;
        case SettingsRow::shortcut:
            startRecording();
            return;
        case SettingsRow::quietMode:
            settings_.setQuietMode(!settings_.quietMode());
            break;
        case SettingsRow::interfaceSounds:
            settings_.setInterfaceSounds(!settings_.interfaceSounds());
            break;
        case SettingsRow::farmNotifications:
            settings_.setFarmNotifications(!settings_.farmNotifications());
            break;
        case SettingsRow::display:
        case SettingsRow::buddyStyle:
            return;
    }
    // After the change, so turning the sounds off is already silent.
    playSound(SoundCue::select);
    refreshRows(true);
}

void SettingsView::rowClicked(SettingsRow row, int index) {
    if (isRecording()) {
        stopRecording();
        // A click on the shortcut row cancels the recording instead of starting another.
        if (row == SettingsRow::shortcut) return;
    }
    setBackSelected(false);
    setQuitSelected(false);
    selectedIndex_ = index;
    refreshHighlights();
    activateSelectedRow();
}

void SettingsView::choose(int index, SettingsRow row) {
    // The index is checked at both ends while it is still an int; −1 cast to size_t would be a
    // huge position.
    if (row == SettingsRow::display && index >= 0 && index < static_cast<int>(allDisplayChoices.size())) {
        settings_.setDisplay(allDisplayChoices[static_cast<std::size_t>(index)]);
    } else if (row == SettingsRow::buddyStyle && index >= 0 && index < static_cast<int>(allBuddyColors.size())) {
        settings_.setBuddyColor(allBuddyColors[static_cast<std::size_t>(index)]);
    }
    playSound(SoundCue::select);
    refreshRows(true);
}

void SettingsView::quitClicked() {
    setBackSelected(false);
    setQuitSelected(true);
    if (onQuit) onQuit();
}

void SettingsView::layout() {
    const double W = bounds().width(), H = bounds().height();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // y grows upwards, so rows are placed down from the top edge: at a height of 414 the first
        // sits at 414 − 4 − 46 = 364 and the second at 310.
        const double y = H - topInset - rowHeight - (rowHeight + rowGap) * static_cast<double>(i);
        rows_[i]->setFrame(integral(Rect(8, y, W - 18, rowHeight)));
    }
    const double q = SettingsQuitButton::preferredWidth();
    // At the preferred height this comes out as bottomInset: 414 − 4 − 370 − 8 − 24 = 8.
    const double y = H - topInset - rowsHeight(rows_.size()) - quitGap - quitHeight;
    quitButton_.setFrame(integral(Rect(W - 10 - q, y, q, quitHeight)));
}

// --- Recording a shortcut

void SettingsView::startRecording() {
    if (isRecording()) return;
    recorder_ = DoubleTapDetector{};
    // The global shortcut pauses before the monitor goes in, so pressing the present shortcut can
    // be recorded instead of being acted on.
    if (pauseShortcutMonitor) pauseShortcutMonitor(true);
    if (ViewHost* host = window()) {
        std::weak_ptr<SettingsView*> weak = self_;
        monitorHost_ = host;
        recordingMonitor_ = host->addKeyMonitor([weak](const KeyEvent& event) {
            auto self = weak.lock();
            if (!self || !*self || !(*self)->isRecording() || event.type == KeyEvent::Type::keyUp) return false;
            return (*self)->recordShortcutEvent(event);
        });
    }
    playSound(SoundCue::select);
    updateShortcutState(false);
}

void SettingsView::stopRecording() {
    if (!isRecording()) return;
    // isRecording() is false from here on, which updateShortcutState below relies on to leave the
    // recording look.
    recorder_.reset();
    if (recordingMonitor_ && monitorHost_ && window() == monitorHost_) monitorHost_->removeKeyMonitor(*recordingMonitor_);
    recordingMonitor_.reset();
    monitorHost_ = nullptr;
    // Resumed before the state update, which asks isShortcutTaken: the answer should describe the
    // hot key after it is registered again.
    if (pauseShortcutMonitor) pauseShortcutMonitor(false);
    updateShortcutState(false);
}

void SettingsView::updateShortcutState(bool rejected) {
    SettingsRowView* row = rowView(SettingsRow::shortcut);
    if (!row) return;
    if (!isRecording()) {
        row->shortcutState.reset();
        row->shortcutTaken = isShortcutTaken && isShortcutTaken();
    } else {
        // A refusal sticks: once a key was rejected, the state stays true until the recording
        // ends.
        row->shortcutState = rejected || row->shortcutState.value_or(false);
    }
    row->setNeedsDisplay();
}

bool SettingsView::recordShortcutEvent(const KeyEvent& event) {
    if (!isRecording()) return false;
    DoubleTapDetector& detector = *recorder_;
    const keys::ModifierFlags held = event.modifiers & keys::deviceIndependentMask;

    if (event.type == KeyEvent::Type::flagsChanged) {
        const auto modifier = shortcutModifierForKeyCode(event.keyCode);
        if (!modifier) {
            detector.reset();
            return false;
        }
        // The device flag tells whether this very key is down, even while its twin on the other
        // side is held.
        const bool isDown = (event.modifiers & deviceFlag(*modifier, event.keyCode)) != 0;
        // A tap counts only when the modifier is alone. Pressing Command with Shift held leaves
        // two flags, and releasing the left Command while the right is down leaves one instead of
        // none; both start the detector over.
        if (held != (isDown ? flag(*modifier) : 0)) {
            detector.reset();
            return false;
        }
        if (detector.handle(isDown, event.keyCode, event.timestamp)) {
            saveShortcut({flag(*modifier), leftKeyCode(*modifier), true});
        }
        return false;
    }

    if (event.isRepeat) {
        detector.reset();
        return true;
    }
    // Escape cancels only on its own; Command and Escape together go on and are saved as a
    // shortcut.
    if (event.keyCode == keys::escape && held == 0) {
        detector.reset();
        stopRecording();
        return true;
    }
    // Shift with a letter is refused here as well, while F5 alone passes.
    if ((event.modifiers & commandControlOption) == 0 && !isFunctionKey(event.keyCode)) {
        // A plain key would be grabbed from every program: refused, and the recording goes on.
        detector.reset();
        updateShortcutState(true);
        return true;
    }
    saveShortcut({held, event.keyCode, false});
    return true;
}

// Needs a running recording, since it follows recorder_. The setting is stored before
// stopRecording resumes the global shortcut, so the new key is the one registered. The caller's
// reference to the detector is dead afterwards.
void SettingsView::saveShortcut(const OpenShortcut& shortcut) {
    recorder_->reset();
    settings_.setOpenShortcut(shortcut);
    stopRecording();
    playSound(SoundCue::select);
    refreshRows(true);
}

}  // namespace lumetto
