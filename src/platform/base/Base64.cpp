/*
 * Turns bytes into text six bits at a time and back, with one encoder and one decoder shared by
 * both alphabets. The public functions choose the alphabet and deal with padding; decodeSymbols
 * only sees text without it. Each accepted text is the single spelling of its bytes, so decoding
 * and encoding again gives the same text.
 */
#include "platform/base/Base64.h"

#include <array>

namespace lumetto::base64 {

namespace {

constexpr char standardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char urlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encodeWith(const char* alphabet, const std::uint8_t* data, std::size_t size, bool pad) {
    std::string out;
    // Rounds up to whole groups of four: 4 bytes reserve 8 characters.
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    std::size_t rest = size - i;
    if (rest == 1) {
        // One byte fills two symbols, the second ending in four zero bits: 0x4D gives 19 and 16,
        // "TQ==".
        std::uint32_t v = data[i] << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        if (pad) out += "==";
    } else if (rest == 2) {
        std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        if (pad) out += '=';
    }
    return out;
}

std::array<int, 256> table(const char* alphabet) {
    std::array<int, 256> t{};
    // Zero is the value of 'A', so bytes outside the alphabet need -1.
    t.fill(-1);
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
    return t;
}

// Decodes unpadded symbols; refuses a length of 1 mod 4 and non-zero leftover bits.
std::optional<Bytes> decodeSymbols(const std::array<int, 256>& t, std::string_view text) {
    if (text.size() % 4 == 1) return std::nullopt;
    Bytes out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        int v = t[static_cast<unsigned char>(c)];
        if (v < 0) return std::nullopt;
        // Old bits shift out of the top harmlessly, since at most 12 are still needed.
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
        }
    }
    // "TQ" leaves four zero bits and passes; "TR" would give the same byte but leaves a 1, so it
    // is refused.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}

}  // namespace

std::string encode(const std::uint8_t* data, std::size_t size) { return encodeWith(standardAlphabet, data, size, true); }
std::string encodeUrl(const std::uint8_t* data, std::size_t size) { return encodeWith(urlAlphabet, data, size, false); }

std::optional<Bytes> decode(std::string_view text) {
    static const auto t = table(standardAlphabet);
    if (text.size() % 4 != 0) return std::nullopt;
    // Strips two at most; a third '=' stays in the text and fails the table lookup.
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    return decodeSymbols(t, text.substr(0, text.size() - padding));
}

std::optional<Bytes> decodeUrl(std::string_view text) {
    static const auto t = table(urlAlphabet);
    return decodeSymbols(t, text);
}

}  // namespace lumetto::base64
