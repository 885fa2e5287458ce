// The open shortcut's stored form and the texts shown and spoken for it.
#include <gtest/gtest.h>

#include <cstring>

#include "app/AppSettings.h"
#include "platform/keys/OpenShortcut.h"
#include "support/TempDir.h"

using namespace lumetto;

namespace {

// A US layout for the letter keys, and a key the layout has only blank text for.
class UsLayout : public ::testing::Test {
protected:
    void SetUp() override {
        // The lookup is shared by all key naming code. It returns the text a key prints, or
        // nullopt when the layout has none.
        setKeyLayoutLookup([](keys::KeyCode key) -> std::optional<std::string> {
            switch (key) {
                case keys::a:
                    return "a";
                case keys::k:
                    return "k";
                case keys::backtick:
                    return "`";
                case keys::keypad5:
                    // Blank text has to count as no text at all, so this key ends up named by its
                    // code.
                    return " \n";
                default:
                    return std::nullopt;
            }
        });
    }
    // Clears the shared lookup so that this layout does not carry over into other tests.
    void TearDown() override { setKeyLayoutLookup({}); }
};

// One shortcut with the texts expected for it. The caps are separate strings, the display text and
// the spoken text are each one string, and the hint is a sentence built around the key names.
struct TextCase {
    OpenShortcut shortcut;
    std::vector<std::string> caps;
    const char* display;
    const char* spoken;
    const char* hint;
};

}  // namespace

TEST_F(UsLayout, TextsOfShortcuts) {
    // Modifiers are listed in the order Ctrl, Alt, Shift, Super, since or-ed flags carry no order
    // of their own. The Return case shows that a key can have a symbol on its cap and a word in
    // speech. In the last case the option key takes the place of an ordinary key and, having no
    // name of its own there, reads as "Key 58".
    const TextCase cases[] = {
        {OpenShortcut::defaultShortcut(), {"Alt", "Alt"}, "Alt Alt", "Alt twice", "Double-tap either Alt key to play."},
        {{keys::commandFlag, keys::command, true},
         {"Super", "Super"},
         "Super Super",
         "Super twice",
         "Double-tap either Super key to play."},
        {{keys::controlFlag | keys::optionFlag, keys::f5, false},
         {"Ctrl", "Alt", "F5"},
         "Ctrl+Alt+F5",
         "Ctrl-Alt-F5",
         "Press Ctrl-Alt-F5 to play."},
        {{keys::shiftFlag | keys::commandFlag, keys::k, false},
         {"Shift", "Super", "K"},
         "Shift+Super+K",
         "Shift-Super-K",
         "Press Shift-Super-K to play."},
        {{keys::optionFlag, keys::space, false},
         {"Alt", "Space"},
         "Alt+Space",
         "Alt-Space",
         "Press Alt-Space to play."},
        {{keys::commandFlag, keys::a, false}, {"Super", "A"}, "Super+A", "Super-A", "Press Super-A to play."},
        {{keys::controlFlag, keys::returnKey, false},
         {"Ctrl", "↩"},
         "Ctrl+↩",
         "Ctrl-Return",
         "Press Ctrl-Return to play."},
        // A double tap must name exactly one modifier; otherwise it reads as a key combination.
        {{keys::optionFlag | keys::shiftFlag, keys::option, true},
         {"Alt", "Shift", "Key 58"},
         "Alt+Shift+Key 58",
         "Alt-Shift-Key 58",
         "Press Alt-Shift-Key 58 to play."},
    };
    for (const auto& c : cases) {
        // Adds the display text to a failure message, as the four checks below do not say which
        // shortcut they belong to.
        SCOPED_TRACE(c.display);
        EXPECT_EQ(c.shortcut.keyCaps(), c.caps);
        EXPECT_EQ(c.shortcut.displayText(), c.display);
        EXPECT_EQ(c.shortcut.spokenText(), c.spoken);
        EXPECT_EQ(c.shortcut.playHint(), c.hint);
    }
}

TEST_F(UsLayout, KeyNamesFromTablesThenLayoutThenCode) {
    // The layout prints "a" for keys::a, and the name is its upper-case form. The layout has only
    // blank text for keypad5 and nothing for s, so both fall back to their codes, 87 and 1.
    const std::tuple<keys::KeyCode, const char*, const char*> cases[] = {
        {keys::space, "Space", "Space"},
        {keys::escape, "⎋", "Escape"},
        {keys::forwardDelete, "⌦", "Forward Delete"},
        {keys::pageDown, "⇟", "Page Down"},
        {keys::f1, "F1", "F1"},
        {keys::f12, "F12", "F12"},
        {90, "F20", "F20"},
        {keys::a, "A", "A"},
        {keys::backtick, "`", "`"},
        {keys::keypad5, "Key 87", "Key 87"},
        {keys::s, "Key 1", "Key 1"},
    };
    for (const auto& [code, display, spoken] : cases) {
        EXPECT_EQ(keyName(code), display) << code;
        EXPECT_EQ(spokenKeyName(code), spoken) << code;
    }
}

