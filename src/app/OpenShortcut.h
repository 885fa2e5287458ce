// The global shortcut that opens the panel, the modifier keys it can use, and the texts shown for it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys/KeyCodes.h"

namespace lumetto {

enum class ShortcutModifier : std::uint8_t { control, option, shift, command };
inline constexpr std::array<ShortcutModifier, 4> allShortcutModifiers{
    ShortcutModifier::control, ShortcutModifier::option, ShortcutModifier::shift, ShortcutModifier::command};

keys::ModifierFlags flag(ShortcutModifier modifier);
// The key cap as a Linux keyboard labels it: "Ctrl", "Alt", "Shift", "Super".
std::string_view symbol(ShortcutModifier modifier);
// The spoken name; the same labels, so that what is heard matches the keyboard.
std::string_view name(ShortcutModifier modifier);
keys::KeyCode leftKeyCode(ShortcutModifier modifier);
keys::KeyCode rightKeyCode(ShortcutModifier modifier);
// The side-specific bit that a flag-change event's modifiers carry while that key is down: the left key's bit
// for the left key code, else the right key's.
keys::ModifierFlags deviceFlag(ShortcutModifier modifier, keys::KeyCode keyCode);
// The modifier whose left or right key has this code.
std::optional<ShortcutModifier> shortcutModifierForKeyCode(keys::KeyCode keyCode);
// The modifiers, in case order, whose flags are all set in `modifiers`.
std::vector<ShortcutModifier> heldModifiers(std::uint64_t modifiers);

// The name shown on a key cap: a fixed name for special keys, "F1"…"F20", the character the current keyboard
// layout prints on the key (upper-cased), else "Key " and the code.
std::string keyName(keys::KeyCode keyCode);
// The name read aloud: "Return" where the key cap shows "↩"; otherwise the key cap's name.
std::string spokenKeyName(keys::KeyCode keyCode);

// Where `keyName` asks the keyboard layout. By default the platform's layout; tests install their own.
// An empty function restores the default.
using KeyLayoutLookup = std::function<std::optional<std::string>(keys::KeyCode)>;
void setKeyLayoutLookup(KeyLayoutLookup lookup);

struct OpenShortcut {
    // Device-independent modifier flags; for a double tap exactly the tapped modifier's flag.
    std::uint64_t modifiers = keys::optionFlag;
    // For a double tap, the left key of the tapped modifier.
    keys::KeyCode keyCode = keys::option;
    bool isDoubleTap = true;

    // A double tap of Alt.
    static OpenShortcut defaultShortcut() { return {}; }

    friend bool operator==(const OpenShortcut&, const OpenShortcut&) = default;

    // The tapped modifier when this is a double tap of exactly one modifier.
    std::optional<ShortcutModifier> doubleTapModifier() const;

    std::vector<std::string> keyCaps() const;
    // "Alt Alt" for a double tap; "Ctrl+Alt+F5" for a key with modifiers.
    std::string displayText() const;
    // "Alt twice", "Ctrl-Alt-F5".
    std::string spokenText() const;
    // "Double-tap either Alt key to play." or "Press Ctrl-Alt-F5 to play.".
    std::string playHint() const;

    // {"modifiers", "keyCode", "isDoubleTap"}, in that order.
    nlohmann::ordered_json toJson() const;
    // All three keys required with their exact types; a key code beyond 16 bits is refused.
    static std::optional<OpenShortcut> fromJson(const nlohmann::json& json);
    // The stored form: the JSON text as bytes.
    std::vector<std::uint8_t> encode() const;
    static std::optional<OpenShortcut> decode(const std::vector<std::uint8_t>& bytes);
};

}  // namespace lumetto
