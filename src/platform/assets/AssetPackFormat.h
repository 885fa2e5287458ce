// The asset pack file: "LUMTpack", a little-endian count, a table of (name, offset, length) and the data area.
// Shared by the program's reader and the build's pack writer so the two cannot disagree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumetto::assetpack {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::array<std::uint8_t, 8> magic{'L', 'U', 'M', 'T', 'p', 'a', 'c', 'k'};
// Magic, then the entry count (4 bytes); the table starts right after.
inline constexpr std::size_t tableOffset = magic.size() + 4;
// Per table entry: name length (2), name, offset (4), length (4).
inline constexpr std::size_t nameLengthSize = 2;
inline constexpr std::size_t rangeFieldSize = 4;
inline constexpr std::size_t maxNameBytes = 0xFFFF;

// Where an entry's bytes lie in the whole file: [begin, end).
struct Range {
    std::size_t begin = 0;
    std::size_t end = 0;
    friend bool operator==(const Range&, const Range&) = default;
};

struct Entry {
    std::string name;
    Bytes bytes;
};

// The table of a pack, or nothing when the file is not a well-formed pack: a wrong magic, a table that runs past
// the end, a name that is not UTF-8, or an entry whose bytes lie outside the file. A later entry replaces an
// earlier one of the same name.
std::optional<std::map<std::string, Range>> parseTable(std::span<const std::uint8_t> file);

// A pack holding the entries in the given order, their bytes laid out one after the other. Nothing when a name is
// longer than the format allows, is not UTF-8, or the file would be too large for its 32-bit fields.
std::optional<Bytes> encode(const std::vector<Entry>& entries);

}  // namespace lumetto::assetpack
