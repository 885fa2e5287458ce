// The X11 keycode table: physical positions, both directions, and the keys that have no counterpart.
#include <gtest/gtest.h>

#include "platform/keys/KeyTable.h"

using namespace lumetto;

namespace {

// Checks the mapping between X11 keycodes and the program's key codes from three sides. A
// written-out table of known pairs is looked up in both directions, a sweep over the keycodes
// requires each mapped one to come back unchanged, and some codes must map to nothing. The table
// is needed beside the sweep because two keys swapped in both directions would still round trip.
struct Case {
    unsigned x11;
    keys::KeyCode key;
    // Printed when a check fails; it takes no part in the lookup.
    const char* what;
};

// X11 keycodes as Xvfb and every evdev-based server report them (evdev + 8).
constexpr Case cases[] = {
    {38, keys::a, "A"},
    {39, keys::s, "S"},
    {52, keys::z, "Z"},
    {24, keys::q, "Q"},
    {25, keys::w, "W"},
    {27, keys::r, "R"},
    {33, keys::p, "P"},
    {10, keys::one, "1"},
    {19, keys::zero, "0"},
    {49, keys::backtick, "grave"},
    {36, keys::returnKey, "Return"},
    {23, keys::tab, "Tab"},
    {65, keys::space, "Space"},
    {22, keys::deleteKey, "BackSpace"},
    {119, keys::forwardDelete, "Delete"},
    {9, keys::escape, "Escape"},
    {37, keys::control, "Control_L"},
    {105, keys::rightControl, "Control_R"},
    {50, keys::shift, "Shift_L"},
    {62, keys::rightShift, "Shift_R"},
    {64, keys::option, "Alt_L"},
    {108, keys::rightOption, "Alt_R / ISO_Level3_Shift"},
    {133, keys::command, "Super_L"},
    {134, keys::rightCommand, "Super_R"},
    {66, keys::capsLock, "Caps_Lock"},
    {67, keys::f1, "F1"},
    {71, keys::f5, "F5"},
    {76, keys::f10, "F10"},
    {95, keys::f11, "F11"},
    {96, keys::f12, "F12"},
    {191, keys::f13, "F13"},
    {198, 90, "F20"},
    {113, keys::left, "Left"},
    {114, keys::right, "Right"},
    {116, keys::down, "Down"},
    {111, keys::up, "Up"},
    {110, keys::home, "Home"},
    {115, keys::end, "End"},
    {112, keys::pageUp, "Prior"},
    {117, keys::pageDown, "Next"},
    {118, keys::help, "Insert"},
    {79, keys::keypad7, "KP_7"},
    {90, keys::keypad0, "KP_0"},
    {91, keys::keypadDecimal, "KP_Decimal"},
    {104, keys::keypadEnter, "KP_Enter"},
    {106, keys::keypadDivide, "KP_Divide"},
    {63, keys::keypadMultiply, "KP_Multiply"},
    {82, keys::keypadMinus, "KP_Subtract"},
    {86, keys::keypadPlus, "KP_Add"},
    {125, keys::keypadEquals, "KP_Equal"},
    {77, keys::keypadClear, "Num_Lock"},
};

}  // namespace

TEST(KeyTable, MapsPhysicalKeysBothWays) {
    for (const Case& c : cases) {
        // The expected value is wrapped in an optional, so a missing mapping is a failed
        // comparison and no empty optional is read.
        EXPECT_EQ(keys::fromX11Keycode(c.x11), std::optional<keys::KeyCode>(c.key)) << c.what;
        EXPECT_EQ(keys::toX11Keycode(c.key), std::optional<unsigned>(c.x11)) << c.what;
    }
}

TEST(KeyTable, EveryMappedKeycodeRoundTrips) {
    int mapped = 0;
    // Running to 299 goes past 255, the highest X11 keycode, so lookups beyond the range are tried
    // too.
    for (unsigned x11 = 0; x11 < 300; ++x11) {
        auto key = keys::fromX11Keycode(x11);
        if (!key) continue;
        ++mapped;
        // If two keycodes gave the same key, the way back could return just one of them, and the
        // other would fail here.
        EXPECT_EQ(keys::toX11Keycode(*key), std::optional<unsigned>(x11)) << x11;
    }
    // Unmapped keycodes are skipped above, so an empty table would pass without this lower bound.
    EXPECT_GT(mapped, 100);
}

TEST(KeyTable, KeysWithoutCounterpartGiveNothing) {
    // 0–7 are below every server's range; 78 is Scroll Lock, 135 the menu key, 256+ beyond X11.
    for (unsigned x11 : {0u, 7u, 78u, 135u, 255u, 256u, 100000u})
        EXPECT_EQ(keys::fromX11Keycode(x11), std::nullopt) << x11;
    // The other direction; the bare numbers are wrapped in KeyCode because the elements of the
    // list must share one type.
    for (keys::KeyCode key : {keys::function, keys::mouseButton, keys::KeyCode{52}, keys::KeyCode{127}})
        EXPECT_EQ(keys::toX11Keycode(key), std::nullopt) << key;
}
