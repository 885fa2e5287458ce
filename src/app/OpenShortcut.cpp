/*
 * Names a shortcut for display and speech, and converts it to and from JSON bytes. The modifier
 * table supplies the flags, labels and key codes, and its order fixes the order in which held
 * modifiers are listed. Key names come from the fixed tables first, then from the installed layout
 * lookup, and last from the bare key code. The text methods first ask doubleTapModifier(), and
 * treat the shortcut as a combination when it returns nothing. The lookup is shared by all naming
 * calls, so it has to be installed before the first text that should follow the layout.
 */
#include "app/OpenShortcut.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>

namespace lumetto {

namespace {

struct ModifierRow {
    ShortcutModifier modifier;
    keys::ModifierFlags flag;
    std::string_view label;
    keys::KeyCode left;
    keys::KeyCode right;
    keys::ModifierFlags leftDevice;
    keys::ModifierFlags rightDevice;
};

constexpr std::array<ModifierRow, 4> modifierRows{{
    {ShortcutModifier::control, keys::controlFlag, "Ctrl", keys::control, keys::rightControl, 0x1, 0x2000},
    {ShortcutModifier::option, keys::optionFlag, "Alt", keys::option, keys::rightOption, 0x20, 0x40},
    {ShortcutModifier::shift, keys::shiftFlag, "Shift", keys::shift, keys::rightShift, 0x2, 0x4},
    {ShortcutModifier::command, keys::commandFlag, "Super", keys::command, keys::rightCommand, 0x8, 0x10},
}};

// Indexes the table by the enum's value, so the rows must stay in the order of the enumerators.
const ModifierRow& row(ShortcutModifier modifier) { return modifierRows[static_cast<std::size_t>(modifier)]; }

struct KeyNameRow {
    keys::KeyCode keyCode;
    std::string_view display;
    std::string_view spoken;
};

constexpr std::array<KeyNameRow, 15> keyNameRows{{
    {keys::space, "Space", "Space"},
    {keys::returnKey, "↩", "Return"},
    {keys::keypadEnter, "⌤", "Enter"},
    {keys::tab, "⇥", "Tab"},
    {keys::deleteKey, "⌫", "Delete"},
    {keys::forwardDelete, "⌦", "Forward Delete"},
    {keys::escape, "⎋", "Escape"},
    {keys::left, "←", "Left Arrow"},
    {keys::right, "→", "Right Arrow"},
    {keys::down, "↓", "Down Arrow"},
    {keys::up, "↑", "Up Arrow"},
    {keys::home, "↖", "Home"},
    {keys::end, "↘", "End"},
    {keys::pageUp, "⇞", "Page Up"},
    {keys::pageDown, "⇟", "Page Down"},
}};

// F1 … F20 in order.
constexpr std::array<keys::KeyCode, 20> functionKeys{122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                                     103, 111, 105, 107, 113, 106, 64, 79,  80,  90};

const KeyNameRow* keyNameRow(keys::KeyCode keyCode) {
    auto found =
        std::find_if(keyNameRows.begin(), keyNameRows.end(), [&](const KeyNameRow& r) { return r.keyCode == keyCode; });
    return found == keyNameRows.end() ? nullptr : &*found;
}

// A function-local static is built on first use, so the lookup exists even if it is set during
// another file's static initialization.
KeyLayoutLookup& installedLookup() {
    static KeyLayoutLookup lookup;
    return lookup;
}

std::optional<std::string> layoutText(keys::KeyCode keyCode) {
    auto& lookup = installedLookup();
    return lookup ? lookup(keyCode) : std::nullopt;
}

// Text of nothing but white space comes back empty, which keyName() treats as having no name.
std::string trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\n\r\v\f";
    auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(space);
    return std::string(text.substr(first, last - first + 1));
}

template <typename Strings>
std::string joined(const Strings& parts, std::string_view separator) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

}  // namespace

keys::ModifierFlags flag(ShortcutModifier modifier) { return row(modifier).flag; }
std::string_view symbol(ShortcutModifier modifier) { return row(modifier).label; }
std::string_view name(ShortcutModifier modifier) { return row(modifier).label; }
keys::KeyCode leftKeyCode(ShortcutModifier modifier) { return row(modifier).left; }
keys::KeyCode rightKeyCode(ShortcutModifier modifier) { return row(modifier).right; }

// Any code other than the left key's counts as the right key, so the caller must already know that
// the key belongs to this modifier.
keys::ModifierFlags deviceFlag(ShortcutModifier modifier, keys::KeyCode keyCode) {
    return keyCode == row(modifier).left ? row(modifier).leftDevice : row(modifier).rightDevice;
}

std::optional<ShortcutModifier> shortcutModifierForKeyCode(keys::KeyCode keyCode) {
    for (const auto& r : modifierRows)
        if (r.left == keyCode || r.right == keyCode) return r.modifier;
    return std::nullopt;
}

// Bits outside the table's flags are ignored, and the result follows the table and not the order
// of pressing: Shift and Ctrl together give Ctrl, Shift.
std::vector<ShortcutModifier> heldModifiers(std::uint64_t modifiers) {
    std::vector<ShortcutModifier> held;
    for (const auto& r : modifierRows)
        if ((modifiers & r.flag) == r.flag) held.push_back(r.modifier);
    return held;
}

