/*
 * Both public calls share one helper and differ only in the libuuid formatter they pass, which
 * sets the letter case.
 */
#include "platform/base/Uuid.h"

#include <uuid/uuid.h>

namespace lumetto {

namespace {

std::string randomUuidText(void (*unparse)(const unsigned char*, char*)) {
    uuid_t id;
    uuid_generate_random(id);
    // 36 characters of text plus the closing NUL.
    char text[37];
    unparse(id, text);
    return text;
}

}  // namespace

std::string newUuid() { return randomUuidText(uuid_unparse_lower); }
std::string newUuidUpperCase() { return randomUuidText(uuid_unparse_upper); }

}  // namespace lumetto
