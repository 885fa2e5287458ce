// The word-list formats of word scramble: sorted-letter keys, the spelling test, front coding and raw DEFLATE.
// Free of the game so that the word-list builder shares the exact rules the game reads with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumetto::words {

// The characters in ascending order: two strings are anagrams exactly when their keys are equal.
std::string sortedKey(std::string_view text);

// Whether the word can be spelled from the tiles, each tile used at most once; the empty word always can.
bool canSpell(std::string_view word, std::string_view letters);

// The distinct keys of every choice of three or more tiles. Empty for 64 tiles or more, which a 64-bit subset
// mask cannot enumerate.
std::vector<std::string> subsetKeys(std::string_view letters);

// The lines of a text split at bare line feeds, empty lines dropped; carriage returns stay part of a line.
std::vector<std::string_view> splitLines(std::string_view text);

// Each line is a digit d and a suffix: the word is the first d letters of the previous word (all of it when
// shorter) followed by the suffix. A line that does not start with a digit carries no word and is skipped.
std::vector<std::string> decodeFrontCoded(std::string_view text);
// The inverse for a list of words, one line each, LF ended; shared prefixes longer than 9 are cut to 9.
std::string encodeFrontCoded(const std::vector<std::string>& words);

// Whether every byte is 7-bit ASCII.
bool isAscii(std::string_view text);
// Whether the text is exactly `length` capitals A–Z.
bool isCapitalWord(std::string_view text, std::size_t length);

struct InflateResult {
    std::optional<std::string> text;
    std::string error;  // why there is no text
};

// Decompresses a whole raw DEFLATE stream (no zlib or gzip wrapper). Refuses a stream that is damaged, ends
// early, is followed by other bytes, or would inflate to more than maxOutput bytes.
InflateResult inflateRaw(const std::uint8_t* data, std::size_t size, std::size_t maxOutput);
// Raw DEFLATE at the best compression.
std::string deflateRaw(std::string_view text);

}  // namespace lumetto::words
