/*
 * Turns a key code into its printed text in steps: hardware keycode, keyval in the active group,
 * upper-case character, UTF-8. A step that yields nothing ends the lookup with nullopt.
 */
#include "platform/hotkey/KeyLayout.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include "platform/keys/KeyTable.h"

namespace lumetto::hotkey {

std::optional<std::string> layoutKeyText(keys::KeyCode keyCode) {
    auto hardware = keys::toX11Keycode(keyCode);
    GdkDisplay* display = gdk_display_get_default();
    if (!hardware || !display) return std::nullopt;
    GdkKeymap* keymap = gdk_keymap_get_for_display(display);
    if (!keymap) return std::nullopt;
    // The layout the user has switched to, not always the first one.
    gint group = 0;
    if (GDK_IS_X11_DISPLAY(display))
        group = gdk_x11_keymap_get_group_for_state(keymap, gdk_keymap_get_modifier_state(keymap));
    guint keyval = 0;
    if (!gdk_keymap_translate_keyboard_state(keymap, *hardware, GdkModifierType(0), group, &keyval, nullptr, nullptr,
                                             nullptr))
        return std::nullopt;
    gunichar character = gdk_keyval_to_unicode(gdk_keyval_to_upper(keyval));
    // Keys such as F1 have no character (0), and Return or Escape map to control characters;
    // neither gives printable text.
    if (character == 0 || g_unichar_iscntrl(character)) return std::nullopt;
    gchar buffer[8] = {};
    gint length = g_unichar_to_utf8(g_unichar_toupper(character), buffer);
    // g_unichar_to_utf8 writes no terminator, so the length it returns bounds the string.
    return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace lumetto::hotkey
