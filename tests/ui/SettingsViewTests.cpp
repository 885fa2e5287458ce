// The settings page: its rows and heights, the keyboard selection with Back and Quit, the choices, and the
// recorder of a new open shortcut driven through the window's key path.
#include "app/AppSettings.h"
#include "platform/gfx/Context.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainQueue.h"
#include "platform/gfx/ImageSurface.h"
#include "support/Fonts.h"
#include "support/RecordedSounds.h"
#include "support/TempDir.h"
#include "support/TestViewHost.h"
#include "ui/SettingsView.h"

#include <gtest/gtest.h>

using namespace lumetto;
namespace k = keys;

namespace {

// The page in a window of its own, with a root that records every key that gets past the recorder.
class SettingsTest : public ::testing::Test {
protected:
    // Stands in for the window's other views. It returns true for both event kinds, so whatever
    // reaches it ends here and is kept for the tests to inspect.
    struct Root : View {
        std::vector<KeyEvent> keys;
        bool acceptsFirstResponder() const override { return true; }
        bool keyDown(const KeyEvent& event) override {
            keys.push_back(event);
            return true;
        }
        bool flagsChanged(const KeyEvent& event) override {
            keys.push_back(event);
            return true;
        }
    };

    void SetUp() override {
        Clock::setShared(&clock);
        MainQueue::setShared(&queue);
    }
    // The page is destroyed before the host, and both before the shared clock and queue are
    // cleared, since a row's timer may still depend on them. The root is a plain member and
    // outlives both.
    void TearDown() override {
        page.reset();
        host.reset();
        Clock::setShared(nullptr);
        MainQueue::setShared(nullptr);
    }

    // Builds the page inside the root and makes the root first responder, so keys the recorder
    // lets through land in root.keys. A test that needs the Display row from the start sets
    // screens before calling this.
    SettingsView& make() {
        root.setFrame(Rect(0, 0, 400, 500));
        host = std::make_unique<lumetto::testing::TestViewHost>(&root);
        // The screen count is read through a closure, so a later change to screens shows once the
        // rows are refreshed.
        page = std::make_unique<SettingsView>(settings, [this] { return screens; });
        page->setFrame(Rect(0, 0, 380, page->preferredHeight()));
        root.addSubview(page.get());
        host->makeFirstResponder(&root);
        page->onBackSelectionChange = [this](bool selected) { backReports.push_back(selected); };
        page->onGoHome = [this] { ++wentHome; };
        page->onQuit = [this] { ++quits; };
        page->onHeightChange = [this] { ++heightChanges; };
        page->pauseShortcutMonitor = [this](bool paused) { pauses.push_back(paused); };
        page->isShortcutTaken = [this] { return taken; };
        return *page;
    }

    std::vector<SettingsRow> rowCases() const {
        std::vector<SettingsRow> cases;
        for (const auto& row : page->rows()) cases.push_back(row->row);
        return cases;
    }
    // Steps downwards only, so the wanted row must exist and lie at or below the current
    // selection; call resetSelection() first if it may lie above. Each step plays the navigate
    // sound, which is why callers empty the recorded sounds afterwards.
    void selectRow(SettingsRow row) {
        while (page->rows()[static_cast<std::size_t>(page->selectedIndex())]->row != row) page->moveSelection(1);
    }

    // Key events as the window host makes them: flag changes carry the side-specific bit of a held modifier.
    static KeyEvent press(k::KeyCode code, k::ModifierFlags modifiers = 0, bool repeat = false) {
        return lumetto::testing::keyDown(code, "", modifiers, repeat);
    }
    // The modifiers are those held after the change, so 0 means the last one was released. The
    // time is explicit because double taps are told apart by how far apart they fall.
    static KeyEvent modifier(k::KeyCode code, k::ModifierFlags modifiers, double time) {
        KeyEvent event;
        event.type = KeyEvent::Type::flagsChanged;
        event.keyCode = code;
        event.modifiers = modifiers;
        event.timestamp = time;
        return event;
    }

