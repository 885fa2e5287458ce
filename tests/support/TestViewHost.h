// A window host without a display, for tests of views: it records what would be repainted and keeps a
// clipboard string; events are built with the helpers below and sent through the host's dispatch functions.
#pragma once

#include "platform/view/View.h"

#include <string>
#include <vector>

namespace lumetto::testing {

// Tests set `clipboard` and `scale` to decide what views are told, and read `dirty` and
// `caretChanges` to see what views asked for. Both records only grow here, so a test that looks at
// one step alone must clear them first.
class TestViewHost : public ViewHost {
public:
    explicit TestViewHost(View* root = nullptr, bool isKey = true) {
        // The root goes in first, so the key status is set with the view tree already in place.
        if (root) setRootView(root);
        setKeyStatus(isKey);
    }
    // Detaches the root while this class's fields and overrides still exist; during the base
    // destructor, virtual calls would no longer reach them.
    ~TestViewHost() override { setRootView(nullptr); }

    void setNeedsDisplay(const Rect& rectInWindow) override { dirty.push_back(rectInWindow); }
    double scaleFactor() const override { return scale; }
    std::string clipboardText() override { return clipboard; }
    void setClipboardText(const std::string& text) override { clipboard = text; }
    void textInputCaretChanged() override { ++caretChanges; }
    using ViewHost::setKeyStatus;

    std::vector<Rect> dirty;
    std::string clipboard;
    double scale = 1;
    int caretChanges = 0;
};

inline MouseEvent mouseEvent(MouseEvent::Type type, Point inWindow, int clickCount = 1,
                             keys::ModifierFlags modifiers = 0) {
    MouseEvent event;
    event.type = type;
    event.locationInWindow = inWindow;
    event.clickCount = clickCount;
    event.modifiers = modifiers;
    return event;
}

inline KeyEvent keyEvent(KeyEvent::Type type, keys::KeyCode code, std::string characters = "",
                         keys::ModifierFlags modifiers = 0, bool isRepeat = false) {
    KeyEvent event;
    event.type = type;
    event.keyCode = code;
    event.modifiers = modifiers;
    event.charactersIgnoringModifiers = characters;
    // With Control or Command held, a key press yields no text: Control with "c" gives empty
    // `characters`, while `charactersIgnoringModifiers` stays "c". With Shift alone both hold the
    // string passed in, so the caller supplies "C" itself.
    event.characters = (modifiers & (keys::controlFlag | keys::commandFlag)) ? "" : characters;
    event.isRepeat = isRepeat;
    return event;
}

inline KeyEvent keyDown(keys::KeyCode code, std::string characters = "", keys::ModifierFlags modifiers = 0,
                        bool isRepeat = false) {
    return keyEvent(KeyEvent::Type::keyDown, code, std::move(characters), modifiers, isRepeat);
}

}  // namespace lumetto::testing
