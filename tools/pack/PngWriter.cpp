/*
 * Builds a whole PNG file in memory: the signature, then an IHDR chunk with the size and format,
 * one IDAT chunk with all the compressed pixels, and an empty IEND chunk. encodePng prepares the
 * contents of each chunk, and putChunk frames them with length, type and checksum.
 */
#include "PngWriter.h"

#include <zlib.h>

#include <array>
#include <stdexcept>
#include <string_view>

namespace lumetto::pack {

namespace {

using Bytes = std::vector<std::uint8_t>;

void putBigEndian(Bytes& out, std::uint32_t value) {
    // The highest byte goes first, whatever the machine's own order: 258 becomes 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void putChunk(Bytes& out, std::string_view type, const Bytes& data) {
    putBigEndian(out, static_cast<std::uint32_t>(data.size()));
    std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    // The checksum covers the type and the data, not the length.
    uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    putBigEndian(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> encodePng(int width, int height, const std::vector<std::uint8_t>& rgba) {
    // The sign tests come first, so the casts to an unsigned type below never see a negative size.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4)
        throw std::invalid_argument("pixel buffer does not match its size");

    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    putBigEndian(header, static_cast<std::uint32_t>(width));
    putBigEndian(header, static_cast<std::uint32_t>(height));
    // 8 bits per sample, colour type 6 (RGBA), deflate, adaptive filtering, no interlace.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    putChunk(out, "IHDR", header);

    // Filter type 0 (none) on every row: the art is tiny and flat, so filtering would gain nothing.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    Bytes raw;
    // Each row takes one extra byte for its filter type: a 2 by 3 picture needs (8 + 1) * 3 = 27
    // bytes.
    raw.reserve((rowBytes + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        auto row = rgba.begin() + static_cast<std::ptrdiff_t>(y * rowBytes);
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
    }
    // compressBound gives the worst case. compress2 then replaces it with the length really used,
    // to which the buffer is cut before it becomes a chunk.
    uLongf compressedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes compressed(compressedSize);
    if (compress2(compressed.data(), &compressedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        throw std::runtime_error("could not compress the pixels");
    compressed.resize(compressedSize);
    putChunk(out, "IDAT", compressed);
    putChunk(out, "IEND", {});
    return out;
}

}  // namespace lumetto::pack
