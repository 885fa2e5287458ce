#include "platform/base/Utf8.h"

#include <glib.h>

namespace lumetto {

bool isValidUtf8(std::string_view bytes) {
    // With an explicit length GLib refuses NUL bytes too; none belongs in a name or a secret.
    return g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
}

}  // namespace lumetto