    // Each member may use those above it: the queue takes the clock, the defaults file sits in the
    // temporary directory, and the settings read the defaults. The root comes before the host and
    // page so that it is destroyed after them.
    TempDir dir;
    ManualClock clock;
    ManualQueue queue{clock};
    Defaults defaults{dir.path() / "defaults.json"};
    AppSettings settings{defaults};
    Root root;
    std::unique_ptr<lumetto::testing::TestViewHost> host;
    std::unique_ptr<SettingsView> page;
    int screens = 1;
    bool taken = false;
    std::vector<bool> backReports;
    lumetto::testing::RecordedSounds heard;
    // A reference to the recorder's own list, so heard.take() empties this too. It must be
    // declared after heard.
    const std::vector<SoundCue>& sounds = heard.cues;
    std::vector<bool> pauses;
    int wentHome = 0, quits = 0, heightChanges = 0;
};

TEST_F(SettingsTest, RowsAndHeightFollowTheScreensAndTheUpdateState) {
    auto& p = make();
    using R = SettingsRow;
    EXPECT_EQ(rowCases(), (std::vector<R>{R::quietMode, R::shortcut, R::interfaceSounds, R::farmNotifications,
                                          R::buddyStyle}));
    // 4 points above the rows, 5 rows of 46, 4 gaps of 8, then 8, the 24-point Quit button and 8
    // below it: 4 + 230 + 32 + 40 = 306. Each further row adds 46 + 8 = 54, giving 360 and then
    // 414.
    EXPECT_EQ(p.preferredHeight(), 306);

    screens = 2;
    p.refreshRows(true);
    EXPECT_EQ(rowCases().size(), 6u);
    // The Display row goes in before the buddy style, so the indexes of later rows shift when a
    // second screen appears.
    EXPECT_EQ(rowCases()[4], R::display);
    EXPECT_EQ(p.preferredHeight(), 360);
    EXPECT_EQ(heightChanges, 0) << "a refresh is the host's own doing";

    p.setUpdateState({.readyToInstall = true, .offersVersion = true, .statusText = "Version 2 is ready",
                      .buttonTitle = "Restart"});
    EXPECT_EQ(rowCases().back(), R::softwareUpdate);
    EXPECT_EQ(p.preferredHeight(), 414);
    // Unlike a refresh, a new update state can change the height without the host asking, so the
    // page must report it.
    EXPECT_EQ(heightChanges, 1);
    auto* update = p.rowView(R::softwareUpdate);
    EXPECT_EQ(update->titleText(), "Update available");
    EXPECT_EQ(update->helpText(), "Version 2 is ready");

    // The same set of rows reports nothing.
    p.setUpdateState({.readyToInstall = true, .offersVersion = true, .statusText = "Waiting", .buttonTitle = "Restart"});
    EXPECT_EQ(heightChanges, 1);
    // The row view fetched before the second call is still the live one: when the set of rows
    // stays the same, its text is updated in place.
    EXPECT_EQ(update->helpText(), "Waiting");

    // Rows hang 4 points under the top edge, 46 high and 8 apart; Quit sits 8 under the last, right-aligned.
    p.setFrame(Rect(0, 0, 380, p.preferredHeight()));
    // Frames are valid only after layout, and the page must first get its new height, because the
    // rows are placed from the top edge. With y growing upwards, the first row starts at 364, the
    // second at 310 and the seventh at 40, which is 8 above Quit's top at 32.
    p.layoutIfNeeded();
    EXPECT_EQ(p.rows()[0]->frame(), Rect(8, 414 - 4 - 46, 362, 46));
    EXPECT_EQ(p.rows()[1]->frame().minY(), 414 - 4 - 46 - 54);
    const Rect quit = p.quitButton().frame();
    EXPECT_EQ(quit.maxX(), 370);
    EXPECT_EQ(quit.minY(), 8);
    EXPECT_EQ(quit.height(), 24);
}

TEST_F(SettingsTest, SelectionMovesOntoBackAndQuitAndOnlyARealMoveSounds) {
    auto& p = make();
    // From the first row, Up leaves the list for Back. The row loses its highlight and the host is
    // told once.
    p.moveSelection(-1);
    EXPECT_TRUE(p.isBackSelected());
    EXPECT_EQ(backReports, std::vector<bool>{true});
    EXPECT_FALSE(p.rows()[0]->highlight.selected);
    p.moveSelection(-1);
    EXPECT_EQ(sounds.size(), 1u) << "Up on Back changes nothing and plays nothing";
    p.activateSelection();
    EXPECT_EQ(wentHome, 1);
    p.moveSelection(1);
    EXPECT_FALSE(p.isBackSelected());
    // The second Up on Back added no report, so the list holds real changes only.
    EXPECT_EQ(backReports, (std::vector<bool>{true, false}));
    EXPECT_TRUE(p.rows()[0]->highlight.selected);

    // One screen and no update give five rows, so four steps reach index 4 and the next one goes
    // on to Quit.
    for (int i = 0; i < 4; ++i) p.moveSelection(1);
    EXPECT_EQ(p.selectedIndex(), 4);
    p.moveSelection(1);
    EXPECT_TRUE(p.isQuitSelected());
    EXPECT_TRUE(p.quitButton().highlight.selected);
    const auto before = sounds.size();
    p.moveSelection(1);
    EXPECT_TRUE(p.isQuitSelected());
    EXPECT_EQ(sounds.size(), before);
    p.activateSelection();
    EXPECT_EQ(quits, 1);
    // Up from Quit returns to the last row, not to the first.
    p.moveSelection(-1);
    EXPECT_FALSE(p.isQuitSelected());
    EXPECT_EQ(p.selectedIndex(), 4);
    // The sounds were never emptied in this test, so this also shows that activating Back and Quit
    // played no other cue.
    for (SoundCue sound : sounds) EXPECT_EQ(sound, SoundCue::navigate);

    p.resetSelection();
    EXPECT_EQ(p.selectedIndex(), 0);
    EXPECT_FALSE(p.isBackSelected() || p.isQuitSelected());
}

TEST_F(SettingsTest, ChoicesChangeWithLeftAndRightAndTogglesWithReturn) {
    screens = 2;
    auto& p = make();
    int changes = 0;
    settings.onChange = [&] { ++changes; };

    selectRow(SettingsRow::display);
    // Drops the navigate sounds made on the way to the row, so that only the action under test is
    // heard.
    heard.take();
    p.activateSelection();
    EXPECT_TRUE(sounds.empty()) << "Return on Display does nothing";
    p.changeChoice(1);
    EXPECT_EQ(settings.display(), DisplayChoice::external);
    // The choice stops at its end and does not wrap around to the built-in screen.
    p.changeChoice(1);
    EXPECT_EQ(settings.display(), DisplayChoice::external);
    p.changeChoice(-1);
    EXPECT_EQ(settings.display(), DisplayChoice::builtIn);

    selectRow(SettingsRow::buddyStyle);
    // Purple is the last color, so a step to the right has nowhere to go, while a step to the left
    // gives green.
    settings.setBuddyColor(BuddyColor::purple);
    heard.take();
    p.changeChoice(1);
    EXPECT_EQ(settings.buddyColor(), BuddyColor::purple);
    EXPECT_EQ(sounds, std::vector<SoundCue>{SoundCue::select}) << "a clamped choice still answers";
    p.changeChoice(-1);
    EXPECT_EQ(settings.buddyColor(), BuddyColor::green);
    EXPECT_EQ(p.rowView(SettingsRow::buddyStyle)->accessibilityValue(), "Green");

    struct Toggle {
        SettingsRow row;
        std::function<bool()> read;
    };
    for (const Toggle& t : {Toggle{SettingsRow::quietMode, [&] { return settings.quietMode(); }},
                            Toggle{SettingsRow::interfaceSounds, [&] { return settings.interfaceSounds(); }},
                            Toggle{SettingsRow::farmNotifications, [&] { return settings.farmNotifications(); }}}) {
        // The selection starts below these rows, and selectRow() only walks down, so it has to go
        // back to the top each time.
        p.resetSelection();
        selectRow(t.row);
        const bool before = t.read();
        // Comparing with the count before the toggle shows exactly one notification for each
        // activation, whatever earlier steps added.
        const int changesBefore = changes;
        p.activateSelection();
        EXPECT_EQ(t.read(), !before) << title(t.row);
        EXPECT_EQ(changes, changesBefore + 1) << "each change reaches the program at once";
        // In a window the knob slides for 0.15 s on the row's own timer, which then stops.
        auto& row = *p.rowView(t.row);
        EXPECT_TRUE(row.isAnimating());
        // No time has passed since the toggle, so the setting has already changed while the knob
        // has not yet arrived.
        EXPECT_NE(row.knobValue(), t.read() ? 1 : 0);
        // 24 steps of 1/120 s make 0.2 s, enough to pass the 0.15 s slide and let the timer stop
        // itself.
        for (int i = 0; i < 24; ++i) {
            clock.advance(1.0 / 120);
            queue.drain();
        }
        EXPECT_EQ(row.knobValue(), t.read() ? 1 : 0) << title(t.row);
        EXPECT_FALSE(row.isAnimating());
    }
    // Outside a window the knob jumps.
    SettingsRowView alone(SettingsRow::quietMode, settings);
    // This row has no window, so even with true the refresh puts the knob at its end at once. The
    // first call sets the starting position, the second follows the changed setting.
    alone.refresh(true);
    settings.setQuietMode(!settings.quietMode());
    alone.refresh(true);
    EXPECT_EQ(alone.knobValue(), settings.quietMode() ? 1 : 0);
    EXPECT_FALSE(alone.isAnimating());
}

TEST_F(SettingsTest, ARebuildKeepsTheSelectedRowOrClampsItsIndex) {
    screens = 2;
    auto& p = make();
    selectRow(SettingsRow::buddyStyle);  // index 5 of 6
    // readyToInstall alone is enough to add the update row. It is appended at the end, so the
    // selected row keeps both its index and its identity.
    p.setUpdateState({.readyToInstall = true});
    EXPECT_EQ(p.rows()[static_cast<std::size_t>(p.selectedIndex())]->row, SettingsRow::buddyStyle);
    p.moveSelection(1);  // onto Software update, the last row
    EXPECT_EQ(p.selectedIndex(), 6);
    // An empty state removes the update row, leaving six rows. Index 6 no longer exists, so the
    // selection falls back to 5.
    p.setUpdateState({});
    EXPECT_EQ(p.selectedIndex(), 5) << "the vanished row's index, clamped to the new last row";
}

TEST_F(SettingsTest, ClicksPickSegmentsAndSwatchesAndACLickOnTheShortcutRowCancelsARecording) {
    screens = 2;
    auto& p = make();
    p.layoutIfNeeded();
    // Takes a point in the row's own coordinates and sends a press and a release through the
    // window, so the click has to find its way to the row. The rows must be laid out first, or the
    // conversion would use stale frames.
    auto clickAt = [&](SettingsRowView& row, Point inRow) {
        const Point inWindow = row.convertToWindow(inRow);
        host->dispatchMouse(lumetto::testing::mouseEvent(MouseEvent::Type::down, inWindow));
        host->dispatchMouse(lumetto::testing::mouseEvent(MouseEvent::Type::up, inWindow));
    };
    auto& display = *p.rowView(SettingsRow::display);
    const Rect track = display.displayTrackRect();
    // 5 points inside the right end of the track falls on the last segment, and 5 inside the left
    // end on the first.
    clickAt(display, Point{track.maxX() - 5, track.midY()});
    EXPECT_EQ(settings.display(), DisplayChoice::external);
    clickAt(display, Point{track.minX() + 5, track.midY()});
    EXPECT_EQ(settings.display(), DisplayChoice::builtIn);
    clickAt(display, Point{60, track.midY()});
    EXPECT_EQ(settings.display(), DisplayChoice::builtIn) << "elsewhere in the row only selects it";
    EXPECT_EQ(p.rows()[static_cast<std::size_t>(p.selectedIndex())]->row, SettingsRow::display);

    auto& buddy = *p.rowView(SettingsRow::buddyStyle);
    // Swatches repeat every 22 points, so two steps past the first plus 7 lands on the third,
    // blue.
    clickAt(buddy, Point{buddy.firstSwatchX() + 22 * 2 + 7, buddy.bounds().midY()});
    EXPECT_EQ(settings.buddyColor(), BuddyColor::blue);

    auto& shortcut = *p.rowView(SettingsRow::shortcut);
    clickAt(shortcut, Point{60, 20});
    EXPECT_TRUE(p.isRecording()) << "a click on the row starts recording";
    clickAt(shortcut, Point{60, 20});
    EXPECT_FALSE(p.isRecording()) << "a second click cancels instead of starting again";
    // The monitor is paused when recording starts and resumed when it is cancelled, once each.
    EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
}

// Each case: the events typed while recording, then what is stored and whether the recording still runs.
TEST_F(SettingsTest, TheRecorderTakesCombinationsFunctionKeysAndDoubleTapsAndRefusesPlainKeys) {
    const OpenShortcut old = OpenShortcut::defaultShortcut();
    // Bits that tell the left key from the right one. They travel with the general modifier flag
    // in flag changes but must not end up in the stored shortcut.
    constexpr k::ModifierFlags leftAlt = 0x20, rightAlt = 0x40, leftShift = 0x2;
    struct Case {
        const char* what;
        std::vector<KeyEvent> events;
        OpenShortcut stored;
        bool stillRecording;
        // Chooses between the two help texts and is read only while the recording still runs.
        bool rejected;
    };
    // Stored flags are written as numbers, so a changed constant shows up: Ctrl 0x40000 plus Alt
    // 0x80000 is 0xC0000. A plain or shifted letter is refused and recording goes on; function
    // keys need no modifier. Escape cancels only when bare: with Super it is recorded, with Shift
    // refused. Two taps of the right Alt are stored as k::option, without the side. Presses 0.2 s
    // apart count as a double tap; 0.7 s apart they do not.
    const std::vector<Case> cases{
        {"Ctrl+Alt+K", {press(k::k, k::controlFlag | k::optionFlag)}, {0xC0000, k::k, false}, false, false},
        {"Super+K", {press(k::k, k::commandFlag)}, {0x100000, k::k, false}, false, false},
        {"Super+Shift+K", {press(k::k, k::commandFlag | k::shiftFlag)}, {0x120000, k::k, false}, false, false},
        {"F5 alone", {press(k::f5)}, {0, 96, false}, false, false},
        {"Shift+F5", {press(k::f5, k::shiftFlag)}, {0x20000, 96, false}, false, false},
        {"K alone", {press(k::k)}, old, true, true},
        {"Shift+K", {press(k::k, k::shiftFlag)}, old, true, true},
        {"Shift+Escape", {press(k::escape, k::shiftFlag)}, old, true, true},
        {"K, then Alt+K", {press(k::k), press(k::k, k::optionFlag)}, {0x80000, k::k, false}, false, false},
        {"Escape cancels", {press(k::escape)}, old, false, false},
        {"Super+Escape", {press(k::escape, k::commandFlag)}, {0x100000, k::escape, false}, false, false},
        {"a held key's repeats", {press(k::k, k::controlFlag, true), press(k::j, k::controlFlag, true)}, old, true,
         false},
        {"two taps of the right Alt",
         {modifier(k::rightOption, k::optionFlag | rightAlt, 10.0), modifier(k::rightOption, 0, 10.1),
          modifier(k::rightOption, k::optionFlag | rightAlt, 10.2), modifier(k::rightOption, 0, 10.3)},
         {0x80000, k::option, true},
         false,
         false},
        {"Alt tapped with Shift held",
         {modifier(k::shift, k::shiftFlag | leftShift, 10.0),
          modifier(k::option, k::shiftFlag | k::optionFlag | leftShift | leftAlt, 10.1),
          modifier(k::option, k::shiftFlag | leftShift, 10.2),
          modifier(k::option, k::shiftFlag | k::optionFlag | leftShift | leftAlt, 10.3),
          modifier(k::option, k::shiftFlag | leftShift, 10.4)},
         old,
         true,
         false},
        {"taps too slow", {modifier(k::option, k::optionFlag | leftAlt, 10.0), modifier(k::option, 0, 10.1),
                           modifier(k::option, k::optionFlag | leftAlt, 10.7), modifier(k::option, 0, 10.8)},
         old, true, false},
    };
    auto& p = make();
    for (const Case& c : cases) {
        // Each case starts from the old shortcut, so a row that expects old shows that nothing was
        // stored, not that an earlier result was left over.
        settings.setOpenShortcut(old);
        root.keys.clear();
        pauses.clear();
        // Back to the first row and one step down, since the earlier case left the selection on
        // the shortcut row.
        p.resetSelection();
        p.moveSelection(1);  // the shortcut row
        p.activateSelection();
        ASSERT_TRUE(p.isRecording()) << c.what;
        // The events go through the window while the root is first responder, so the recorder has
        // to take them before the root sees them.
        for (const KeyEvent& event : c.events) host->dispatchKey(event);
        EXPECT_EQ(settings.openShortcut(), c.stored) << c.what;
        EXPECT_EQ(p.isRecording(), c.stillRecording) << c.what;
        auto* row = p.rowView(SettingsRow::shortcut);
        if (c.stillRecording) {
            EXPECT_EQ(row->helpText(), c.rejected ? SettingsRowView::rejectedHelp : SettingsRowView::recordingHelp)
                << c.what;
            EXPECT_EQ(row->accessibilityValue(), "Recording");
            // A refused key must not resume the monitor, so a single pause is all that was
            // reported.
            EXPECT_EQ(pauses, std::vector<bool>{true}) << c.what;
        } else {
            EXPECT_EQ(row->helpText(), "Press Enter to record a new shortcut") << c.what;
            EXPECT_EQ(pauses, (std::vector<bool>{true, false})) << c.what;
        }
        // Key presses are swallowed even when refused, repeated or used to cancel. Flag changes
        // may pass, because other views can need to follow the modifiers.
        for (const KeyEvent& seen : root.keys) {
            EXPECT_EQ(seen.type, KeyEvent::Type::flagsChanged) << c.what << ": a key press got past the recorder";
        }
        // Ends the cases that are still recording, so that the next activateSelection() starts a
        // recording instead of meeting a running one.
        p.stopRecording();
    }
    // Once the recording ends, keys reach the window's views again.
    root.keys.clear();
    // The same plain K that was swallowed during a recording now arrives, exactly once.
    host->dispatchKey(press(k::k));
    EXPECT_EQ(root.keys.size(), 1u);
}

TEST_F(SettingsTest, AShortcutAnotherProgramHoldsShowsAsTaken) {
    auto& p = make();
    taken = true;
    // A refresh asks isShortcutTaken again; setting the flag alone would leave the old help text.
    p.refreshRows(false);
    auto* row = p.rowView(SettingsRow::shortcut);
    EXPECT_EQ(row->helpText(), SettingsRowView::takenHelp);
    p.moveSelection(1);
    p.activateSelection();
    EXPECT_EQ(row->helpText(), SettingsRowView::recordingHelp);
    // Cleared before the key is sent, because the row asks again when the new shortcut is stored.
    // The help then falls back to the ordinary prompt without another refresh.
    taken = false;
    host->dispatchKey(press(k::k, k::controlFlag | k::optionFlag));
    EXPECT_EQ(row->helpText(), "Press Enter to record a new shortcut") << "the new key was free";
}

TEST_F(SettingsTest, TheShortcutHelpFitsBesideTheKeyCap) {
    // Pinned before anything is measured, so that the text widths below do not depend on the fonts
    // installed on the machine.
    lumetto::testing::pinFonts();
    auto& p = make();
    taken = true;
    const gfx::Font helpFont = gfx::Font::system(10);
    struct Case {
        const char* what;
        OpenShortcut shortcut;
        // False only where the caps leave too little room for the whole text; the width is then
        // not compared, but the empty gap is still checked.
        bool wholeHelpFits;
    } cases[] = {
        {"the default double tap", OpenShortcut::defaultShortcut(), true},
        {"a chord", {k::controlFlag | k::optionFlag, k::g, false}, true},
        {"the longest chord", {k::controlFlag | k::optionFlag | k::shiftFlag | k::commandFlag, k::f12, false}, false},
    };
    for (const Case& c : cases) {
        settings.setOpenShortcut(c.shortcut);
        p.refreshRows(false);
        // The pill's width follows the shortcut, so layout must run before its rectangle is read.
        p.layoutIfNeeded();
        auto& row = *p.rowView(SettingsRow::shortcut);
        ASSERT_EQ(row.helpText(), SettingsRowView::takenHelp);
        // The text starts at 38 and stops 8 points before the cap. A cap beginning at 250 would
        // leave 250 - 8 - 38 = 204.
        const double room = row.shortcutPillRect().minX() - 8 - 38;
        EXPECT_EQ(row.textRoom(), room) << c.what;
        if (c.wholeHelpFits) {
            EXPECT_LE(gfx::measureText(row.helpText(), helpFont).width, room) << c.what;
        }

        // Whatever the text, nothing of it is drawn in the gap before the cap.
        gfx::ImageSurface surface(row.bounds().size);
        {
            auto context = surface.context();
            row.draw(context, row.bounds());
        }
        // Scans the 8-point gap with one point left out on each side, so that smoothed edges of
        // the text or the cap do not count.
        for (double x = 38 + room + 1; x < row.shortcutPillRect().minX() - 1; x += 1) {
            // Each column is compared with its own pixel near the top, so a background that varies
            // from left to right would still pass.
            const auto background = surface.pixelAt({x, 1});
            for (double y = 2; y < row.bounds().height() - 2; y += 1) {
                ASSERT_EQ(surface.pixelAt({x, y}), background) << c.what << " at " << x << ", " << y;
            }
        }
    }
}

TEST_F(SettingsTest, RowsDrawTheirControls) {
    auto& p = make();
    settings.setQuietMode(true);
    // With false the knob goes straight to its place. The clock never moves in this test, so a
    // sliding knob would be drawn at the start of its way.
    p.refreshRows(false);
    p.layoutIfNeeded();
    auto& quiet = *p.rowView(SettingsRow::quietMode);
    gfx::ImageSurface surface(quiet.bounds().size);
    {
        // The inner block ends the context before any pixel is read from the surface.
        auto context = surface.context();
        quiet.draw(context, quiet.bounds());
    }
    // The toggle's track left of the knob is orange when on; the knob, near white, sits at its right end.
    const double W = quiet.bounds().width(), midY = quiet.bounds().midY();
    // The control ends 12 points from the row's right edge. In a row 362 wide, x = 330 falls on
    // the track and x = 343, sampled below, on the knob.
    auto track = surface.pixelAt({W - 12 - 20, midY});
    EXPECT_GT(track.red, 180);
    EXPECT_LT(track.blue, 80);
    auto knob = surface.pixelAt({W - 12 - 7, midY});
    // Blue tells the two apart: orange has little of it, near white has a lot, while red is high
    // in both.
    EXPECT_GT(knob.blue, 200);
}

}  // namespace