std::string keyName(keys::KeyCode keyCode) {
    if (const KeyNameRow* r = keyNameRow(keyCode)) return std::string(r->display);
    auto fn = std::find(functionKeys.begin(), functionKeys.end(), keyCode);
    // The position in the table gives the number: code 96 is at index 4 and becomes F5.
    if (fn != functionKeys.end()) return "F" + std::to_string(fn - functionKeys.begin() + 1);
    if (auto text = layoutText(keyCode)) {
        std::string name = trimmed(*text);
        // The platform upper-cases every script; this covers lookups that hand back plain ASCII.
        for (char& c : name)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // A blank layout name falls through to the numbered one, so the result is never empty.
        if (!name.empty()) return name;
    }
    return "Key " + std::to_string(keyCode);
}

// Only keys in the name table are spoken differently from how they are shown; letters and function
// keys reuse the displayed name.
std::string spokenKeyName(keys::KeyCode keyCode) {
    if (const KeyNameRow* r = keyNameRow(keyCode)) return std::string(r->spoken);
    return keyName(keyCode);
}

void setKeyLayoutLookup(KeyLayoutLookup lookup) { installedLookup() = std::move(lookup); }

// Compares the whole modifier set, unlike heldModifiers(): two modifiers, or one with any extra
// bit, yield nothing even when isDoubleTap is set.
std::optional<ShortcutModifier> OpenShortcut::doubleTapModifier() const {
    if (!isDoubleTap) return std::nullopt;
    for (const auto& r : modifierRows)
        if (modifiers == r.flag) return r.modifier;
    return std::nullopt;
}

// A double tap shows its one modifier as two equal caps and leaves keyCode out; a combination ends
// with its key.
std::vector<std::string> OpenShortcut::keyCaps() const {
    if (auto m = doubleTapModifier()) return {std::string(symbol(*m)), std::string(symbol(*m))};
    std::vector<std::string> caps;
    for (ShortcutModifier m : heldModifiers(modifiers)) caps.emplace_back(symbol(m));
    caps.push_back(keyName(keyCode));
    return caps;
}

std::string OpenShortcut::displayText() const {
    // Word labels run together unreadably ("CtrlAltF5"), so keys of a combination are joined as Linux
    // desktops write them.
    return joined(keyCaps(), doubleTapModifier() ? " " : "+");
}

// Gives "Shift twice" for a double tap and, for a combination, a form such as "Ctrl-Alt-Space".
std::string OpenShortcut::spokenText() const {
    if (auto m = doubleTapModifier()) return std::string(name(*m)) + " twice";
    std::vector<std::string> parts;
    for (ShortcutModifier m : heldModifiers(modifiers)) parts.emplace_back(name(m));
    parts.push_back(spokenKeyName(keyCode));
    return joined(parts, "-");
}

std::string OpenShortcut::playHint() const {
    if (auto m = doubleTapModifier()) return "Double-tap either " + std::string(name(*m)) + " key to play.";
    return "Press " + spokenText() + " to play.";
}

// These three names are the stored format: fromJson() requires each of them, so renaming one makes
// shortcuts saved earlier unreadable.
nlohmann::ordered_json OpenShortcut::toJson() const {
    nlohmann::ordered_json json;
    json["modifiers"] = modifiers;
    json["keyCode"] = keyCode;
    json["isDoubleTap"] = isDoubleTap;
    return json;
}

// Refuses the whole object if a field is missing or has the wrong type, with no partial result;
// extra fields are ignored.
std::optional<OpenShortcut> OpenShortcut::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    auto modifiers = json.find("modifiers");
    auto keyCode = json.find("keyCode");
    auto isDoubleTap = json.find("isDoubleTap");
    if (modifiers == json.end() || keyCode == json.end() || isDoubleTap == json.end()) return std::nullopt;
    // Integers only: a float or a negative number is not a flag set or a key code.
    auto isCount = [](const nlohmann::json& v) { return v.is_number_unsigned() || (v.is_number_integer() && v >= 0); };
    if (!isCount(*modifiers) || !isCount(*keyCode) || !isDoubleTap->is_boolean()) return std::nullopt;
    auto code = keyCode->get<std::uint64_t>();
    // Checked at full width before the cast narrows the value: 65535 passes, 65536 is refused.
    if (code > 0xFFFF) return std::nullopt;
    return OpenShortcut{modifiers->get<std::uint64_t>(), static_cast<keys::KeyCode>(code), isDoubleTap->get<bool>()};
}

std::vector<std::uint8_t> OpenShortcut::encode() const {
    std::string text = toJson().dump();
    return {text.begin(), text.end()};
}

std::optional<OpenShortcut> OpenShortcut::decode(const std::vector<std::uint8_t>& bytes) {
    // The last argument turns parse exceptions off, so empty or malformed bytes produce a
    // discarded value, reported as nullopt.
    auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return fromJson(json);
}

}  // namespace lumetto