TEST(ShortcutModifier, KeyCodesAndHeldSets) {
    EXPECT_EQ(shortcutModifierForKeyCode(keys::option), ShortcutModifier::option);
    EXPECT_EQ(shortcutModifierForKeyCode(keys::rightOption), ShortcutModifier::option);
    EXPECT_EQ(shortcutModifierForKeyCode(keys::rightCommand), ShortcutModifier::command);
    // Caps Lock is a modifier key, but not one a shortcut can use, so it has no ShortcutModifier
    // and is also dropped from the held set below.
    EXPECT_EQ(shortcutModifierForKeyCode(keys::capsLock), std::nullopt);
    EXPECT_EQ(shortcutModifierForKeyCode(keys::a), std::nullopt);
    // The flags are or-ed with command first, yet control comes first in the result: the order is
    // fixed by the function.
    EXPECT_EQ(heldModifiers(keys::commandFlag | keys::controlFlag | keys::capsLockFlag),
              (std::vector{ShortcutModifier::control, ShortcutModifier::command}));
    // The left and right keys of a modifier have separate device bits, while optionFlag stands for
    // either of them.
    EXPECT_EQ(deviceFlag(ShortcutModifier::option, keys::option), 0x20u);
    EXPECT_EQ(deviceFlag(ShortcutModifier::option, keys::rightOption), 0x40u);
    EXPECT_EQ(deviceFlag(ShortcutModifier::control, keys::rightControl), 0x2000u);
    EXPECT_EQ(deviceFlag(ShortcutModifier::command, keys::command), 0x8u);
    EXPECT_EQ(OpenShortcut::defaultShortcut().doubleTapModifier(), ShortcutModifier::option);
    // Without isDoubleTap there is no double-tap modifier, even though a modifier flag is set.
    EXPECT_EQ((OpenShortcut{keys::optionFlag, keys::k, false}).doubleTapModifier(), std::nullopt);
}

TEST(OpenShortcutJson, WritesKeysInOrderAndRoundTrips) {
    OpenShortcut shortcut{keys::shiftFlag | keys::commandFlag, keys::k, false};
    // The modifiers are stored as one number: 1179648 is 0x120000, one bit each for shift and
    // command. Comparing the whole text makes the key order part of the stored form.
    EXPECT_EQ(shortcut.toJson().dump(), R"({"modifiers":1179648,"keyCode":40,"isDoubleTap":false})");
    EXPECT_EQ(OpenShortcut::decode(shortcut.encode()), shortcut);
    EXPECT_EQ(OpenShortcut::defaultShortcut().toJson().dump(),
              R"({"modifiers":524288,"keyCode":58,"isDoubleTap":true})");
}

TEST(OpenShortcutJson, RefusesIncompleteOrMistypedRecords) {
    // The first three each lack one field. The next five have a wrong type or range: a quoted
    // number, a fraction, a negative number, a key code just above 65535 and a number for a
    // boolean. The last three are an array, an object without its closing brace and no text at
    // all.
    const char* bad[] = {
        R"({"modifiers":524288,"keyCode":58})",
        R"({"keyCode":58,"isDoubleTap":true})",
        R"({"modifiers":524288,"isDoubleTap":true})",
        R"({"modifiers":"524288","keyCode":58,"isDoubleTap":true})",
        R"({"modifiers":524288,"keyCode":58.5,"isDoubleTap":true})",
        R"({"modifiers":-1,"keyCode":58,"isDoubleTap":true})",
        R"({"modifiers":524288,"keyCode":65536,"isDoubleTap":true})",
        R"({"modifiers":524288,"keyCode":58,"isDoubleTap":1})",
        R"([524288,58,true])",
        R"({"modifiers":524288,"keyCode":58,"isDoubleTap":true)",
        "",
    };
    for (const char* text : bad) {
        // The length comes from strlen, so the terminating zero is not part of the decoded bytes.
        std::vector<std::uint8_t> bytes(text, text + std::strlen(text));
        EXPECT_EQ(OpenShortcut::decode(bytes), std::nullopt) << text;
    }
    // Unknown keys are ignored, as any newer writer may add some.
    std::string extra = R"({"modifiers":262144,"keyCode":65535,"isDoubleTap":false,"note":1})";
    // 65535 is the largest key code accepted, as 65536 is refused above.
    EXPECT_EQ(OpenShortcut::decode({extra.begin(), extra.end()}), (OpenShortcut{keys::controlFlag, 65535, false}));
}

TEST(OpenShortcutSetting, TypedAccessorDecodesOrFallsBackToTheDefault) {
    TempDir dir;
    // The file lies inside dir, so dir is declared first and, as locals are destroyed in reverse
    // order, removed last.
    Defaults defaults(dir.path() / "defaults.json");
    AppSettings settings(defaults);
    int changes = 0;
    settings.onChange = [&] { ++changes; };
    EXPECT_EQ(settings.openShortcut(), OpenShortcut::defaultShortcut());
    OpenShortcut ctrlK{keys::controlFlag, keys::k, false};
    settings.setOpenShortcut(ctrlK);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(settings.openShortcut(), ctrlK);
    std::string written = R"({"modifiers":262144,"keyCode":40,"isDoubleTap":false})";
    // The typed setter stores plain JSON, readable through the raw accessor byte for byte.
    EXPECT_EQ(settings.openShortcutData(), Defaults::Bytes(written.begin(), written.end()));
    std::string broken = R"({"modifiers":262144,"keyCode":40})";
    // The raw setter takes the bytes as they are. Decoding fails only on reading, because
    // isDoubleTap is missing, and the result is then the default and not the earlier ctrlK.
    settings.setOpenShortcutData(Defaults::Bytes(broken.begin(), broken.end()));
    EXPECT_EQ(settings.openShortcut(), OpenShortcut::defaultShortcut());
}
