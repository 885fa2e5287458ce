// The single-line text field: editing operations, keys, clipboard, hooks, mouse selection and drawing.
#include "platform/gfx/Context.h"
#include "platform/gfx/ImageSurface.h"
#include "platform/view/TextField.h"
#include "support/Fonts.h"
#include "support/TestViewHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace lumetto;
using lumetto::testing::keyDown;
using lumetto::testing::mouseEvent;
using lumetto::testing::TestViewHost;

namespace {

// Exercises a single-line text field from the outside: each test sets a text and selection, drives
// the field, then checks the resulting text and selection as one string. The input reaches it by
// direct calls, by keys and mouse events dispatched through the host, or by the host's edit
// actions. The fixture puts the field in a root view, gives that view to the host and focuses the
// field, since dispatched keys go to the first responder. GoogleTest builds a new fixture for each
// test, so hooks, limits and clipboard contents don't leak between tests.
class TextFieldTest : public ::testing::Test {
protected:
    // Fonts are pinned before any text is measured or drawn. The fatal assertion matters: if the
    // field can't take focus, GoogleTest skips the test body instead of reporting a string of
    // misleading key failures.
    void SetUp() override {
        lumetto::testing::pinFonts();
        root.addSubview(&field);
        host.setRootView(&root);
        ASSERT_TRUE(host.makeFirstResponder(&field));
    }

    // The field's text with [ ] around the selection, or | at a bare caret.
    std::string marked() const {
        // Offsets are byte positions into the UTF-8 text. The marks don't show direction: anchor 4
        // with caret 1 and anchor 1 with caret 4 both print as "a[bcd]ef" for "abcdef". A test
        // that cares which end moves has to extend the selection further or check the caret
        // itself.
        const std::string& t = field.text();
        if (field.anchor() == field.caret()) return t.substr(0, field.caret()) + "|" + t.substr(field.caret());
        return t.substr(0, field.selectionStart()) + "[" + field.selectedText() + "]" + t.substr(field.selectionEnd());
    }

    // Takes the host's route, so it also covers delivery to the focused view. It returns nothing;
    // tests that check whether a key was handled or passed on call the field's keyDown directly.
    void type(keys::KeyCode code, std::string characters = "", keys::ModifierFlags modifiers = 0) {
        host.dispatchKey(keyDown(code, std::move(characters), modifiers));
    }

