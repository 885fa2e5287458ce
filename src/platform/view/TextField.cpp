/*
 * Edits one line of UTF-8 text, with the selection held as two byte offsets, anchor and caret,
 * that stay on character boundaries. Typing, pasting, input method text and deletions run through
 * applyEdit, which cleans and cuts the insertion, asks the owner's hook, stores the result and
 * reports it; setText skips the limit and the hooks. Selection changes end in selectionDidChange,
 * which scrolls, redraws and tells the host. Drawing and hit testing share textOriginX, so a click
 * finds the character shown under it. keyDown turns keys into these operations, some by way of
 * performCommand, where the owner may step in first.
 */
#include "platform/view/TextField.h"

#include "platform/gfx/Context.h"
#include "platform/gfx/Path.h"

#include <algorithm>
#include <cctype>
#include <glib.h>

namespace lumetto {

namespace text {

namespace {

// Continuation bytes have the form 10xxxxxx: in "é" (0xC3 0xA9) the second byte is one, the first
// is not.
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Bytes of a word: ASCII letters, digits and underscore; every non-ASCII character counts as a letter.
bool isWordByte(unsigned char byte) { return byte >= 0x80 || std::isalnum(byte) || byte == '_'; }

// The length of a valid UTF-8 sequence at i and its code point, or 0 for an invalid one (NUL counts as invalid).
std::size_t decode(const std::string& s, std::size_t i, char32_t& cp) {
    const gunichar c = g_utf8_get_char_validated(s.data() + i, static_cast<gssize>(s.size() - i));
    // GLib answers -1 for a malformed sequence and -2 for one cut off by the end of the input.
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return 0;
    cp = c;
    return static_cast<std::size_t>(g_utf8_skip[static_cast<unsigned char>(s[i])]);
}

}  // namespace

std::string sanitizeSingleLine(const std::string& input) {
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size();) {
        char32_t cp = 0;
        std::size_t length = decode(input, i, cp);
        if (length == 0) {
            // Skips one byte only, so a valid character right after a broken one survives.
            ++i;
            continue;
        }
        if (cp == '\r' && i + 1 < input.size() && input[i + 1] == '\n') {
            // Only the CR is passed over here; the LF adds the space on the next round, so
            // "a\r\nb" becomes "a b".
            ++i;  // one space for a CR LF pair
            continue;
        }
        // NEL and the Unicode line and paragraph separators break lines too.
        if (cp == '\n' || cp == '\r' || cp == '\t' || cp == 0x85 || cp == 0x2028 || cp == 0x2029) {
            out += ' ';
        } else if (cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0)) {
            // Remaining control characters and DEL match neither branch and are dropped, while i
            // still moves past them.
            out.append(input, i, length);
        }
        i += length;
    }
    return out;
}

// Counts the bytes that start a character, so "é1" has three bytes but counts 2.
std::size_t codePointCount(const std::string& s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return !isContinuation(static_cast<unsigned char>(c)); }));
}

// Steps back one byte, then on to the character's first byte: in "aé" offset 3 gives 1. Offsets
// beyond the text count as its end.
std::size_t previousBoundary(const std::string& s, std::size_t offset) {
    offset = std::min(offset, s.size());
    if (offset == 0) return 0;
    --offset;
    while (offset > 0 && isContinuation(static_cast<unsigned char>(s[offset]))) --offset;
    return offset;
}

// The forward twin of previousBoundary: in "aé" offset 1 gives 3, and at the end it stays there.
std::size_t nextBoundary(const std::string& s, std::size_t offset) {
    if (offset >= s.size()) return s.size();
    ++offset;
    while (offset < s.size() && isContinuation(static_cast<unsigned char>(s[offset]))) ++offset;
    return offset;
}

// Passes separators first, then the word before them: in "ab, cd" offset 6 gives 4 and offset 4
// gives 0. The second loop may go byte by byte because all bytes of a non-ASCII character count as
// word bytes, so it cannot stop inside one.
std::size_t previousWordBoundary(const std::string& s, std::size_t offset) {
    offset = std::min(offset, s.size());
    while (offset > 0 && !isWordByte(static_cast<unsigned char>(s[offset - 1]))) offset = previousBoundary(s, offset);
    while (offset > 0 && isWordByte(static_cast<unsigned char>(s[offset - 1]))) --offset;
    return offset;
}

