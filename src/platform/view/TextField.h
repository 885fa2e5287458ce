// A single-line editable text view: caret, selection, clipboard and input method text through the window host.
#pragma once

#include "platform/gfx/Color.h"
#include "platform/gfx/Text.h"
#include "platform/view/View.h"

#include <cstddef>
#include <functional>
#include <string>

namespace lumetto {

class TextField : public View {
public:
    // The editing commands a key asks for; the owner may take them over through `onCommand`.
    enum class Command {
        moveLeft,
        moveRight,
        moveUp,
        moveDown,
        insertTab,
        insertBacktab,
        insertNewline,
        cancelOperation,
    };

    struct Style {
        gfx::Font font = gfx::Font::system(13);
        gfx::Color textColor = gfx::Color::white();
        gfx::Color placeholderColor = gfx::Color::white(1, 0.4);
        gfx::Color caretColor = gfx::Color::white();
        gfx::Color selectionColor = gfx::Color::fromRgb255(64, 110, 190, 0.85);
        // Selection shown while the window is not key.
        gfx::Color inactiveSelectionColor = gfx::Color::white(0.5, 0.35);
        gfx::Color backgroundColor = gfx::Color::clear();
        gfx::Color borderColor = gfx::Color::clear();
        double borderWidth = 0;
        double cornerRadius = 0;
        double leadingInset = 8;
        // Room kept free of text at the right end, for a control laid over the field.
        double trailingInset = 8;
        bool centered = false;
    };

    explicit TextField(Rect frame = {});

    const std::string& text() const { return text_; }
    // Replaces the text (invalid UTF-8 and line breaks are cleaned) and puts the caret at its end; no onChange.
    void setText(std::string text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    const Style& style() const { return style_; }
    void setStyle(const Style& style);

    bool isEnabled() const { return enabled_; }
    // A disabled field takes no focus, no clicks and no edits, and gives the focus up.
    void setEnabled(bool enabled);

    // The selection as UTF-8 byte offsets: the anchor stays, the caret moves; equal means a bare caret.
    std::size_t caret() const { return caret_; }
    std::size_t anchor() const { return anchor_; }
    std::size_t selectionStart() const { return std::min(anchor_, caret_); }
    std::size_t selectionEnd() const { return std::max(anchor_, caret_); }
    std::string selectedText() const;
    // Offsets are clamped to the text and moved back to a character boundary.
    void setSelection(std::size_t anchor, std::size_t caret);
    void selectAll();
    // The word (or run of spaces, or single other character) around the offset.
    void selectWordAt(std::size_t offset);

    // Limits. `maxLength` counts characters (code points); 0 means none. Insertions are cut to fit.
    std::size_t maxLength = 0;
    // Asked with the text an edit would produce; false rejects the edit.
    std::function<bool(const std::string& proposed)> shouldChangeText;

    // Callbacks.
    std::function<void(const std::string&)> onChange;
    std::function<void(const std::string&)> onSubmit;  // Return
    std::function<void()> onCancel;                     // Escape
    std::function<void()> onBeginEditing;               // became first responder
    std::function<void()> onEndEditing;                 // resigned first responder
    // Consulted before the field's own handling of a command; true means the owner handled it.
    std::function<bool(Command)> onCommand;

    // Editing operations (what keys and the clipboard do).
    void replaceSelection(const std::string& text);
    void deleteBackward(bool word = false);
    void deleteForward(bool word = false);
    void moveLeft(bool extend, bool word = false);
    void moveRight(bool extend, bool word = false);
    void moveToStart(bool extend);
    void moveToEnd(bool extend);
    bool cut();
    bool copy();
    bool paste();

    // View
    bool acceptsFirstResponder() const override { return enabled_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool keyDown(const KeyEvent& event) override;
    void mouseDown(const MouseEvent& event) override;
    void mouseDragged(const MouseEvent& event) override;
    void mouseUp(const MouseEvent&) override {}
    void draw(gfx::Context& context, const Rect& dirty) override;
    bool performEditAction(EditAction action) override;
    bool acceptsTextInput() const override { return enabled_; }
    void insertText(const std::string& text) override { replaceSelection(text); }
    std::optional<Rect> textInputCaretRect() const override;
    // Named by its placeholder, its text the value.
    std::optional<AccessibilityElement> accessibilityElement() const override;
    bool accessibilityPress() override;
    void layout() override { scrollCaretIntoView(); }

    // The area the text is laid out in, and the caret offset under a point (both in own coordinates).
    Rect textRect() const;
    std::size_t offsetAt(Point point) const;

private:
    bool performCommand(Command command, bool extend);
    // Applies an edit: checks the hooks, stores, moves the caret to `caretAfter` and notifies.
    bool applyEdit(std::size_t start, std::size_t end, const std::string& insert);
    void selectionDidChange();
    void scrollCaretIntoView();
    double textOriginX() const;

    std::string text_;
    std::string placeholder_;
    Style style_;
    bool enabled_ = true;
    std::size_t anchor_ = 0;
    std::size_t caret_ = 0;
    double scroll_ = 0;
    // The selection a drag extends from: the word or the whole text of a double or triple click.
    std::size_t dragStart_ = 0;
    std::size_t dragEnd_ = 0;
    int dragUnit_ = 1;  // click count of the press that started the drag
};

// UTF-8 helpers of the field, exposed for tests and other text views.
namespace text {
// Drops invalid sequences, turns line breaks and tabs into spaces and removes other control characters.
std::string sanitizeSingleLine(const std::string& input);
std::size_t codePointCount(const std::string& s);
std::size_t previousBoundary(const std::string& s, std::size_t offset);
std::size_t nextBoundary(const std::string& s, std::size_t offset);
std::size_t previousWordBoundary(const std::string& s, std::size_t offset);
std::size_t nextWordBoundary(const std::string& s, std::size_t offset);
}  // namespace text

}  // namespace lumetto
