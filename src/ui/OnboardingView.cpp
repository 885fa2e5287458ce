/*
 * Runs a page whose current stage selects its title, icon, height, sentence and controls. Stage
 * changes, join results and permission changes end in updateControls, which reads the permission
 * again, shows the fitting buttons, repairs the focus and asks for layout and drawing. Mouse and
 * keyboard both end in a button's onClick, and from there in the host's callbacks. A submitted
 * name keeps the page busy until the host calls showJoinResult. During the accessibility stage a
 * timer that re-arms itself watches for the permission, and handlers that may outlive the page
 * reach it through self_.
 */
#include "ui/OnboardingView.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/gfx/Context.h"
#include "platform/gfx/Image.h"
#include "ui/PlayerNameGenerator.h"

namespace lumetto {

namespace {

struct StageRow {
    OnboardingView::Stage stage;
    std::string_view title;
    std::string_view folder;
    std::string_view icon;
    double height;
};

using Stage = OnboardingView::Stage;
// Rows are found by their stage, not by position, so their order is free. The heights are what
// preferredHeight reports, and the fixed offsets in paint and layout have to fit inside them.
constexpr std::array<StageRow, 4> stageRows{{
    {Stage::welcome, "Your notch just became an arcade!", "Phosphor", "confetti-fill", 134},
    {Stage::keyboard, "Keyboard first", "Tabler", "keyboard-filled", 240},
    {Stage::accessibility, "Let the notch listen", "Phosphor", "person-simple-circle-fill", 148},
    {Stage::playerName, "Pick a player name", "Tabler", "user-filled", 158},
}};

// Expects a row for the stage: the search result is dereferenced without comparing it to the end,
// so a new Stage value needs its row in the table first.
const StageRow& rowOf(Stage stage) {
    return *std::find_if(stageRows.begin(), stageRows.end(), [stage](const StageRow& r) { return r.stage == stage; });
}

// Rows with fewer than four caps leave the rest as empty views, which drawLegend skips.
struct LegendRow {
    std::array<std::string_view, 4> caps;
    std::string_view label;
};
constexpr std::array<LegendRow, 6> legendRows{{
    {{"↑", "↓", "←", "→"}, "to move"},
    {{"Space"}, "to start, jump, drop"},
    {{"P"}, "to pause"},
    {{"R"}, "to restart"},
    {{"`"}, "to return"},
    {{"Esc"}, "to close"},
}};

// Built once and used for both measuring and drawing, so a cap's width matches the text inside it.
const gfx::Font& capFont() {
    static const gfx::Font font = gfx::Font::system(10, gfx::FontWeight::semibold);
    return font;
}
const gfx::Font& bodyFont() {
    static const gfx::Font font = gfx::Font::system(12);
    return font;
}
const gfx::Font& buttonFont() {
    static const gfx::Font font = gfx::Font::system(12, gfx::FontWeight::medium);
    return font;
}

constexpr double bodyLineSpacing = 3;

}  // namespace

// Five points of room on each side, but never narrower than high: text 4 wide would give 14 and is
// raised to 16, while text 20 wide gives 30.
Size keyCapSize(std::string_view text) {
    return Size{std::max(gfx::measureText(text, capFont()).width + 10, 16.0), 16};
}

// The radius of 8 is half the cap's height, so the ends are round and a cap of the least width is
// a circle. The origin is the lower left corner, as y grows upwards on this page.
void drawKeyCap(gfx::Context& context, std::string_view text, Point origin) {
    const Rect cap(origin, keyCapSize(text));
    context.fillRoundedRect(cap, 8, gfx::Color::white(0.16));
    context.drawTextCentered(text, capFont(), gfx::Color::white(0.92), cap);
}

// --- OnboardingButton

OnboardingButton::OnboardingButton(std::string label) : label(std::move(label)) {
    highlight.onChange = [this] { setNeedsDisplay(); };
}

// Focus sets the highlight's selected flag and the mouse sets its hovered flag, so losing one does
// not wipe out the other.
void OnboardingButton::setFocused(bool focused) {
    focused_ = focused;
    highlight.selected = focused;
    highlight.update(window() != nullptr);
}

// updateControls calls this on each refresh; the early return keeps an unchanged value from asking
// for a redraw.
void OnboardingButton::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    setNeedsDisplay();
}