// Lands at the end of a word, not at the start of the next: in "ab, cd" offset 0 gives 2 and
// offset 2 gives 6.
std::size_t nextWordBoundary(const std::string& s, std::size_t offset) {
    offset = std::min(offset, s.size());
    while (offset < s.size() && !isWordByte(static_cast<unsigned char>(s[offset]))) offset = nextBoundary(s, offset);
    while (offset < s.size() && isWordByte(static_cast<unsigned char>(s[offset]))) ++offset;
    return offset;
}

namespace {

// Moves an offset back onto the start of a character.
std::size_t snapToBoundary(const std::string& s, std::size_t offset) {
    // The end of the text is itself a boundary, so an offset clamped to it stays put.
    offset = std::min(offset, s.size());
    while (offset > 0 && offset < s.size() && isContinuation(static_cast<unsigned char>(s[offset]))) --offset;
    return offset;
}

// Returns the half-open range a double click picks: in "ab  cd" (two spaces) offset 3 gives {2,
// 4}, the run of spaces.
std::pair<std::size_t, std::size_t> wordRangeAt(const std::string& s, std::size_t offset) {
    if (s.empty()) return {0, 0};
    offset = snapToBoundary(s, offset);
    // At the end of the text the last character decides, since the reads below need an offset
    // inside the text.
    if (offset == s.size()) offset = previousBoundary(s, offset);
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    std::size_t start = offset, end = offset;
    if (isWordByte(at(offset))) {
        while (start > 0 && isWordByte(at(start - 1))) --start;
        while (end < s.size() && isWordByte(at(end))) ++end;
    } else if (at(offset) == ' ') {
        while (start > 0 && at(start - 1) == ' ') --start;
        while (end < s.size() && at(end) == ' ') ++end;
    } else {
        // Punctuation is picked one character at a time, even within a run such as "...".
        end = nextBoundary(s, offset);
    }
    return {start, end};
}

// The first `count` code points of s.
std::string prefixOfCodePoints(const std::string& s, std::size_t count) {
    std::size_t offset = 0;
    for (std::size_t n = 0; n < count && offset < s.size(); ++n) offset = nextBoundary(s, offset);
    return s.substr(0, offset);
}

}  // namespace

}  // namespace text

TextField::TextField(Rect frame) : View(frame) {}

void TextField::setText(std::string newText) {
    text_ = text::sanitizeSingleLine(newText);
    // The old offsets may lie beyond the new text, so both are reset before the scrolling code
    // measures with them.
    anchor_ = caret_ = text_.size();
    selectionDidChange();
}

void TextField::setPlaceholder(std::string placeholder) {
    placeholder_ = text::sanitizeSingleLine(placeholder);
    setNeedsDisplay();
}

void TextField::setStyle(const Style& style) {
    style_ = style;
    // A new font or inset changes the text's width and the room for it, so the old scroll position
    // may no longer show the caret.
    scrollCaretIntoView();
    setNeedsDisplay();
}

void TextField::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // enabled_ is cleared before the focus is given up, so a callback that runs meanwhile already
    // finds the field disabled.
    if (!enabled_ && isFirstResponder()) window()->makeFirstResponder(nullptr);
    setNeedsDisplay();
}

std::string TextField::selectedText() const { return text_.substr(selectionStart(), selectionEnd() - selectionStart()); }

void TextField::setSelection(std::size_t anchor, std::size_t caret) {
    // The order of the two offsets is kept: an anchor greater than the caret is a selection made
    // backwards, and the next extending move goes on from the caret.
    anchor_ = text::snapToBoundary(text_, anchor);
    caret_ = text::snapToBoundary(text_, caret);
    selectionDidChange();
}

void TextField::selectAll() { setSelection(0, text_.size()); }

void TextField::selectWordAt(std::size_t offset) {
    auto [start, end] = text::wordRangeAt(text_, offset);
    setSelection(start, end);
}

