#include "platform/keys/KeyTable.h"

#include <array>
#include <cstdint>
#include <iterator>

namespace lumetto::keys {

namespace {

struct Entry {
    std::uint16_t evdev;
    KeyCode key;
};

// evdev codes from the kernel's input-event-codes; one row per physical key.
constexpr Entry table[] = {
    {1, escape},
    {2, one},
    {3, two},
    {4, three},
    {5, four},
    {6, five},
    {7, six},
    {8, seven},
    {9, eight},
    {10, nine},
    {11, zero},
    {12, minus},
    {13, equal},
    {14, deleteKey},
    {15, tab},
    {16, q},
    {17, w},
    {18, e},
    {19, r},
    {20, t},
    {21, y},
    {22, u},
    {23, i},
    {24, o},
    {25, p},
    {26, leftBracket},
    {27, rightBracket},
    {28, returnKey},
    {29, control},
    {30, a},
    {31, s},
    {32, d},
    {33, f},
    {34, g},
    {35, h},
    {36, j},
    {37, k},
    {38, l},
    {39, semicolon},
    {40, quote},
    {41, backtick},
    {42, shift},
    {43, backslash},
    {44, z},
    {45, x},
    {46, c},
    {47, v},
    {48, b},
    {49, n},
    {50, m},
    {51, comma},
    {52, period},
    {53, slash},
    {54, rightShift},
    {55, keypadMultiply},
    {56, option},
    {57, space},
    {58, capsLock},
    {59, f1},
    {60, f2},
    {61, f3},
    {62, f4},
    {63, f5},
    {64, f6},
    {65, f7},
    {66, f8},
    {67, f9},
    {68, f10},
    // Num Lock sits where the desktop keypad has Clear.
    {69, keypadClear},
    {71, keypad7},
    {72, keypad8},
    {73, keypad9},
    {74, keypadMinus},
    {75, keypad4},
    {76, keypad5},
    {77, keypad6},
    {78, keypadPlus},
    {79, keypad1},
    {80, keypad2},
    {81, keypad3},
    {82, keypad0},
    {83, keypadDecimal},
    // The extra key between left Shift and Z on ISO keyboards.
    {86, 10},
    {87, f11},
    {88, f12},
    {89, 94},  // JIS underscore (Ro)
    {96, keypadEnter},
    {97, rightControl},
    {98, keypadDivide},
    {100, rightOption},
    {102, home},
    {103, up},
    {104, pageUp},
    {105, left},
    {106, right},
    {107, end},
    {108, down},
    {109, pageDown},
    // Insert sits where the desktop keyboard has Help.
    {110, help},
    {111, forwardDelete},
    {113, 74},  // mute
    {114, 73},  // volume down
    {115, 72},  // volume up
    {117, keypadEquals},
    {121, 95},   // JIS keypad comma
    {122, 104},  // Kana (Hangul / Lang1)
    {123, 102},  // Eisu (Hanja / Lang2)
    {124, 93},   // JIS yen
    {125, command},
    {126, rightCommand},
    {183, f13},
    {184, f14},
    {185, f15},
    {186, f16},
    {187, 64 /* F17 */},
    {188, 79 /* F18 */},
    {189, 80 /* F19 */},
    {190, 90 /* F20 */},
};

constexpr unsigned maxX11Keycode = 255;
constexpr std::uint16_t none = 0xFFFF;

constexpr std::size_t keyCodeLimit = 128;

// Each key code and each evdev code appears once, so the two directions agree.
constexpr bool isOneToOne() {
    for (std::size_t i = 0; i < std::size(table); ++i)
        for (std::size_t j = i + 1; j < std::size(table); ++j)
            if (table[i].evdev == table[j].evdev || table[i].key == table[j].key) return false;
    for (const Entry& entry : table)
        if (entry.key >= keyCodeLimit || entry.evdev + x11KeycodeOffset > maxX11Keycode) return false;
    return true;
}
static_assert(isOneToOne());

constexpr std::array<std::uint16_t, maxX11Keycode + 1> byX11 = [] {
    std::array<std::uint16_t, maxX11Keycode + 1> out{};
    out.fill(none);
    for (const Entry& entry : table) out[entry.evdev + x11KeycodeOffset] = entry.key;
    return out;
}();

constexpr std::array<std::uint16_t, keyCodeLimit> byKey = [] {
    std::array<std::uint16_t, keyCodeLimit> out{};
    out.fill(none);
    for (const Entry& entry : table) out[entry.key] = static_cast<std::uint16_t>(entry.evdev + x11KeycodeOffset);
    return out;
}();

}  // namespace

std::optional<KeyCode> fromX11Keycode(unsigned x11Keycode) {
    if (x11Keycode > maxX11Keycode || byX11[x11Keycode] == none) return std::nullopt;
    return byX11[x11Keycode];
}

std::optional<unsigned> toX11Keycode(KeyCode keyCode) {
    if (keyCode >= keyCodeLimit || byKey[keyCode] == none) return std::nullopt;
    return byKey[keyCode];
}

}  // namespace lumetto::keys