void OnboardingButton::draw(gfx::Context& context, const Rect&) {
    const Rect b = bounds();
    const double p = highlight.progress();
    const double alpha = enabled_ ? 1 : 0.45;
    // The tuple carries the values the painting depends on; the label can stay out because it is
    // const. At progress 0.5 the fill is white at 0.14 + 0.04 = 0.18 and the text at 0.875, and a
    // disabled button takes both down by its alpha of 0.45.
    picture_.draw(context, b, {b.size.width, b.size.height, p, alpha}, [&](gfx::Context& c) {
        c.fillRoundedRect(b, b.height() / 2, gfx::Color::white(0.14 + 0.08 * p, alpha));
        c.drawTextCentered(label, buttonFont(), gfx::Color::white(0.8 + 0.15 * p, alpha), b);
    });
}

// Acts on the press itself, not on the release.
void OnboardingButton::mouseDown(const MouseEvent&) {
    if (enabled_ && onClick) onClick();
}

std::optional<AccessibilityElement> OnboardingButton::accessibilityElement() const {
    AccessibilityElement element;
    element.role = AccessibilityRole::button;
    element.label = label;
    element.focused = focused_;
    element.enabled = enabled_;
    return element;
}

// False tells the caller that nothing was run, either because the button is disabled or because it
// has no handler.
bool OnboardingButton::accessibilityPress() {
    if (!enabled_ || !onClick) return false;
    onClick();
    return true;
}

void OnboardingButton::mouseEntered(const MouseEvent&) {
    highlight.hovered = true;
    highlight.update(true);
}

void OnboardingButton::mouseExited(const MouseEvent&) {
    highlight.hovered = false;
    highlight.update(true);
}

// --- OnboardingView

std::optional<Stage> OnboardingView::stageFromRaw(int raw) {
    // Compared with the table instead of cast, so a number without a row, such as 3, cannot turn
    // into a Stage.
    for (const StageRow& row : stageRows) {
        if (static_cast<int>(row.stage) == raw) return row.stage;
    }
    return std::nullopt;
}

std::string_view OnboardingView::title(Stage stage) { return rowOf(stage).title; }
double OnboardingView::height(Stage stage) { return rowOf(stage).height; }
std::pair<std::string_view, std::string_view> OnboardingView::icon(Stage stage) {
    return {rowOf(stage).folder, rowOf(stage).icon};
}

// Text pieces bring their own spaces, because drawBody adds none between pieces and breaks lines
// only at spaces. Two caps A and B become key A, text " ", key B.
std::vector<OnboardingView::Piece> OnboardingView::sentence(Stage stage, const OpenShortcut& shortcut) {
    using K = Piece::Kind;
    const auto caps = shortcut.keyCaps();
    std::vector<Piece> pieces;
    auto addCaps = [&] {
        for (std::size_t i = 0; i < caps.size(); ++i) {
            if (i > 0) pieces.push_back({K::text, " "});
            pieces.push_back({K::key, caps[i]});
        }
    };
    switch (stage) {
        case Stage::welcome:
            pieces.push_back({K::text, "11 tiny games live here. "});
            if (shortcut.isDoubleTap) {
                pieces.push_back({K::text, "Double-tap the "});
                // A double tap names one key, so only the first cap is shown; keyCaps must not be
                // empty here.
                pieces.push_back({K::key, caps.front()});
                pieces.push_back({K::text, " key"});
            } else {
                pieces.push_back({K::text, "Press "});
                addCaps();
            }
            pieces.push_back({K::text, " to open them. "});
            pieces.push_back({K::key, "Esc"});
            pieces.push_back({K::text, " tucks them away."});
            break;
        case Stage::keyboard:
            pieces.push_back({K::text, "You can play every game without the mouse."});
            break;
        case Stage::accessibility:
            pieces.push_back({K::text, "We need the Accessibility permission to catch the "});
            addCaps();
            pieces.push_back({K::text, " while another app is focused."});
            break;
        case Stage::playerName:
            pieces.push_back({K::text, "This name will show up in the public leaderboard."});
            break;
    }
    return pieces;
}