// Replaces the bytes from start to end, which must be character boundaries in order and inside the
// text. True means the text changed; a disabled field, an empty edit, an unchanged result or a
// refusal by the hook gives false.
bool TextField::applyEdit(std::size_t start, std::size_t end, const std::string& rawInsert) {
    if (!enabled_) return false;
    std::string insert = text::sanitizeSingleLine(rawInsert);
    if (maxLength > 0) {
        // Only characters outside the replaced range use up the limit: with maxLength 5, replacing
        // "cd" in "abcd" keeps 2 and leaves room for 3.
        std::size_t kept = text::codePointCount(text_) - text::codePointCount(text_.substr(start, end - start));
        // The text can already exceed the limit, since setText does not apply it; the test keeps
        // the unsigned subtraction from wrapping around.
        std::size_t room = kept >= maxLength ? 0 : maxLength - kept;
        if (text::codePointCount(insert) > room) insert = text::prefixOfCodePoints(insert, room);
    }
    if (insert.empty() && start == end) return false;
    // Text that leaves nothing to insert (control characters only, no room left) keeps the selection.
    if (insert.empty() && !rawInsert.empty()) return false;
    std::string proposed = text_.substr(0, start) + insert + text_.substr(end);
    if (proposed == text_) {
        // Typing over a selection with the same text still has to collapse it behind the
        // insertion, though neither hook is called.
        setSelection(start + insert.size(), start + insert.size());
        return false;
    }
    // Asked before anything is stored, so a refusal leaves both text and selection as they were.
    if (shouldChangeText && !shouldChangeText(proposed)) return false;
    text_ = std::move(proposed);
    anchor_ = caret_ = start + insert.size();
    selectionDidChange();
    // Called last, when text, selection and scroll position already agree, so a handler reads a
    // consistent field.
    if (onChange) onChange(text_);
    return true;
}

void TextField::replaceSelection(const std::string& insert) { applyEdit(selectionStart(), selectionEnd(), insert); }

void TextField::deleteBackward(bool word) {
    // With a selection the word flag has no effect: exactly the selected text goes.
    if (selectionStart() != selectionEnd()) {
        applyEdit(selectionStart(), selectionEnd(), "");
        return;
    }
    if (caret_ == 0) return;
    std::size_t start = word ? text::previousWordBoundary(text_, caret_) : text::previousBoundary(text_, caret_);
    applyEdit(start, caret_, "");
}

void TextField::deleteForward(bool word) {
    if (selectionStart() != selectionEnd()) {
        applyEdit(selectionStart(), selectionEnd(), "");
        return;
    }
    if (caret_ >= text_.size()) return;
    std::size_t end = word ? text::nextWordBoundary(text_, caret_) : text::nextBoundary(text_, caret_);
    applyEdit(caret_, end, "");
}

void TextField::moveLeft(bool extend, bool word) {
    // A plain move with a selection only collapses it to its left edge. A word move starts from
    // the caret instead, even with a selection.
    if (!extend && !word && anchor_ != caret_) {
        setSelection(selectionStart(), selectionStart());
        return;
    }
    std::size_t to = word ? text::previousWordBoundary(text_, caret_) : text::previousBoundary(text_, caret_);
    // The same offset twice gives a bare caret; keeping anchor_ grows or shrinks the selection.
    setSelection(extend ? anchor_ : to, to);
}

void TextField::moveRight(bool extend, bool word) {
    // Mirrors moveLeft: the selection collapses to its right edge.
    if (!extend && !word && anchor_ != caret_) {
        setSelection(selectionEnd(), selectionEnd());
        return;
    }
    std::size_t to = word ? text::nextWordBoundary(text_, caret_) : text::nextBoundary(text_, caret_);
    setSelection(extend ? anchor_ : to, to);
}

void TextField::moveToStart(bool extend) { setSelection(extend ? anchor_ : 0, 0); }

void TextField::moveToEnd(bool extend) { setSelection(extend ? anchor_ : text_.size(), text_.size()); }

bool TextField::copy() {
    ViewHost* host = window();
    // False without a window or a selection, which also stops cut before it deletes anything.
    if (!host || anchor_ == caret_) return false;
    host->setClipboardText(selectedText());
    return true;
}

bool TextField::cut() {
    if (!enabled_ || !copy()) return false;
    applyEdit(selectionStart(), selectionEnd(), "");
    // True tells that the text was copied; shouldChangeText may still have kept it in the field.
    return true;
}

