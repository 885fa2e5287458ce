// A 128-bit identifier in its 36-character hyphenated text form, as slot revisions use it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumetto {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // A new version 4 (random) identifier.
    static Uuid random();
    // Only the 8-4-4-4-12 hexadecimal form, in either case; anything else gives nothing.
    static std::optional<Uuid> parse(std::string_view text);

    std::string upperString() const;
    std::string lowerString() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;
};

}  // namespace lumetto