OnboardingView::OnboardingView(PageSettings& settings, OnboardingServices services)
    : settings_(settings), services_(std::move(services)) {
    // Made once and kept for the life of the page, so the avatar on screen is the one that
    // submitName passes to onJoin.
    avatarSeed_ = services_.makeAvatarSeed ? services_.makeAvatarSeed() : std::string();
    // The starting point for checkPermission, which reacts only to a difference from this value.
    lastPermission_ = trusted();

    TextField::Style style;
    style.font = gfx::Font::system(14);
    style.textColor = gfx::Color::white();
    style.backgroundColor = gfx::Color::white(0.105);
    style.borderColor = gfx::Color::white(0.23);
    style.borderWidth = 0.7;
    style.cornerRadius = 9;
    nameField_.setStyle(style);
    nameField_.setPlaceholder("Player name");
    nameField_.onCommand = [this](TextField::Command command) { return nameFieldCommand(command); };

    for (View* view : std::initializer_list<View*>{&continueButton_, &settingsButton_, &notNowButton_, &nameField_,
                                                    &titleIcon_}) {
        addSubview(view);
    }
    loadIcon();
    // The handlers hold the shared cell weakly and check the pointer in it as well. A copy of a
    // handler called after the page is destroyed therefore does nothing, even if another holder
    // still keeps the cell alive.
    std::weak_ptr<OnboardingView*> weak = self_;
    auto weakly = [weak](void (OnboardingView::*method)()) {
        return [weak, method] {
            if (auto self = weak.lock(); self && *self) ((**self).*method)();
        };
    };
    continueButton_.onClick = weakly(&OnboardingView::continueTapped);
    settingsButton_.onClick = weakly(&OnboardingView::openSettingsTapped);
    notNowButton_.onClick = [weak] {
        if (auto self = weak.lock(); self && *self && (*self)->onAccessibilityLater) (*self)->onAccessibilityLater();
    };
    updateControls();
}

// Empties the cell first, so a handler or timer task that still gets to run finds null and
// returns, then cancels the pending tick.
OnboardingView::~OnboardingView() {
    *self_ = nullptr;
    stopPermissionPoll();
}

// Without the service the answer is no, so the page goes on asking for the permission.
bool OnboardingView::trusted() const { return services_.isAccessibilityTrusted && services_.isAccessibilityTrusted(); }

void OnboardingView::setStage(Stage stage) {
    // Has to be read before stage_ changes, since preferredHeight follows stage_. Going from
    // welcome to keyboard compares 134 with 240 and tells the host.
    const double oldHeight = preferredHeight();
    stage_ = stage;
    // Only the first visit suggests a name; coming back to this stage keeps what the user has
    // typed.
    if (stage == Stage::playerName && suggestedName_.empty()) {
        suggestedName_ = PlayerNameGenerator::randomName();
        nameField_.setText(suggestedName_);
    }
    focusedIndex_ = 0;
    restartPermissionPoll();
    loadIcon();
    // The host is told before updateControls runs, so its handler sees the new stage_ but the
    // previous stage's visible buttons.
    if (preferredHeight() != oldHeight && onHeightChange) onHeightChange();
    updateControls();
}

void OnboardingView::loadIcon() {
    const auto [folder, name] = icon(stage_);
    titleIcon_.setIcon(loadTemplateIcon(std::string(folder), std::string(name)));
}

// The list depends on the permission at the moment of the call, so it can shrink from two buttons
// to one between calls. Its choice must match the one in updateControls, or the focus could land
// on a hidden button.
std::vector<OnboardingButton*> OnboardingView::focusableButtons() {
    if (stage_ == Stage::accessibility && !trusted()) return {&settingsButton_, &notNowButton_};
    return {&continueButton_};
}

// Continue and the other two buttons share the same strip at the bottom, so one set is hidden
// whenever the other shows. While a join is pending, the name field and Continue are disabled.
void OnboardingView::updateControls() {
    const bool isTrusted = trusted();
    const bool asking = stage_ == Stage::accessibility && !isTrusted;
    continueButton_.setHidden(asking);
    settingsButton_.setHidden(!asking);
    notNowButton_.setHidden(!asking);
    nameField_.setHidden(stage_ != Stage::playerName);
    titleIcon_.setHidden(false);
    nameField_.setEnabled(!isBusy_);
    continueButton_.setEnabled(!isBusy_);
    setNeedsLayout();
    refreshFocus();
    setNeedsDisplay();
}

// Clamping covers a list that has become shorter: with the focus on "Not now" (1), a granted
// permission leaves one button and the focus moves to 0. Buttons outside the list are unmarked
// too, so none keeps an old focus.
void OnboardingView::refreshFocus() {
    auto buttons = focusableButtons();
    focusedIndex_ = buttons.empty() ? 0 : std::clamp(focusedIndex_, 0, static_cast<int>(buttons.size()) - 1);
    for (OnboardingButton* button : {&continueButton_, &settingsButton_, &notNowButton_}) {
        const auto found = std::find(buttons.begin(), buttons.end(), button);
        button->setFocused(found != buttons.end() && found - buttons.begin() == focusedIndex_);
    }
}