bool TextField::paste() {
    ViewHost* host = window();
    if (!host || !enabled_) return false;
    // An empty clipboard (or one holding no text) pastes nothing; it must not delete the selection.
    std::string pasted = host->clipboardText();
    if (pasted.empty()) return false;
    replaceSelection(pasted);
    return true;
}

// True means the field recognised the action, not that it had an effect: pasting with an empty
// clipboard returns true as well.
bool TextField::performEditAction(EditAction action) {
    switch (action) {
        case EditAction::cut: cut(); return true;
        case EditAction::copy: copy(); return true;
        case EditAction::paste: paste(); return true;
        case EditAction::selectAll: selectAll(); return true;
    }
    return false;
}

bool TextField::becomeFirstResponder() {
    // Selecting everything on focus lets the first typed character replace the old text.
    selectAll();
    if (onBeginEditing) onBeginEditing();
    return true;
}

bool TextField::resignFirstResponder() {
    // Caret and selection are drawn only while the field has the focus, so losing it needs a
    // redraw.
    setNeedsDisplay();
    if (onEndEditing) onEndEditing();
    return true;
}

// The owner is asked only when extend is false; extending moves stay with the field. False reports
// the command as unhandled.
bool TextField::performCommand(Command command, bool extend) {
    if (!extend && onCommand && onCommand(command)) return true;
    switch (command) {
        case Command::moveLeft: moveLeft(extend); return true;
        case Command::moveRight: moveRight(extend); return true;
        // A single line has no line above or below, so up goes to the start and down to the end.
        case Command::moveUp: moveToStart(extend); return true;
        case Command::moveDown: moveToEnd(extend); return true;
        case Command::insertTab:
        // Tab keys that onCommand did not take go back unhandled and insert nothing.
        case Command::insertBacktab: return false;
        case Command::insertNewline:
            if (onSubmit) onSubmit(text_);
            return true;
        case Command::cancelOperation:
            // Without a handler Escape stays unhandled, so the caller can use it for something
            // else.
            if (!onCancel) return false;
            onCancel();
            return true;
    }
    return false;
}

bool TextField::keyDown(const KeyEvent& event) {
    if (!enabled_) return false;
    const bool shift = event.has(keys::shiftFlag);
    const bool control = event.has(keys::controlFlag);
    const bool option = event.has(keys::optionFlag);
    const bool command = event.has(keys::commandFlag);
    // Ctrl moves and deletes by words as on Linux desktops; Alt does the same, as other desktops do.
    const bool word = control || option;

    switch (event.keyCode) {
        case keys::left:
            // Command wins over the word modifiers. Only an arrow without any of them reaches
            // performCommand, and onCommand sees it only when Shift is up too.
            if (command) moveToStart(shift);
            else if (word) moveLeft(shift, true);
            else return performCommand(Command::moveLeft, shift);
            return true;
        case keys::right:
            if (command) moveToEnd(shift);
            else if (word) moveRight(shift, true);
            else return performCommand(Command::moveRight, shift);
            return true;
        // Any modifier counts as extend here, so onCommand sees bare up and down arrows only, and
        // Ctrl+Up selects back to the start.
        case keys::up: return performCommand(Command::moveUp, shift || command || word);
        case keys::down: return performCommand(Command::moveDown, shift || command || word);
        case keys::home: moveToStart(shift); return true;
        case keys::end: moveToEnd(shift); return true;
        case keys::deleteKey: deleteBackward(word); return true;
        case keys::forwardDelete: deleteForward(word); return true;
        case keys::returnKey:
        case keys::keypadEnter: return performCommand(Command::insertNewline, false);
        case keys::escape: return performCommand(Command::cancelOperation, false);
        case keys::tab: return performCommand(shift ? Command::insertBacktab : Command::insertTab, false);
        default: break;
    }

    if (control || command) {
        // Chords that add Option are not shortcuts of this field, and returning here keeps them
        // from being typed as text.
        if (option) return false;
        // The letter the layout prints, or the key at its usual place when the layout prints no Latin letter.
        char letter = 0;
        // A Cyrillic letter takes two bytes in UTF-8, so it fails the size test and the key code
        // decides.
        const std::string& plain = event.charactersIgnoringModifiers;
        if (plain.size() == 1 && std::isalpha(static_cast<unsigned char>(plain[0])))
            letter = static_cast<char>(std::tolower(static_cast<unsigned char>(plain[0])));
        else if (event.keyCode == keys::a) letter = 'a';
        else if (event.keyCode == keys::c) letter = 'c';
        else if (event.keyCode == keys::x) letter = 'x';
        else if (event.keyCode == keys::v) letter = 'v';
        switch (letter) {
            case 'a': selectAll(); return true;
            case 'c': copy(); return true;
            case 'x': cut(); return true;
            case 'v': paste(); return true;
            // Other chords go back unhandled instead of falling through to the typing code below.
            default: return false;
        }
    }

    std::string typed = text::sanitizeSingleLine(event.characters);
    // Keys that produce no printable text end here as unhandled.
    if (typed.empty()) return false;
    replaceSelection(typed);
    // The key counts as used even when the length limit or shouldChangeText rejected the text.
    return true;
}

