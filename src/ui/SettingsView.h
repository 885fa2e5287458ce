// The settings page: one row per setting and a Quit button under them, navigated from the keyboard, and the
// recorder of a new open shortcut, which takes over the keyboard while it runs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/keys/DoubleTapDetector.h"
#include "platform/keys/KeyEvent.h"
#include "ui/PageSettings.h"
#include "ui/SettingsRow.h"

namespace lumetto {

class SettingsView : public View {
public:
    SettingsView(PageSettings& settings, std::function<int()> screenCount);
    ~SettingsView() override;

    std::function<void(bool)> onBackSelectionChange;
    std::function<void()> onGoHome;
    std::function<void()> onQuit;
    // The set of rows changed because the update state changed.
    std::function<void()> onHeightChange;
    // The update controller's check-or-install; empty while there is no controller.
    std::function<void()> checkForUpdates;
    // Pauses (true) or resumes the global shortcut, which then registers its hot key again.
    std::function<void(bool paused)> pauseShortcutMonitor;
    // Whether another program holds the open shortcut's hot key.
    std::function<bool()> isShortcutTaken;

    double preferredHeight() const;
    void resetSelection();
    void refreshRows(bool animated);
    void moveSelection(int delta);
    void changeChoice(int delta);
    void activateSelection();

    const SettingsUpdateStatus& updateState() const { return updateState_; }
    void setUpdateState(const SettingsUpdateStatus& state);
    // Shows the Software update row in every update state and selects it, so that a check asked for elsewhere
    // (the status menu) shows its progress and outcome there. Entering the page again hides it as before.
    void revealUpdateRow();
    bool isUpdateRowRevealed() const { return updateRowRevealed_; }

    // Recording a new open shortcut.
    bool isRecording() const { return recorder_.has_value(); }
    void startRecording();
    void stopRecording();
    // One key event while recording; answers whether it is consumed (key-downs are, flag changes pass on).
    bool recordShortcutEvent(const KeyEvent& event);

    int selectedIndex() const { return selectedIndex_; }
    bool isBackSelected() const { return isBackSelected_; }
    bool isQuitSelected() const { return isQuitSelected_; }
    const std::vector<std::unique_ptr<SettingsRowView>>& rows() const { return rows_; }
    SettingsRowView* rowView(SettingsRow row) const;
    SettingsQuitButton& quitButton() { return quitButton_; }

    void layout() override;

private:
    std::vector<SettingsRow> visibleRows() const;
    bool rebuildRowsIfNeeded();
    void refreshHighlights();
    void setBackSelected(bool selected);
    void setQuitSelected(bool selected);
    void activateSelectedRow();
    void rowClicked(SettingsRow row, int index);
    void choose(int index, SettingsRow row);
    void quitClicked();
    void updateShortcutState(bool rejected);
    void saveShortcut(const OpenShortcut& shortcut);

    PageSettings& settings_;
    std::function<int()> screenCount_;
    int selectedIndex_ = 0;
    bool isBackSelected_ = false;
    bool isQuitSelected_ = false;
    std::vector<std::unique_ptr<SettingsRowView>> rows_;
    std::optional<DoubleTapDetector> recorder_;
    // The window the key monitor was installed in, and its token.
    ViewHost* monitorHost_ = nullptr;
    std::optional<int> recordingMonitor_;
    SettingsQuitButton quitButton_;
    SettingsUpdateStatus updateState_;
    bool updateRowRevealed_ = false;
    std::shared_ptr<SettingsView*> self_ = std::make_shared<SettingsView*>(this);
};

}  // namespace lumetto
