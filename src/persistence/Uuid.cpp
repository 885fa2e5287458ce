#include "persistence/Uuid.h"

#include <cstring>
#include <uuid/uuid.h>

namespace lumetto {

namespace {

constexpr std::size_t textLength = 36;

}  // namespace

Uuid Uuid::random() {
    Uuid uuid;
    uuid_generate_random(uuid.bytes.data());
    return uuid;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    // The length is checked here, since the copy below would cut the text at an embedded NUL byte.
    if (text.size() != textLength) return std::nullopt;
    char terminated[textLength + 1];
    std::memcpy(terminated, text.data(), textLength);
    terminated[textLength] = '\0';
    Uuid uuid;
    if (uuid_parse(terminated, uuid.bytes.data()) != 0) return std::nullopt;
    return uuid;
}

std::string Uuid::upperString() const {
    char text[textLength + 1];
    uuid_unparse_upper(bytes.data(), text);
    return text;
}

std::string Uuid::lowerString() const {
    char text[textLength + 1];
    uuid_unparse_lower(bytes.data(), text);
    return text;
}

}  // namespace lumetto