Rect TextField::textRect() const {
    Rect b = bounds();
    double x = style_.leadingInset;
    // Kept from going negative in a narrow view: a width of 10 with insets of 8 and 8 gives 0.
    double width = std::max(0.0, b.width() - style_.leadingInset - style_.trailingInset);
    return Rect(x, 0, width, b.height());
}

// The x of the text's left edge in the view's coordinates. Centered text that fits ignores
// scroll_: 40 wide in an area of 100 starting at 8, it begins at 38. Text too wide to center is
// placed by scroll_ like any other.
double TextField::textOriginX() const {
    Rect r = textRect();
    if (style_.centered) {
        double width = gfx::measureText(text_.empty() ? placeholder_ : text_, style_.font).width;
        if (width <= r.width()) return r.x() + (r.width() - width) / 2;
    }
    return r.x() - scroll_;
}

std::size_t TextField::offsetAt(Point point) const {
    // Subtracting the origin turns the point into a distance from the start of the text, with
    // scrolling and centering already accounted for.
    return text::snapToBoundary(text_, gfx::caretIndexAt(text_, style_.font, point.x - textOriginX()));
}

void TextField::scrollCaretIntoView() {
    Rect r = textRect();
    double width = text_.empty() ? 0 : gfx::measureText(text_, style_.font).width;
    // One point beyond the text keeps the caret at the end visible.
    double room = r.width() - 1;
    if (room <= 0 || width <= room) {
        // Text that fits needs no scrolling, so an offset left from a longer text is dropped.
        scroll_ = 0;
        return;
    }
    double caretX = gfx::caretOffset(text_, style_.font, caret_);
    // Moves just far enough to show the caret: with room 99 and scroll_ 0, a caret at 150 gives
    // 51, which puts it at the right edge. Going back to 20 then gives 20, the left edge.
    if (caretX - scroll_ > room) scroll_ = caretX - room;
    if (caretX - scroll_ < 0) scroll_ = caretX;
    // After a deletion the old offset could leave a gap at the right end. The upper bound is
    // positive, as width exceeds room here.
    scroll_ = std::clamp(scroll_, 0.0, width - room);
}

void TextField::selectionDidChange() {
    // Must come before the host is told, because textInputCaretRect depends on scroll_.
    scrollCaretIntoView();
    setNeedsDisplay();
    if (ViewHost* host = window(); host && host->firstResponder() == this) host->textInputCaretChanged();
}

std::optional<Rect> TextField::textInputCaretRect() const {
    // An empty text has no height of its own to rely on, so a sample letter supplies the line
    // height.
    double lineHeight = gfx::measureText(text_.empty() ? "X" : text_, style_.font).height;
    double x = textOriginX() + gfx::caretOffset(text_, style_.font, caret_);
    return Rect(x, (bounds().height() - lineHeight) / 2, 1, lineHeight);
}