// The page itself becomes first responder, which takes the keys away from the name field and
// brings them to keyDown. An index out of range is corrected by refreshFocus.
void OnboardingView::focusButton(int index) {
    focusedIndex_ = index;
    if (auto* host = window()) host->makeFirstResponder(this);
    refreshFocus();
}

// While a join is pending the name field is disabled, so the focus goes to the button instead.
void OnboardingView::focusFirstControl() {
    if (stage_ == Stage::playerName && nameField_.isEnabled()) {
        if (auto* host = window()) host->makeFirstResponder(&nameField_);
        return;
    }
    focusButton(0);
}

void OnboardingView::moveFocus(int delta) {
    const int count = static_cast<int>(focusableButtons().size());
    if (count == 0) return;
    // The second modulo handles steps below zero, as % keeps the sign in C++: from 0 by -1 with
    // two buttons, -1 % 2 is -1, plus 2 is 1. With a single button the result stays 0.
    focusedIndex_ = ((focusedIndex_ + delta) % count + count) % count;
    refreshFocus();
}

bool OnboardingView::keyDown(const KeyEvent& event) {
    switch (event.keyCode) {
        case keys::left:
        case keys::up:
            moveFocus(-1);
            return true;
        case keys::right:
        case keys::down:
            moveFocus(1);
            return true;
        case keys::tab:
            moveFocus(event.has(keys::shiftFlag) ? -1 : 1);
            return true;
        case keys::returnKey:
        case keys::space: {
            // Fetched anew because the permission may have changed since the last refresh, which
            // is why the index is checked against this list before use.
            auto buttons = focusableButtons();
            if (focusedIndex_ >= 0 && focusedIndex_ < static_cast<int>(buttons.size()) &&
                buttons[static_cast<std::size_t>(focusedIndex_)]->onClick) {
                buttons[static_cast<std::size_t>(focusedIndex_)]->onClick();
            }
            return true;
        }
        case keys::escape:
            if (onEscape) onEscape();
            return true;
        default:
            return false;
    }
}

// True means the page has dealt with the command; others are left to the field. Tab and Down move
// on to the button, while Return submits without going through it.
bool OnboardingView::nameFieldCommand(TextField::Command command) {
    switch (command) {
        case TextField::Command::insertNewline:
            submitName();
            return true;
        case TextField::Command::insertTab:
        case TextField::Command::moveDown:
            focusButton(0);
            return true;
        case TextField::Command::cancelOperation:
            if (onEscape) onEscape();
            return true;
        default:
            return false;
    }
}

void OnboardingView::continueTapped() {
    if (stage_ == Stage::playerName) {
        submitName();
    } else if (onAdvance) {
        onAdvance();
    }
}

// Both callbacks may be empty. The controls are refreshed last, in case the request has already
// changed the answer of trusted.
void OnboardingView::openSettingsTapped() {
    if (services_.requestAccessibility) services_.requestAccessibility();
    if (onOpenAccessibility) onOpenAccessibility();
    updateControls();
}

void OnboardingView::submitName() {
    // The keyboard path calls onClick without asking whether the button is enabled, so this test
    // is what keeps a second join from going out while one is pending.
    if (isBusy_) return;
    const std::string name =
        services_.trimmedName ? services_.trimmedName(nameField_.text()) : nameField_.text();
    // With no rule installed, no name is accepted and the message is shown.
    if (services_.isValidName && services_.isValidName(name)) {
        // Set before onJoin because the host may answer from within that call: showJoinResult
        // would clear the flag, and setting it afterwards would leave the page busy for good.
        isBusy_ = true;
        validation_.clear();
        updateControls();
        if (onJoin) onJoin(name, avatarSeed_);
    } else {
        validation_ = invalidNameMessage;
        updateControls();
    }
}

void OnboardingView::showJoinResult(const std::optional<std::string>& error) {
    isBusy_ = false;
    if (!error) {
        validation_.clear();
        updateControls();
        return;
    }
    validation_ = *error;
    // A new suggestion replaces the name only if the user left the old one untouched; a typed name
    // stays for editing. The test looks for the word "unavailable" in the message itself, so the
    // host's wording matters here.
    if (nameField_.text() == suggestedName_ && error->find("unavailable") != std::string::npos) {
        suggestedName_ = PlayerNameGenerator::randomName();
        nameField_.setText(suggestedName_);
    }
    updateControls();
}

