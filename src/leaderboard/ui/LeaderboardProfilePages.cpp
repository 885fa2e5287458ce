// The pages of the player's public identity: the profile with its inline rename and avatar shuffle, and the
// first-profile name entry.
#include <array>
#include <ctime>

#include "leaderboard/LeaderboardAvatar.h"
#include "leaderboard/LeaderboardWire.h"
#include "leaderboard/ui/LeaderboardPanelView.h"
#include "platform/view/PhosphorIcon.h"

namespace lumetto {

namespace {

using ProfileKind = LeaderboardModel::ProfileState::Kind;

// Shown only for a draft that is not empty; when a page is built, an error from the model takes
// precedence over it.
constexpr const char* localNameError = "Use 3\u201316 allowed characters.";
// Doubles as a lookup key: nameFieldDidChange finds the save button by this exact title, so a page
// that builds the button under another title opts out of that update.
constexpr const char* saveNameTitle = "Save name";
// Also a lookup key, by which the Right key in the name field finds the button.
constexpr const char* cancelRenameTitle = "Cancel rename";

std::tm localTime(Date date) {
    const auto seconds = static_cast<std::time_t>(date.unixSeconds());
    std::tm parts{};
    localtime_r(&seconds, &parts);
    return parts;
}

// "MMM d" as the POSIX English locale writes it, in the device's time zone.
std::string monthAndDay(Date date) {
    // A fixed table keeps the process locale out of the text. tm_mon counts from 0, so March is
    // index 2.
    static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::tm parts = localTime(date);
    return std::string(months[static_cast<std::size_t>(parts.tm_mon)]) + " " + std::to_string(parts.tm_mday);
}

// The locale's short month name with the day and year, without the time.
std::string abbreviatedDate(Date date) {
    const std::tm parts = localTime(date);
    char month[32] = {};
    // strftime answers 0 when the name and its terminator do not fit the 32 bytes, and the buffer
    // is then unspecified, so the text falls back to the fixed English month, without a year.
    if (std::strftime(month, sizeof month, "%b", &parts) == 0) return monthAndDay(date);
    // tm_year counts from 1900, so 125 is written as 2025.
    return std::string(month) + " " + std::to_string(parts.tm_mday) + ", " + std::to_string(parts.tm_year + 1900);
}

}  // namespace

// Makes two attempts that differ only in parseDate's flag; when both fail, the empty text leaves
// the profile's joined line blank.
std::string LeaderboardPanelView::joinedText(const std::string& createdAt) {
    auto date = leaderboardwire::parseDate(createdAt, true);
    if (!date) date = leaderboardwire::parseDate(createdAt, false);
    if (!date) return {};
    return "Joined on " + monthAndDay(*date);
}

// An empty draft counts as no error, so a field nobody has typed in does not open with a
// complaint. Whether a draft may be saved is asked of isValidPublicName separately.
bool LeaderboardPanelView::showsLocalNameError() const {
    return !draft_.empty() && !LeaderboardModel::isValidPublicName(draft_);
}

// Adds the field at the next place in controls_, so the order in which a page calls its builders
// decides the focus order. pageViews_ owns the field, and field_ is a plain pointer that is good
// only until the next rebuild.
void LeaderboardPanelView::addNameField(const std::string& placeholder, double y) {
    auto& field = own<TextField>(nullptr, Rect(8, y, rowWidth(), 32));
    TextField::Style style;
    style.font = gfx::Font::system(14);
    style.textColor = gfx::Color::white();
    style.backgroundColor = gfx::Color::white(0.105);
    style.borderWidth = 0.7;
    style.borderColor = gfx::Color::white(0.23);
    style.cornerRadius = 9;
    LeaderboardTextCell{}.applyTo(style);
    field.setStyle(style);
    // The text goes in before onChange is attached, so filling the field cannot run
    // nameFieldDidChange while the page is half built.
    field.setText(draft_);
    field.setPlaceholder(placeholder);
    TextField* self = &field;
    std::weak_ptr<LeaderboardPanelView*> weak = self_;
    // Wraps a handler so that it holds the panel weakly. Once the panel is gone the handler is
    // skipped and a default value of its return type is answered, which is false for onCommand.
    auto withPanel = [weak](auto f) {
        return [weak, f](auto&&... args) {
            if (auto strong = weak.lock(); strong && *strong) return f(**strong, args...);
            return decltype(f(std::declval<LeaderboardPanelView&>(), args...))();
        };
    };
    // Brings selectedControl_ in line with the field however it got the focus, so the next Tab
    // steps on from here. The style is copied and put back with one change, which keeps what
    // buildProfilePage adds to it later.
    field.onBeginEditing = withPanel([self](LeaderboardPanelView& panel) {
        const auto at = std::find(panel.controls_.begin(), panel.controls_.end(), self);
        panel.selectedControl_ = at == panel.controls_.end() ? 0 : static_cast<int>(at - panel.controls_.begin());
        TextField::Style editing = self->style();
        editing.borderColor = gfx::Color::white(0.5);
        self->setStyle(editing);
    });
    // Touches only the field itself, so it needs no panel. The border value has to match the
    // resting one set above, or the field would look different after its first edit.
    field.onEndEditing = [self] {
        TextField::Style resting = self->style();
        resting.borderColor = gfx::Color::white(0.23);
        self->setStyle(resting);
    };
    // A field that the page has since replaced must not overwrite the draft, hence the comparison
    // with field_.
    field.onChange = withPanel([self](LeaderboardPanelView& panel, const std::string&) {
        if (panel.field_ == self) panel.nameFieldDidChange();
    });
    field.onCommand = withPanel([](LeaderboardPanelView& panel, TextField::Command command) {
        return panel.nameFieldCommand(command);
    });
    controls_.push_back(&field);
    field_ = &field;
}

// Takes each edit into draft_ and updates the label and save button in place. A rebuild would
// replace the field being typed in.
void LeaderboardPanelView::nameFieldDidChange() {
    // Read before draft_ changes, because the last step compares the two verdicts. Going from an
    // empty draft to an invalid one turns false into true and asks the host for a new height;
    // going from one invalid draft to another does not.
    const bool hadError = showsLocalNameError();
    draft_ = field_->text();
    if ((page_ == Page::name || editingProfileName_) && validationLabel_) {
        // This also clears an error from the model that was shown when the page was built, as the
        // label now speaks only for the new draft.
        validationLabel_->text = showsLocalNameError() ? localNameError : "";
        validationLabel_->setNeedsDisplay();
    }
    // The same three conditions that submitName checks, so the button is enabled just when a press
    // would be accepted.
    const bool canSave = !model_.isSavingProfile() && !model_.isSavingAvatar() &&
                         LeaderboardModel::isValidPublicName(draft_);
    for (View* control : controls_) {
        auto* button = dynamic_cast<LeaderboardButton*>(control);
        if (button && button->title() == saveNameTitle) {
            button->setEnabled(canSave);
            break;
        }
    }
    // The inline rename's message line only shows on the taller page.
    if (editingProfileName_ && hadError != showsLocalNameError() && onHeightChange) onHeightChange();
}

// Answers whether the panel took the command. Focus moves are taken here because the field, not
// the panel, has the keyboard while a name is typed.
bool LeaderboardPanelView::nameFieldCommand(TextField::Command command) {
    using C = TextField::Command;
    switch (command) {
        case C::moveUp:
            handleArrowKey(keys::up);
            return true;
        case C::moveDown:
        case C::insertTab:
            // The index is not clamped here: with three controls and the last one selected this
            // asks for 3, and back-tab on the first asks for -1, so moveFocus has to deal with
            // both ends.
            moveFocus(selectedControl_ + 1);
            return true;
        case C::insertBacktab:
            moveFocus(selectedControl_ - 1);
            return true;
        case C::insertNewline:
            // Return is taken even when submitName declines the draft.
            if (page_ == Page::name || editingProfileName_) submitName();
            return true;
        case C::moveRight:
            // Only the inline rename has a cancel button beside the field; on the name page Right
            // is left to the field.
            if (!editingProfileName_) return false;
            for (std::size_t i = 0; i < controls_.size(); ++i) {
                auto* button = dynamic_cast<LeaderboardButton*>(controls_[i]);
                if (button && button->title() == cancelRenameTitle) {
                    moveFocus(static_cast<int>(i));
                    break;
                }
            }
            return true;
        default:
            return false;
    }
}

// Only the loaded state reaches the profile layout; the others return early with a placeholder or
// a single button. validationLabel_ is set by the last step alone, so code that uses it must allow
// for its absence.
void LeaderboardPanelView::buildProfilePage() {
    const double w = rowWidth();
    buildHeader("Your public profile");
    auto withPanel = [this](auto f) { return whileAlive(f); };
    const auto& state = model_.profileState();
    switch (state.kind) {
        case ProfileKind::loading:
            own<LeaderboardFill>(nullptr, Rect(0, 60, w, 48), gfx::Color::white(0.1), 9);
            return;
        case ProfileKind::missing:
            makeLabel("Choose a name for public leaderboards.", false, nullptr, false, Rect(8, 70, w, 40), 11);
            makeButton("Create profile", Rect(8, 125, w, 32), true, nullptr,
                       withPanel([](LeaderboardPanelView& panel) { panel.beginProfileSetup(); }));
            return;
        case ProfileKind::failed:
            makeLabel(state.message, false, nullptr, false, Rect(8, 70, w, 40), 11);
            makeButton("Retry", Rect(8, 125, w, 32), true, nullptr, withPanel([](LeaderboardPanelView& panel) {
                           panel.runModelTask([](LeaderboardModel& model) { model.loadProfile(); });
                       }));
            return;
        case ProfileKind::loaded:
            break;
    }
    const auto& profile = model_.profile();
    // A loaded state without a profile record leaves just the header.
    if (!profile) return;
    const bool savingProfile = model_.isSavingProfile();
    const bool savingAvatar = model_.isSavingAvatar();

    own<LeaderboardAvatar>(nullptr, profile->avatarSeed).setFrame(Rect(8, 38, 32, 32));

    if (editingProfileName_) {
        addNameField("Public name", 32);
        // Narrows the field to make room for the round buttons. With w = 300 it runs from 48 to
        // 244, and the save button from 216 to 240 lies inside its right end.
        field_->setFrame(Rect(48, 32, w - 104, 32));
        field_->setEnabled(!savingProfile);
        TextField::Style style = field_->style();
        // 28 is the distance from the save button's left edge to the field's right edge (244 - 216
        // when w = 300), so it must change together with those two frames.
        LeaderboardTextCell{28}.applyTo(style);
        field_->setStyle(style);
        auto& save = makeButton(saveNameTitle, Rect(w - 84, 36, 24, 24),
                                !savingProfile && !savingAvatar && LeaderboardModel::isValidPublicName(draft_),
                                nullptr, withPanel([](LeaderboardPanelView& panel) { panel.submitName(); }));
        save.isSubmitControl = true;
        save.cornerRadius = 6;
        save.setTemplateIcon(loadPhosphorImage("arrow-elbow-down-left-bold"), Size{16, 16});
        save.accessibilityLabel = saveNameTitle;
        save.updateAppearance();
    } else {
        auto& name = makeLabel(profile->publicName, true, nullptr, false, Rect(48, 38, w - 112, 20), 13);
        name.maxLines = 1;
        makeLabel(joinedText(profile->createdAt), false, nullptr, false, Rect(48, 58, w - 48, 20), 10);
    }

    const bool renaming = editingProfileName_;
    // One button both starts and cancels a rename, since toggleRenaming flips the mode.
    // makeHeaderButton hands over ownership and does not place the button, so the loop below does
    // both.
    auto rename = makeHeaderButton(renaming ? cancelRenameTitle : "Rename", renaming ? "x-bold" : "pencil-filled",
                                   renaming ? "Phosphor" : "Tabler",
                                   withPanel([](LeaderboardPanelView& panel) { panel.toggleRenaming(); }));
    auto avatar = makeHeaderButton("Randomize avatar", "shuffle-bold", "Phosphor",
                                   withPanel([](LeaderboardPanelView& panel) {
                                       panel.runModelTask([](LeaderboardModel& model) { model.saveAvatar(); });
                                   }));
    // The unlock date bars starting a rename but not cancelling one; a save in progress bars both.
    const bool renameAllowed = !savingProfile && !savingAvatar && (renaming || !model_.renameUnlockDate());
    struct Placed {
        std::unique_ptr<LeaderboardButton> button;
        Rect frame;
        bool enabled;
        std::string label;
    };
    // The order here is also the focus order. With w = 300 the buttons span 248 to 268 and 284 to
    // 304, inside a row that starts at 8 and ends at 308.
    std::array<Placed, 2> headerButtons{{
        {std::move(rename), Rect(w - 52, 38, 20, 20), renameAllowed, renaming ? cancelRenameTitle : "Rename"},
        {std::move(avatar), Rect(w - 16, 38, 20, 20), !savingProfile, "Randomize avatar"},
    }};
    for (auto& placed : headerButtons) {
        LeaderboardButton& button = *placed.button;
        button.setFrame(placed.frame);
        button.cornerRadius = 10;
        // A 16-point icon in a 20-point button leaves 2 points on each side.
        for (View* icon : button.subviews()) icon->setFrame(Rect(2, 2, 16, 16));
        button.setEnabled(placed.enabled);
        button.accessibilityLabel = placed.label;
        addSubview(&button);
        controls_.push_back(&button);
        // Moving the pointer does not move the button, so the raw pointers already given to the
        // panel and controls_ stay good.
        pageViews_.push_back(std::move(placed.button));
    }

    std::string message;
    // One line serves every message, so the first that applies wins: name error, avatar error,
    // then unlock date. The local name error fills in only during a rename and when nothing else
    // is shown.
    if (model_.nameError()) message = *model_.nameError();
    else if (model_.avatarError()) message = *model_.avatarError();
    else if (auto unlock = model_.renameUnlockDate()) message = "You can rename on " + abbreviatedDate(*unlock) + ".";
    if (renaming && message.empty() && showsLocalNameError()) message = localNameError;
    // Made even when the message is empty, so that nameFieldDidChange has a label to write into.
    validationLabel_ = &makeLabel(message, false, nullptr, false, Rect(8, 90, w, 30), 10);
}

// The lower part depends on the profile state: a failed read shows its message with Retry in place
// of the validation line and the save button. The name field and the way out to the games are
// there in both cases.
void LeaderboardPanelView::buildNamePage() {
    const double w = rowWidth();
    buildHeader("Choose your public name");
    auto withPanel = [this](auto f) { return whileAlive(f); };
    makeLabel("Your name appears on public leaderboards.", false, nullptr, false, Rect(8, 52, w, 28), 11);
    addNameField("Public name", 91);
    makeLabel("Use 3\u201316 letters, numbers, spaces, underscores, or hyphens.", false, nullptr, false,
              Rect(8, 133, w, 40), 11);
    const auto& state = model_.profileState();
    if (state.kind == ProfileKind::failed) {
        makeLabel(state.message, false, nullptr, false, Rect(8, 177, w, 32), 11);
        makeButton("Retry", Rect(8, 216, w, 30), true, nullptr, withPanel([](LeaderboardPanelView& panel) {
                       panel.runModelTask([](LeaderboardModel& model) { model.loadProfile(); });
                   }));
    } else {
        std::string message;
        if (model_.nameError()) message = *model_.nameError();
        else if (showsLocalNameError()) message = localNameError;
        validationLabel_ = &makeLabel(message, false, nullptr, false, Rect(8, 177, w, 32), 11);
        const bool saving = model_.isSavingProfile();
        // While saving, the changed title keeps nameFieldDidChange from finding this button, so it
        // stays disabled until the page is rebuilt.
        makeButton(saving ? "Saving\u2026" : saveNameTitle, Rect(8, 216, w, 32),
                   !saving && !model_.isSavingAvatar() && LeaderboardModel::isValidPublicName(draft_), nullptr,
                   withPanel([](LeaderboardPanelView& panel) { panel.submitName(); }));
    }
    makeButton("Play games", Rect(8, 292, w, 32), true, nullptr,
               withPanel([](LeaderboardPanelView& panel) { panel.goBack(); }));
}

// Serves both directions. The draft is reset to the stored name each time, so cancelling discards
// what was typed and a new rename starts from the current name.
void LeaderboardPanelView::toggleRenaming() {
    if (model_.isSavingProfile()) return;
    editingProfileName_ = !editingProfileName_;
    if (const auto& profile = model_.profile()) draft_ = profile->publicName;
    // Makes a save completion that was asked for under the earlier presentation stale, so it
    // cannot close a rename begun later.
    ++presentation_;
    rebuild(false);
    // Comes after the rebuild, which replaces the controls that could take the focus.
    focusSelectedControl();
}

// Sends the draft to the model and leaves the page only once the save has succeeded. Both
// callbacks hold the panel weakly, and the completion acts only if the same presentation is still
// showing a name field.
void LeaderboardPanelView::submitName() {
    if (!LeaderboardModel::isValidPublicName(draft_) || model_.isSavingProfile() || model_.isSavingAvatar()) return;
    const std::uint64_t asked = presentation_;
    runModelTask([weak = std::weak_ptr(self_), asked](LeaderboardModel& model) {
        auto strong = weak.lock();
        if (!strong || !*strong) return;
        // Asked again because another save may have begun between the request and the running of
        // this task. The draft, too, is read now and not at the press.
        if (model.isSavingProfile() || model.isSavingAvatar()) return;
        model.saveName((*strong)->draft_, [weak, asked] {
            auto again = weak.lock();
            if (!again || !*again) return;
            LeaderboardPanelView& panel = **again;
            if (panel.presentation_ != asked || !(panel.page_ == Page::name || panel.editingProfileName_)) return;
            // A first profile whose fresh read failed has no record yet, but its name was saved.
            if (panel.model_.nameError() || !(panel.model_.profile() || panel.setup_)) return;
            // A first profile ends at the game menu, not on the profile page, so nothing is
            // rebuilt here.
            if (panel.setup_) {
                if (panel.onGoHome) panel.onGoHome();
                return;
            }
            // The mode and page are set before the rebuild, which reads them. The height is
            // reported last, when the host can measure the finished page.
            panel.editingProfileName_ = false;
            panel.page_ = Page::profile;
            panel.rebuild(false);
            panel.focusSelectedControl();
            if (panel.onHeightChange) panel.onHeightChange();
        });
    });
}

}  // namespace lumetto