void TextField::mouseDown(const MouseEvent& event) {
    if (!enabled_) return;
    // Focus comes first: becoming first responder selects everything, and the click must then set
    // its own selection over that.
    if (ViewHost* host = window(); host && !isFirstResponder()) host->makeFirstResponder(this);
    std::size_t offset = offsetAt(convertFromWindow(event.locationInWindow));
    // Further clicks count as a triple click, and a count below 1 as a single one.
    dragUnit_ = std::clamp(event.clickCount, 1, 3);
    if (dragUnit_ == 3) {
        selectAll();
    } else if (dragUnit_ == 2) {
        selectWordAt(offset);
    } else if ((event.modifiers & keys::shiftFlag) != 0) {
        // A Shift click keeps the anchor and moves only the caret.
        setSelection(anchor_, offset);
    } else {
        setSelection(offset, offset);
    }
    // Kept for mouseDragged, which must not lose the word first pressed.
    dragStart_ = selectionStart();
    dragEnd_ = selectionEnd();
}

void TextField::mouseDragged(const MouseEvent& event) {
    if (!enabled_) return;
    std::size_t offset = offsetAt(convertFromWindow(event.locationInWindow));
    // A triple click has no branch here, since the whole text is already selected.
    if (dragUnit_ == 1) {
        setSelection(anchor_, offset);
    } else if (dragUnit_ == 2) {
        auto [start, end] = text::wordRangeAt(text_, offset);
        // Going left, the anchor switches to the far end of the pressed word so that it stays
        // selected: from {4, 7}, dragging onto {0, 3} puts the anchor at 7 and the caret at 0.
        if (start < dragStart_) setSelection(dragEnd_, start);
        else setSelection(dragStart_, std::max(end, dragEnd_));
    }
}

void TextField::draw(gfx::Context& context, const Rect&) {
    Rect b = bounds();
    if (style_.backgroundColor.alpha > 0) context.fillRoundedRect(b, style_.cornerRadius, style_.backgroundColor);
    if (style_.borderWidth > 0 && style_.borderColor.alpha > 0) {
        // A stroke runs half to each side of its path, so the inset by half its width keeps the
        // border inside the bounds.
        double half = style_.borderWidth / 2;
        context.setLineWidth(style_.borderWidth);
        context.stroke(gfx::Path::roundedRect(b.insetBy(half, half), std::max(0.0, style_.cornerRadius - half)),
                       style_.borderColor);
    }

    gfx::SavedState saved(context);
    Rect r = textRect();
    // Keeps scrolled text out of the insets, where the owner may have laid a control.
    context.clipToRect(r);
    const std::string& shown = text_.empty() ? placeholder_ : text_;
    double lineHeight = gfx::measureText(shown.empty() ? "X" : shown, style_.font).height;
    double y = context.roundToPixel((b.height() - lineHeight) / 2);
    double originX = textOriginX();
    ViewHost* host = window();
    bool editing = host && host->firstResponder() == this;
    // The selection shows whenever the field has the focus, the caret only while its window is key
    // too. Testing editing first also ensures that host is not null.
    bool key = editing && host->isKeyWindow();

    if (text_.empty()) {
        if (!placeholder_.empty()) context.drawText(placeholder_, style_.font, style_.placeholderColor, {originX, y});
    } else {
        // Filled before the text is drawn, so the letters lie on top of the highlight.
        if (editing && anchor_ != caret_) {
            double x0 = originX + gfx::caretOffset(text_, style_.font, selectionStart());
            double x1 = originX + gfx::caretOffset(text_, style_.font, selectionEnd());
            context.fillRect(Rect(x0, y, x1 - x0, lineHeight),
                             key ? style_.selectionColor : style_.inactiveSelectionColor);
        }
        context.drawText(text_, style_.font, style_.textColor, {originX, y});
    }
    if (key && anchor_ == caret_) {
        // In an empty field originX may be the left end of a centered placeholder, so the caret
        // takes the middle of the area instead.
        double x = text_.empty() ? (style_.centered ? r.midX() : r.x())
                                 : originX + gfx::caretOffset(text_, style_.font, caret_);
        context.fillRect(Rect(context.roundToPixel(x), y, 1, lineHeight), style_.caretColor);
    }
}

std::optional<AccessibilityElement> TextField::accessibilityElement() const {
    AccessibilityElement element;
    element.role = AccessibilityRole::textField;
    element.label = placeholder_;
    element.value = text_;
    element.focused = isFirstResponder();
    element.enabled = enabled_;
    return element;
}

// A press from assistive technology only moves the focus here; without a window it reports false.
bool TextField::accessibilityPress() {
    ViewHost* host = window();
    return host && host->makeFirstResponder(this);
}

}  // namespace lumetto