// The old tick is cancelled first, so entering the accessibility stage twice does not leave two
// timers running.
void OnboardingView::restartPermissionPoll() {
    stopPermissionPoll();
    if (stage_ == Stage::accessibility) schedulePermissionTick();
}

void OnboardingView::stopPermissionPoll() {
    if (permissionTimer_) {
        // The queue may already be gone at shutdown; then there is nothing to cancel and only the
        // id is dropped.
        if (auto* queue = MainQueue::sharedIfAny()) queue->cancel(*permissionTimer_);
    }
    permissionTimer_.reset();
}

// Each task fires once and schedules the next, so the chain ends when stopPermissionPoll cancels
// the pending one or the page is gone. With no queue there is no polling.
void OnboardingView::schedulePermissionTick() {
    MainQueue* queue = MainQueue::sharedIfAny();
    if (!queue) return;
    std::weak_ptr<OnboardingView*> weak = self_;
    permissionTimer_ = queue->postAfter(1.0, [weak] {
        auto self = weak.lock();
        if (!self || !*self) return;
        OnboardingView& view = **self;
        // This task has already run, so its id is dropped before anything else could try to cancel
        // it.
        view.permissionTimer_.reset();
        view.checkPermission();
        // Goes on after the permission is granted, so taking it away again is noticed as well.
        view.schedulePermissionTick();
    });
}

// A tick without a change costs only the query; the controls and the picture are left alone.
void OnboardingView::checkPermission() {
    const bool now = trusted();
    if (now == lastPermission_) return;
    lastPermission_ = now;
    updateControls();
}

// Measured from the lower left corner with a margin of 12. The name field starts at 12 + 36 + 8 =
// 56, right of the avatar; in a page 300 wide it is 232 wide and ends at 288, 12 from the edge.
// Avatar and field share the centre line y = 72.
void OnboardingView::layout() {
    const double W = bounds().width(), H = bounds().height();
    continueButton_.setFrame(Rect(12, 12, W - 24, 30));
    settingsButton_.setFrame(Rect(12, 12, 158, 30));
    notNowButton_.setFrame(Rect(W - 12 - 84, 12, 84, 30));
    titleIcon_.setFrame(Rect(12, H - 32, 16, 16));
    nameField_.setFrame(Rect(56, 56, W - 24 - 36 - 8, 32));
    avatarFrame_ = Rect(12, 54, 36, 36);
}

void OnboardingView::draw(gfx::Context& context, const Rect&) {
    const Rect b = bounds();
    // The tuple gathers the state that paint reads, so anything new that paint depends on belongs
    // in it too. The sentence stands in for the shortcut and the seed for the avatar.
    picture_.draw(context, b,
                  {b.size.width, b.size.height, stage_, sentence(stage_, settings_.openShortcut()), trusted(),
                   avatarSeed_, validation_},
                  [this](gfx::Context& c) { paint(c); });
}

void OnboardingView::paint(gfx::Context& context) const {
    const double W = bounds().width(), H = bounds().height();
    const gfx::Font titleFont = gfx::Font::system(13.5, gfx::FontWeight::semibold);
    context.drawText(title(stage_), titleFont, gfx::Color::white(0.95), Point{34, H - 32});
    drawBody(context, W, H);
    switch (stage_) {
        case Stage::keyboard:
            drawLegend(context, H);
            break;
        case Stage::accessibility: {
            const gfx::Font font = gfx::Font::system(11, gfx::FontWeight::medium);
            if (trusted()) {
                context.drawText("Permission granted  ✓", font, gfx::Color::rgb(0.2, 0.78, 0.35), Point{12, H - 100});
            } else {
                context.drawText("Permission not granted yet.", font, gfx::Color::rgb(1.0, 0.8, 0.0), Point{12, H - 100});
            }
            break;
        }
        case Stage::playerName: {
            if (services_.avatarImage) {
                if (auto image = services_.avatarImage(avatarSeed_)) {
                    gfx::SavedState saved(context);
                    context.setInterpolation(gfx::Interpolation::high);
                    context.drawImage(*image, avatarFrame_);
                }
            }
            // At y = 43 the message sits between the button, whose top is at 42, and the name
            // field, which starts at 56.
            if (!validation_.empty()) {
                context.drawTextTruncated(validation_, gfx::Font::system(10), gfx::Color::rgb(1.0, 0.23, 0.19),
                                          Point{12, 43}, W - 24);
            }
            break;
        }
        case Stage::welcome:
            break;
    }
}