    // Members are destroyed in reverse order, so the host goes first, while the views it was given
    // by pointer still exist. The field's origin of 10, 10 is what separates field coordinates
    // from window coordinates in the tests below.
    View root{Rect(0, 0, 300, 60)};
    TextField field{Rect(10, 10, 200, 30)};
    TestViewHost host;
};

struct EditCase {
    const char* name;
    const char* text;
    // Byte offsets, not character counts: "caf\xC3\xA9" has four characters, but its end is offset
    // 5. The anchor may lie after the caret, which stands for a selection made backwards.
    std::size_t anchor, caret;
    std::function<void(TextField&)> edit;
    const char* expected;  // text with the selection marked as in `marked`
};

TEST_F(TextFieldTest, EditingOperations) {
    // Some literals are split, as in "\x9F" "e", because a hex escape swallows every hex digit
    // that follows and would otherwise take the letter too. Word deletes also take the blanks they
    // cross: backward from the end of "one two  " removes "two" and both trailing spaces, forward
    // from offset 3 of "one two" removes " two".
    const EditCase cases[] = {
        {"insert at caret", "helo", 3, 3, [](TextField& f) { f.replaceSelection("l"); }, "hell|o"},
        {"insert replaces the selection", "hello world", 0, 5, [](TextField& f) { f.replaceSelection("bye"); },
         "bye| world"},
        {"backward delete at the start does nothing", "abc", 0, 0, [](TextField& f) { f.deleteBackward(); },
         "|abc"},
        {"forward delete at the end does nothing", "abc", 3, 3, [](TextField& f) { f.deleteForward(); }, "abc|"},
        {"backward delete takes a whole multi-byte character", "caf\xC3\xA9", 5, 5,
         [](TextField& f) { f.deleteBackward(); }, "caf|"},
        {"forward delete takes a whole multi-byte character", "\xC3\xA9t\xC3\xA9", 0, 0,
         [](TextField& f) { f.deleteForward(); }, "|t\xC3\xA9"},
        {"delete removes the selection only", "abcdef", 4, 1, [](TextField& f) { f.deleteForward(); }, "a|ef"},
        {"word delete backward", "one two  ", 9, 9, [](TextField& f) { f.deleteBackward(true); }, "one |"},
        {"word delete forward", "one two", 3, 3, [](TextField& f) { f.deleteForward(true); }, "one|"},
        {"left collapses a selection to its start", "abcdef", 1, 4, [](TextField& f) { f.moveLeft(false); },
         "a|bcdef"},
        {"right collapses a selection to its end", "abcdef", 4, 1, [](TextField& f) { f.moveRight(false); },
         "abcd|ef"},
        {"shift-left extends from the anchor", "abcdef", 3, 3,
         [](TextField& f) {
             // The anchor stays at 3 while the caret goes to 2 and then 1, so bytes 1 to 3, "bc",
             // end up selected.
             f.moveLeft(true);
             f.moveLeft(true);
         },
         "a[bc]def"},
        {"shift-right past the end stays at the end", "ab", 1, 1,
         [](TextField& f) {
             // The first move takes the caret from 1 to 2, the end of the text; the second must
             // leave both caret and anchor alone.
             f.moveRight(true);
             f.moveRight(true);
         },
         "a[b]"},
        {"word moves", "alpha beta_2, gamma", 0, 0,
         [](TextField& f) {
             // The two moves end at offset 12, just before the comma: the underscore and the digit
             // belong to the word, the comma does not.
             f.moveRight(false, true);
             f.moveRight(false, true);
         },
         "alpha beta_2|, gamma"},
        {"word move left over punctuation", "alpha, beta", 11, 11,
         [](TextField& f) {
             // Two moves are enough to get from 11 to 0, so the comma and the space are crossed
             // together with a word and aren't a stop of their own.
             f.moveLeft(false, true);
             f.moveLeft(false, true);
         },
         "|alpha, beta"},
        {"extend to start", "abc", 2, 2, [](TextField& f) { f.moveToStart(true); }, "[ab]c"},
        {"extend to end", "abc", 1, 1, [](TextField& f) { f.moveToEnd(true); }, "a[bc]"},
        {"word at a letter", "foo bar-baz", 5, 5, [](TextField& f) { f.selectWordAt(f.caret()); }, "foo [bar]-baz"},
        {"word at the end of the text", "foo bar", 7, 7, [](TextField& f) { f.selectWordAt(f.caret()); },
         "foo [bar]"},
        {"word at spaces takes the run of spaces", "a   b", 2, 2, [](TextField& f) { f.selectWordAt(f.caret()); },
         "a[   ]b"},
        {"word at punctuation takes one character", "a--b", 1, 1, [](TextField& f) { f.selectWordAt(f.caret()); },
         "a[-]-b"},
        {"non-ASCII letters are part of words", "gr\xC3\xBC\xC3\x9F" "e dich", 1, 1,
         [](TextField& f) { f.selectWordAt(f.caret()); }, "[gr\xC3\xBC\xC3\x9F" "e] dich"},
        {"inserted line breaks and tabs become spaces", "", 0, 0,
         [](TextField& f) { f.replaceSelection("a\r\nb\tc\nd\x01"); }, "a b c d|"},
        {"invalid UTF-8 is dropped", "", 0, 0, [](TextField& f) { f.replaceSelection("a\xC3(\xFF" "b"); }, "a(b|"},
        {"offsets inside a character snap back", "\xC3\xA9x", 1, 1, [](TextField&) {}, "|\xC3\xA9x"},
    };
    // One field serves all rows, so each row must set both text and selection. The checks are
    // non-fatal, and the row's name in the message tells which one failed while the rest still
    // run.
    for (const auto& c : cases) {
        field.setText(c.text);
        // Must follow setText, because the offsets refer to the new text. The last row has an
        // empty edit and tests this call alone: offset 1 lies inside a two-byte character and
        // becomes 0.
        field.setSelection(c.anchor, c.caret);
        c.edit(field);
        EXPECT_EQ(marked(), c.expected) << c.name;
    }
}

TEST_F(TextFieldTest, KeysEditAndMoveLikeADesktopField) {
    field.setText("");
    for (const char* s : {"h", "e", "y"}) type(keys::a, s);  // the key code does not matter for typing
    EXPECT_EQ(marked(), "hey|");
    // The caret goes from 3 to 1 with the anchor left at 3, so the "o" typed next replaces "ey"
    // instead of being added after it.
    type(keys::left, "", keys::shiftFlag);
    type(keys::left, "", keys::shiftFlag);
    EXPECT_EQ(marked(), "h[ey]");
    type(keys::o, "o");
    EXPECT_EQ(marked(), "ho|");
    type(keys::home);
    EXPECT_EQ(marked(), "|ho");
    type(keys::end, "", keys::shiftFlag);
    EXPECT_EQ(marked(), "[ho]");
    type(keys::deleteKey);
    EXPECT_EQ(marked(), "|");
    field.setText("one two");
    // Expecting offset 4 also shows that setText moves the caret, which stood at 0 in the empty
    // text before. Control and Option both make the arrow move by words, while Command moves to
    // the end of the line.
    type(keys::left, "", keys::controlFlag);
    EXPECT_EQ(marked(), "one |two");
    type(keys::left, "", keys::optionFlag | keys::shiftFlag);
    EXPECT_EQ(marked(), "[one ]two");
    type(keys::right, "", keys::commandFlag);
    EXPECT_EQ(marked(), "one two|");
    type(keys::deleteKey, "", keys::controlFlag);
    EXPECT_EQ(marked(), "one |");
    // With a single line there is no line above or below, so up goes to the start and down to the
    // end.
    type(keys::up);
    EXPECT_EQ(marked(), "|one ");
    type(keys::forwardDelete);
    EXPECT_EQ(marked(), "|ne ");
    type(keys::down);
    EXPECT_EQ(marked(), "ne |");
}

TEST_F(TextFieldTest, ClipboardThroughCtrlSuperAndTheEditMenu) {
    field.setText("hello world");
    // The event carries the character "a", so this also proves that a shortcut isn't typed into
    // the text.
    type(keys::a, "a", keys::controlFlag);
    EXPECT_EQ(marked(), "[hello world]");
    field.setSelection(0, 5);
    type(keys::c, "c", keys::commandFlag);
    EXPECT_EQ(host.clipboard, "hello");
    // Cuts without selecting again, which works only because the copy before it left "hello"
    // selected.
    type(keys::x, "x", keys::controlFlag);
    EXPECT_EQ(marked(), "| world");
    type(keys::end);
    type(keys::v, "v", keys::controlFlag);
    EXPECT_EQ(marked(), " worldhello|");

    // A layout that prints no Latin letter still has the shortcut at the usual key.
    host.clipboard = "X";
    type(keys::v, "\xD0\xBC", keys::controlFlag);
    EXPECT_EQ(marked(), " worldhelloX|");

    // Multi-line clipboard text becomes one line.
    host.clipboard = "a\nb";
    EXPECT_TRUE(host.performEditAction(EditAction::paste));
    EXPECT_EQ(marked(), " worldhelloXa b|");
    EXPECT_TRUE(host.performEditAction(EditAction::selectAll));
    EXPECT_TRUE(host.performEditAction(EditAction::cut));
    EXPECT_EQ(host.clipboard, " worldhelloXa b");
    EXPECT_EQ(marked(), "|");

    // Copying nothing keeps the clipboard; other Ctrl keys and Ctrl+Alt pass on.
    EXPECT_TRUE(host.performEditAction(EditAction::copy));
    // The cut left the text empty, so the copy had no selection to take. It still counts as
    // handled, but must not overwrite the clipboard with an empty string.
    EXPECT_EQ(host.clipboard, " worldhelloXa b");
    // Called on the field itself because the result is what matters: false lets the key go on to
    // another handler.
    EXPECT_FALSE(field.keyDown(keyDown(keys::q, "q", keys::controlFlag)));
    EXPECT_FALSE(field.keyDown(keyDown(keys::c, "c", keys::controlFlag | keys::optionFlag)));
    EXPECT_EQ(marked(), "|");
}

TEST_F(TextFieldTest, PastingNothingKeepsTheSelection) {
    field.setText("keep me");
    field.setSelection(0, 4);
    // An empty clipboard and two that hold only control characters, the last one encoded in two
    // bytes. Whether there is something to paste must therefore be decided after cleaning, not
    // from the raw size; otherwise the selection would be replaced by nothing.
    for (const char* clipboard : {"", "\x01\x7F", "\xC2\x9B"}) {
        host.clipboard = clipboard;
        field.paste();
        type(keys::v, "v", keys::controlFlag);
        EXPECT_EQ(marked(), "[keep] me") << "clipboard of " << std::string(clipboard).size() << " bytes";
    }
    // Line and paragraph separators become spaces like other line breaks.
    host.clipboard = "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\xC2\x85" "d";
    // Each separator takes two or three bytes but yields one space, and the result replaces the
    // "keep" that survived the loop above.
    EXPECT_TRUE(field.paste());
    EXPECT_EQ(marked(), "a b c d| me");
}

TEST_F(TextFieldTest, LengthLimitAndChangeHook) {
    std::vector<std::string> changes;
    field.onChange = [&](const std::string& t) { changes.push_back(t); };
    field.maxLength = 5;
    field.setText("");
    field.insertText("abc");
    // The literal is split because "f" is a hex digit and would be read as part of the escape.
    // With "abc" in place there is room for two of the five characters.
    host.clipboard = "d\xC3\xA9" "fgh";
    field.paste();  // cut to the two characters that fit, by characters not bytes
    EXPECT_EQ(marked(), "abcd\xC3\xA9|");
    field.insertText("z");  // full: nothing happens
    field.setSelection(0, 2);
    // The text is full at five characters, but the two selected ones are about to go, so 5 - 5 + 2
    // leaves room for "XY" and drops the "Z".
    field.insertText("XYZ");  // the selection's room counts
    EXPECT_EQ(marked(), "XY|cd\xC3\xA9");
    // Three entries show what doesn't report a change: the initial setText and the "z" that found
    // no room.
    EXPECT_EQ(changes, (std::vector<std::string>{"abc", "abcd\xC3\xA9", "XYcd\xC3\xA9"}));

    // Zero means no limit. The "?" below needs this, as it makes the text six characters long.
    field.maxLength = 0;
    field.shouldChangeText = [](const std::string& proposed) { return proposed.find('!') == std::string::npos; };
    field.insertText("!");
    EXPECT_EQ(marked(), "XY|cd\xC3\xA9") << "a rejected edit changes nothing";
    field.insertText("?");
    EXPECT_EQ(marked(), "XY?|cd\xC3\xA9");
    EXPECT_EQ(changes.size(), 4u);
    field.setText("quiet");
    EXPECT_EQ(changes.size(), 4u) << "setting the text is no user change";

    // A text set longer than the limit: typing over a selection finds no room and deletes nothing.
    field.maxLength = 3;
    // setText didn't shorten "quiet" to the limit. Replacing one character would leave four
    // others, already more than three, so nothing fits and the selection must survive.
    field.setSelection(1, 2);
    field.insertText("x");
    EXPECT_EQ(marked(), "q[u]iet");
    field.deleteBackward();
    EXPECT_EQ(marked(), "q|iet") << "deleting still works";
}

TEST_F(TextFieldTest, ReturnEscapeTabAndTheCommandHook) {
    std::vector<std::string> events;
    field.onSubmit = [&](const std::string& t) { events.push_back("submit " + t); };
    field.setText("name");
    EXPECT_TRUE(field.keyDown(keyDown(keys::returnKey, "\r")));
    EXPECT_TRUE(field.keyDown(keyDown(keys::keypadEnter, "\r")));
    EXPECT_FALSE(field.keyDown(keyDown(keys::escape, "\x1b"))) << "without a cancel handler Escape passes on";
    field.onCancel = [&] { events.push_back("cancel"); };
    EXPECT_TRUE(field.keyDown(keyDown(keys::escape, "\x1b")));
    // With no command hook set, Tab isn't handled and isn't inserted as text either, so it can
    // serve to leave the field.
    EXPECT_FALSE(field.keyDown(keyDown(keys::tab, "\t")));
    EXPECT_EQ(field.text(), "name");

    std::vector<TextField::Command> commands;
    // Returning true means the owner has dealt with the command and the field does nothing more.
    // For false the field falls back to its own behaviour: moveLeft still moves the caret and
    // counts as handled, while insertBacktab has no default and passes on.
    field.onCommand = [&](TextField::Command c) {
        commands.push_back(c);
        return c == TextField::Command::moveRight || c == TextField::Command::insertTab;
    };
    field.setSelection(2, 2);
    EXPECT_TRUE(field.keyDown(keyDown(keys::right)));
    EXPECT_EQ(field.caret(), 2u) << "the owner took the move";
    EXPECT_TRUE(field.keyDown(keyDown(keys::left)));
    EXPECT_EQ(field.caret(), 1u);
    EXPECT_TRUE(field.keyDown(keyDown(keys::right, "", keys::shiftFlag)));
    EXPECT_EQ(marked(), "n[a]me") << "a selecting move is not the plain command";
    EXPECT_TRUE(field.keyDown(keyDown(keys::tab, "\t")));
    EXPECT_FALSE(field.keyDown(keyDown(keys::tab, "\t", keys::shiftFlag)));
    // Four entries for five keys: Shift+Right extends the selection without asking the hook.
    EXPECT_EQ(commands, (std::vector<TextField::Command>{TextField::Command::moveRight, TextField::Command::moveLeft,
                                                         TextField::Command::insertTab,
                                                         TextField::Command::insertBacktab}));
    EXPECT_EQ(events, (std::vector<std::string>{"submit name", "submit name", "cancel"}));
}

TEST_F(TextFieldTest, InputMethodTextAndFocusRules) {
    std::vector<std::string> events;
    // SetUp focused the field before these hooks were set, so the first event recorded is the
    // "end" from dropping focus, not a "begin".
    field.onBeginEditing = [&] { events.push_back("begin"); };
    field.onEndEditing = [&] { events.push_back("end"); };
    field.setText("ab");
    ASSERT_TRUE(host.makeFirstResponder(nullptr));
    ASSERT_TRUE(host.makeFirstResponder(&field));
    EXPECT_EQ(marked(), "[ab]") << "focus arriving selects the text";
    EXPECT_TRUE(host.firstResponderAcceptsTextInput());
    // Enters by the host's text route rather than as a key event, and replaces the selection made
    // when focus arrived.
    host.insertText("\xE3\x81\x82");
    EXPECT_EQ(marked(), "\xE3\x81\x82|");
    int before = host.caretChanges;
    field.moveLeft(false);
    EXPECT_GT(host.caretChanges, before) << "the input method window follows the caret";
    auto caret = host.textInputCaretRectInWindow();
    ASSERT_TRUE(caret.has_value());
    // The move put the caret at offset 0, so its window position is the field's x of 10 plus the
    // leading inset.
    EXPECT_NEAR(caret->x(), 10 + field.style().leadingInset, 0.01);

    // Disabling a focused field must also give up focus and end editing, which yields the last
    // "end". After that both routes are tried: text through the host, which has no responder, and
    // a key given straight to the field.
    field.setEnabled(false);
    EXPECT_EQ(host.firstResponder(), nullptr);
    EXPECT_FALSE(host.makeFirstResponder(&field));
    host.insertText("x");
    EXPECT_FALSE(field.keyDown(keyDown(keys::a, "a")));
    EXPECT_EQ(field.text(), "\xE3\x81\x82");
    EXPECT_EQ(events, (std::vector<std::string>{"end", "begin", "end"}));
}

TEST_F(TextFieldTest, MouseClicksPlaceSelectAndDrag) {
    field.setText("alpha beta gamma");
    // Mouse events carry window points, while textRect is in the field's own coordinates.
    Rect text = field.convertToWindow(field.textRect());
    double y = text.midY();
    // Gives the window x of the boundary before a byte offset. The 0.5 added by most callers puts
    // the point just right of that boundary, so the nearest offset is still the one asked for.
    auto x = [&](std::size_t offset) {
        return text.x() + gfx::caretOffset(field.text(), field.style().font, offset);
    };
    // Focus is dropped so that the click has to bring it back. Focus arriving normally selects the
    // whole text, so the check for a bare caret at 7 shows that the click's position wins.
    host.makeFirstResponder(nullptr);
    host.dispatchMouse(mouseEvent(MouseEvent::Type::down, {x(7) + 0.5, y}));
    EXPECT_EQ(host.firstResponder(), &field) << "a click focuses the field";
    EXPECT_EQ(marked(), "alpha b|eta gamma");
    host.dispatchMouse(mouseEvent(MouseEvent::Type::dragged, {x(13) + 0.5, y}));
    host.dispatchMouse(mouseEvent(MouseEvent::Type::up, {x(13) + 0.5, y}));
    EXPECT_EQ(marked(), "alpha b[eta ga]mma");
    // The anchor is still 7 from the first click, so extending to 2 turns the selection round
    // instead of adding to it.
    host.dispatchMouse(mouseEvent(MouseEvent::Type::down, {x(2) + 0.5, y}, 1, keys::shiftFlag));
    host.dispatchMouse(mouseEvent(MouseEvent::Type::up, {x(2) + 0.5, y}));
    EXPECT_EQ(marked(), "al[pha b]eta gamma") << "shift-click extends from the anchor";

    host.dispatchMouse(mouseEvent(MouseEvent::Type::down, {x(8) + 0.5, y}, 2));
    EXPECT_EQ(marked(), "alpha [beta] gamma");
    host.dispatchMouse(mouseEvent(MouseEvent::Type::dragged, {x(13) + 0.5, y}, 2));
    EXPECT_EQ(marked(), "alpha [beta gamma]") << "a double-click drag extends by words";
    // Dragging back past the starting word keeps that word selected: "beta" covers 6 to 10, the
    // pointer is in "alpha", and the selection becomes 0 to 10.
    host.dispatchMouse(mouseEvent(MouseEvent::Type::dragged, {x(1) + 0.5, y}, 2));
    EXPECT_EQ(marked(), "[alpha beta] gamma");
    host.dispatchMouse(mouseEvent(MouseEvent::Type::up, {x(1), y}, 2));

    host.dispatchMouse(mouseEvent(MouseEvent::Type::down, {x(3), y}, 3));
    host.dispatchMouse(mouseEvent(MouseEvent::Type::up, {x(3), y}, 3));
    EXPECT_EQ(marked(), "[alpha beta gamma]");
    host.dispatchMouse(mouseEvent(MouseEvent::Type::down, {text.maxX() + 5, y}));
    EXPECT_EQ(marked(), "alpha beta gamma|") << "right of the text: the end";
    host.dispatchMouse(mouseEvent(MouseEvent::Type::up, {text.maxX() + 5, y}));
    host.dispatchMouse(mouseEvent(MouseEvent::Type::down, {11, y}));
    EXPECT_EQ(marked(), "|alpha beta gamma") << "left of the text: the start";
}

TEST_F(TextFieldTest, LongTextScrollsToKeepTheCaretVisible) {
    std::string longText(200, 'w');
    // At 200 letters the text is far wider than the field, so the caret can lie inside the text
    // area only if the text has scrolled.
    field.setText(longText);
    Rect text = field.textRect();
    auto caret = field.textInputCaretRect();
    ASSERT_TRUE(caret.has_value());
    EXPECT_GE(caret->x(), text.x());
    EXPECT_LE(caret->x(), text.maxX());
    field.moveToStart(false);
    caret = field.textInputCaretRect();
    // Moving to the start must undo the scroll completely, so the caret sits exactly at the left
    // edge. The click check below relies on this unscrolled state.
    EXPECT_NEAR(caret->x(), text.x(), 0.01);
    // A click at the right edge lands inside the visible part, not at the text's end.
    std::size_t offset = field.offsetAt({text.maxX() - 2, text.midY()});
    EXPECT_GT(offset, 0u);
    EXPECT_LT(offset, longText.size());
}

TEST_F(TextFieldTest, DrawsPlaceholderTextSelectionAndCaret) {
    // Each part gets its own colour so that counting pixels can tell which parts were drawn. The
    // white text matches none of the three colour tests.
    TextField::Style style;
    style.backgroundColor = gfx::Color::rgb(0, 0, 0.5);
    style.selectionColor = gfx::Color::rgb(0, 1, 0);
    style.textColor = gfx::Color::white();
    style.placeholderColor = gfx::Color::rgb(1, 0, 0);
    style.caretColor = gfx::Color::rgb(1, 1, 0);
    field.setStyle(style);
    // The inner block ends the context's life before the surface is returned, so drawing is over
    // by the time pixels are read.
    auto render = [&] {
        gfx::ImageSurface surface(Size{300, 60}, 2);
        {
            gfx::Context context = surface.context();
            host.displayRoot(context, root.bounds());
        }
        return surface;
    };
    // Steps of half a point match the surface's scale of 2, giving one sample per pixel.
    auto countWhere = [](const gfx::ImageSurface& s, Rect area, auto predicate) {
        int n = 0;
        for (double px = area.minX(); px < area.maxX(); px += 0.5)
            for (double py = area.minY(); py < area.maxY(); py += 0.5)
                if (predicate(s.pixelAt({px, py}))) ++n;
        return n;
    };
    Rect area = field.frame();
    // The blue limit is loose because the placeholder's edges blend with the half-blue background.
    // The limits on red and green keep the three tests from matching the same pixel.
    auto isRed = [](gfx::Pixel p) { return p.red > 150 && p.green < 80 && p.blue < 150; };
    auto isGreen = [](gfx::Pixel p) { return p.green > 200 && p.red < 80; };
    auto isYellow = [](gfx::Pixel p) { return p.red > 200 && p.green > 200 && p.blue < 80; };

    field.setText("");
    field.setPlaceholder("Player name");
    gfx::ImageSurface empty = render();
    EXPECT_GT(countWhere(empty, area, isRed), 10) << "placeholder drawn";
    EXPECT_GT(countWhere(empty, area, isYellow), 0) << "caret drawn while focused in the key window";
    // A point two units inside the field's corner, clear of the text. Half blue is 127.5 of 255,
    // hence the tolerance of 1.
    gfx::Pixel background = empty.pixelAt({12, 12});
    EXPECT_NEAR(background.blue, 128, 1) << "background";
    EXPECT_EQ(background.red, 0);

    field.setText("Ada");
    field.selectAll();
    gfx::ImageSurface selected = render();
    EXPECT_EQ(countWhere(selected, area, isRed), 0) << "no placeholder over text";
    EXPECT_GT(countWhere(selected, area, isGreen), 20) << "selection drawn";
    EXPECT_EQ(countWhere(selected, area, isYellow), 0) << "no caret over a selection";

    host.setKeyStatus(false);
    // Collapses the selection first. A selection hides the caret too, so without this the check
    // would pass whatever the window's key status.
    field.moveToEnd(false);
    EXPECT_EQ(countWhere(render(), area, isYellow), 0) << "no caret while the window is not key";
}

}  // namespace
