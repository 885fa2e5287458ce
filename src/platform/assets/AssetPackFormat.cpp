/*
 * Reads and writes a pack: the magic bytes, a 4-byte entry count, one row per entry with name
 * length, name, offset and length, then the entries' bytes. Numbers are little-endian, and offsets
 * count from the end of the table. parseTable returns absolute ranges into the file and copies no
 * entry data; encode produces the same layout. Either gives nothing as soon as one entry breaks
 * the rules, never a partial result.
 */
#include "platform/assets/AssetPackFormat.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "platform/base/Utf8.h"

namespace lumetto::assetpack {

namespace {

constexpr std::uint64_t maxField = std::numeric_limits<std::uint32_t>::max();

// A reader that never looks past the end: every read reports whether the bytes were there.
class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t position() const { return position_; }

    bool skip(std::size_t count) {
        // position_ never exceeds the size, so the subtraction cannot wrap, whereas position_ +
        // count could for a huge count. With 10 bytes and position 8, a count of 3 fails as 2 < 3,
        // and the position stays put.
        if (bytes_.size() - position_ < count) return false;
        position_ += count;
        return true;
    }
    bool readLittleEndian(std::size_t size, std::uint64_t& value) {
        if (bytes_.size() - position_ < size) return false;
        value = 0;
        // The lowest byte comes first: 2C 01 reads as 44 + 256 = 300. A size above 8 would shift
        // past the 64 bits.
        for (std::size_t i = 0; i < size; ++i) value |= std::uint64_t{bytes_[position_ + i]} << (8 * i);
        position_ += size;
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

void appendLittleEndian(Bytes& out, std::uint64_t value, std::size_t size) {
    // Higher bytes that do not fit in size are dropped silently, so encode checks its ranges
    // before calling.
    for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

bool isName(std::span<const std::uint8_t> bytes) {
    return isValidUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

std::optional<std::map<std::string, Range>> parseTable(std::span<const std::uint8_t> file) {
    if (file.size() < magic.size() || !std::equal(magic.begin(), magic.end(), file.begin())) return std::nullopt;
    Cursor cursor(file);
    cursor.skip(magic.size());
    std::uint64_t count = 0;
    if (!cursor.readLittleEndian(4, count)) return std::nullopt;

    struct Row {
        std::string name;
        std::uint64_t offset;
        std::uint64_t length;
    };
    // Grows row by row instead of reserving count, so a false count ends at the first missing byte
    // without a large allocation. Ranges have to wait, since the data start is known only after
    // the last row.
    std::vector<Row> rows;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t nameLength = 0;
        if (!cursor.readLittleEndian(nameLengthSize, nameLength)) return std::nullopt;
        auto nameStart = cursor.position();
        if (!cursor.skip(nameLength)) return std::nullopt;
        auto nameBytes = file.subspan(nameStart, nameLength);
        if (!isName(nameBytes)) return std::nullopt;
        Row row{std::string(nameBytes.begin(), nameBytes.end()), 0, 0};
        if (!cursor.readLittleEndian(rangeFieldSize, row.offset)) return std::nullopt;
        if (!cursor.readLittleEndian(rangeFieldSize, row.length)) return std::nullopt;
        rows.push_back(std::move(row));
    }

    // Each term is below 2^32 and the table start below the file size, so the sums cannot overflow 64 bits.
    const std::uint64_t dataStart = cursor.position();
    std::map<std::string, Range> table;
    for (auto& row : rows) {
        // With the data at 40, offset 3 and length 5 give 43 to 48, the end exclusive, so the file
        // needs at least 48 bytes. When a name occurs twice, the later row wins.
        std::uint64_t begin = dataStart + row.offset;
        std::uint64_t end = begin + row.length;
        if (end > file.size()) return std::nullopt;
        table.insert_or_assign(std::move(row.name),
                               Range{static_cast<std::size_t>(begin), static_cast<std::size_t>(end)});
    }
    return table;
}

std::optional<Bytes> encode(const std::vector<Entry>& entries) {
    if (entries.size() > maxField) return std::nullopt;
    Bytes out(magic.begin(), magic.end());
    appendLittleEndian(out, entries.size(), 4);
    std::uint64_t offset = 0;
    for (const auto& entry : entries) {
        auto name = std::span(reinterpret_cast<const std::uint8_t*>(entry.name.data()), entry.name.size());
        if (name.size() > maxNameBytes || !isName(name)) return std::nullopt;
        // The offset is the sum of the earlier sizes: entries of 3 and 5 bytes get offsets 0 and
        // 3. It is checked before it is written, so the last entry may end beyond maxField.
        if (offset > maxField || entry.bytes.size() > maxField) return std::nullopt;
        appendLittleEndian(out, name.size(), nameLengthSize);
        out.insert(out.end(), name.begin(), name.end());
        appendLittleEndian(out, offset, rangeFieldSize);
        appendLittleEndian(out, entry.bytes.size(), rangeFieldSize);
        offset += entry.bytes.size();
    }
    // Same order as the rows and no padding, as the offsets assume.
    for (const auto& entry : entries) out.insert(out.end(), entry.bytes.begin(), entry.bytes.end());
    return out;
}

}  // namespace lumetto::assetpack