// The sentence flows word by word into lines of the body's width; a key cap is one unbreakable word.
void OnboardingView::drawBody(gfx::Context& context, double W, double H) const {
    struct Word {
        std::string text;
        bool isKey;
        double width;
    };
    // Text is cut into words with each space as an entry of its own: "Press " gives "Press" and "
    // ". The empty part after a final space is skipped, and the loop then ends as no further space
    // is found.
    std::vector<Word> words;
    const double spaceWidth = gfx::measureText(" ", bodyFont()).width;
    for (const Piece& piece : sentence(stage_, settings_.openShortcut())) {
        if (piece.kind == Piece::Kind::key) {
            words.push_back({piece.text, true, keyCapSize(piece.text).width});
            continue;
        }
        std::size_t start = 0;
        while (start <= piece.text.size()) {
            const std::size_t space = piece.text.find(' ', start);
            const std::string part = piece.text.substr(start, space == std::string::npos ? std::string::npos : space - start);
            if (!part.empty()) words.push_back({part, false, gfx::measureText(part, bodyFont()).width});
            if (space == std::string::npos) break;
            words.push_back({" ", false, spaceWidth});
            start = space + 1;
        }
    }
    // "Ag" reaches both above and below the baseline, and one measure for all lines keeps their
    // spacing even whatever words they hold.
    const auto metrics = gfx::measureText("Ag", bodyFont());
    const double lineHeight = metrics.height + bodyLineSpacing;
    const double maxWidth = W - 24;
    // The lines point into words, so words must not grow or change from here on.
    std::vector<std::vector<const Word*>> lines(1);
    double x = 0;
    for (const Word& word : words) {
        // A space is dropped at the start of a line, so wrapped lines begin flush with the margin.
        // The isKey test keeps a cap whose text is a space.
        if (word.text == " " && !word.isKey) {
            if (x > 0) {
                lines.back().push_back(&word);
                x += word.width;
            }
            continue;
        }
        // With 276 points to fill, a word 40 wide at x = 250 would end at 290 and starts a new
        // line, once the spaces at the end of the old one are removed. The test x > 0 lets a word
        // wider than the whole line stand alone instead of leaving an empty line before it.
        if (x > 0 && x + word.width > maxWidth) {
            while (!lines.back().empty() && lines.back().back()->text == " ") lines.back().pop_back();
            lines.emplace_back();
            x = 0;
        }
        lines.back().push_back(&word);
        x += word.width;
    }
    const double top = H - 40;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double baselineY = top - metrics.ascent - lineHeight * static_cast<double>(i);
        double lx = 12;
        for (const Word* word : lines[i]) {
            if (word->isKey) {
                // The cap's lower edge lies one point under the text's descent, which sets it
                // around the words on the same baseline.
                drawKeyCap(context, word->text, Point{lx, baselineY - metrics.descent - 1});
            } else {
                context.drawTextAtBaseline(word->text, bodyFont(), gfx::Color::white(0.68), Point{lx, baselineY});
            }
            lx += word->width;
        }
    }
}

void OnboardingView::drawLegend(gfx::Context& context, double H) const {
    const gfx::Font labelFont = gfx::Font::system(11);
    for (std::size_t i = 0; i < legendRows.size(); ++i) {
        // Rows are 20 apart, going down. At the keyboard stage's height of 240 the sixth is
        // centred at 240 - 76 - 100 = 64, so its caps end at 56, clear of the button's top at 42.
        const double centreY = H - 76 - 20 * static_cast<double>(i);
        double x = 12;
        for (std::string_view cap : legendRows[i].caps) {
            if (cap.empty()) continue;
            drawKeyCap(context, cap, Point{x, centreY - 8});
            x += keyCapSize(cap).width + 4;
        }
        const double h = gfx::measureText(legendRows[i].label, labelFont).height;
        // Labels start in a fixed column, so they line up however many caps a row has. Four caps
        // of the least width end at 12 + 4 * 20 = 92, gap included; wider caps or more of them
        // must still stay left of 124.
        context.drawText(legendRows[i].label, labelFont, gfx::Color::white(0.68), Point{124, centreY - h / 2});
    }
}

}  // namespace lumetto
