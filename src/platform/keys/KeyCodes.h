// The program's key vocabulary: classic desktop virtual key codes and modifier flag bits.
// Stored shortcuts, held-key sets and key tables use these numbers; the platform layer maps
// hardware keys onto them by physical position.
#pragma once

#include <cstdint>

namespace lumetto::keys {

using KeyCode = std::uint16_t;

inline constexpr KeyCode a = 0, s = 1, d = 2, f = 3, h = 4, g = 5, z = 6, x = 7, c = 8, v = 9;
inline constexpr KeyCode b = 11, q = 12, w = 13, e = 14, r = 15, y = 16, t = 17;
inline constexpr KeyCode one = 18, two = 19, three = 20, four = 21, six = 22, five = 23, equal = 24, nine = 25,
                         seven = 26, minus = 27, eight = 28, zero = 29;
inline constexpr KeyCode rightBracket = 30, o = 31, u = 32, leftBracket = 33, i = 34, p = 35;
inline constexpr KeyCode returnKey = 36, l = 37, j = 38, quote = 39, k = 40, semicolon = 41, backslash = 42,
                         comma = 43, slash = 44, n = 45, m = 46, period = 47;
inline constexpr KeyCode tab = 48, space = 49, backtick = 50, deleteKey = 51, escape = 53;
inline constexpr KeyCode rightCommand = 54, command = 55, shift = 56, capsLock = 57, option = 58, control = 59,
                         rightShift = 60, rightOption = 61, rightControl = 62, function = 63;
inline constexpr KeyCode keypadDecimal = 65, keypadMultiply = 67, keypadPlus = 69, keypadClear = 71,
                         keypadDivide = 75, keypadEnter = 76, keypadMinus = 78, keypadEquals = 81, keypad0 = 82,
                         keypad1 = 83, keypad2 = 84, keypad3 = 85, keypad4 = 86, keypad5 = 87, keypad6 = 88,
                         keypad7 = 89, keypad8 = 91, keypad9 = 92;
inline constexpr KeyCode f5 = 96, f6 = 97, f7 = 98, f3 = 99, f8 = 100, f9 = 101, f11 = 103, f13 = 105, f16 = 106,
                         f14 = 107, f10 = 109, f12 = 111, f15 = 113, help = 114, home = 115, pageUp = 116,
                         forwardDelete = 117, f4 = 118, end = 119, f2 = 120, pageDown = 121, f1 = 122;
inline constexpr KeyCode left = 123, right = 124, down = 125, up = 126;
// Not a key: the mouse button when it holds the runner's jump.
inline constexpr KeyCode mouseButton = 65535;

using ModifierFlags = std::uint32_t;
inline constexpr ModifierFlags capsLockFlag = 0x10000;
inline constexpr ModifierFlags shiftFlag = 0x20000;
inline constexpr ModifierFlags controlFlag = 0x40000;
inline constexpr ModifierFlags optionFlag = 0x80000;    // Alt
inline constexpr ModifierFlags commandFlag = 0x100000;  // Super
inline constexpr ModifierFlags numericPadFlag = 0x200000;
inline constexpr ModifierFlags functionFlag = 0x800000;
// The four modifiers that shortcuts and key tables test.
inline constexpr ModifierFlags deviceIndependentMask = shiftFlag | controlFlag | optionFlag | commandFlag;

}  // namespace lumetto::keys
