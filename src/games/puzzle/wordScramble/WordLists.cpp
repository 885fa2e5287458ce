/*
 * Provides the letter arithmetic and the storage format of word lists. sortedKey gives words made
 * of the same letters one key, and subsetKeys lists the keys that three or more of the given
 * letters can form. For storage, encodeFrontCoded shortens a word by the start it shares with the
 * one before, and deflateRaw compresses text; inflateRaw and decodeFrontCoded undo these steps in
 * reverse order. The functions share no state.
 */
#include "games/puzzle/wordScramble/WordLists.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <set>

namespace lumetto::words {

std::string sortedKey(std::string_view text) {
    std::string key(text);
    std::sort(key.begin(), key.end());
    return key;
}

// Uses up a letter for each time it occurs in the word, so letters with a single O do not spell
// NOON.
bool canSpell(std::string_view word, std::string_view letters) {
    std::array<int, 1 << CHAR_BIT> counts{};
    // The cast keeps bytes above 127 from becoming negative indices where char is signed.
    for (char c : letters) ++counts[static_cast<unsigned char>(c)];
    for (char c : word) {
        int& count = counts[static_cast<unsigned char>(c)];
        if (count < 1) return false;
        --count;
    }
    return true;
}

std::vector<std::string> subsetKeys(std::string_view letters) {
    const std::string sorted = sortedKey(letters);
    const std::size_t n = sorted.size();
    // With 64 letters the shift below would be undefined. The loop visits 2^n masks, so each
    // further letter doubles the work.
    if (n >= 64) return {};
    std::set<std::string> keys;
    const std::uint64_t end = std::uint64_t{1} << n;
    // A mask picks letters from the sorted text, so its key comes out in sortedKey order. Repeated
    // letters give equal keys, which the set drops: AABC has five picks of three or more letters
    // but four keys, AAB, AABC, AAC and ABC.
    for (std::uint64_t mask = 0; mask < end; ++mask) {
        if (std::popcount(mask) < 3) continue;
        std::string key;
        for (std::size_t i = 0; i < n; ++i) {
            if (mask & (std::uint64_t{1} << i)) key += sorted[i];
        }
        keys.insert(std::move(key));
    }
    return {keys.begin(), keys.end()};
}

// The results point into text, which must outlive them. Empty lines are dropped, and
// decodeFrontCoded relies on that when it reads line[0].
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> decodeFrontCoded(std::string_view text) {
    std::vector<std::string> words;
    std::string previous;
    for (std::string_view line : splitLines(text)) {
        if (line[0] < '0' || line[0] > '9') continue;
        const auto keep = std::min<std::size_t>(static_cast<std::size_t>(line[0] - '0'), previous.size());
        std::string word = previous.substr(0, keep);
        word.append(line.substr(1));
        words.push_back(word);
        previous = std::move(word);
    }
    return words;
}

std::string encodeFrontCoded(const std::vector<std::string>& words) {
    std::string text;
    std::string_view previous;
    for (const std::string& word : words) {
        std::size_t shared = 0;
        // Stops at nine, because the count is written as a single digit.
        while (shared < 9 && shared < previous.size() && shared < word.size() && previous[shared] == word[shared]) {
            ++shared;
        }
        text += static_cast<char>('0' + shared);
        text.append(word, shared);
        text += '\n';
        previous = word;
    }
    return text;
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isCapitalWord(std::string_view text, std::size_t length) {
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

InflateResult inflateRaw(const std::uint8_t* data, std::size_t size, std::size_t maxOutput) {
    z_stream stream{};
    // The -15 asks for raw deflate data with a 32 KiB window, without zlib header or checksum, and
    // must match deflateRaw.
    if (inflateInit2(&stream, -15) != Z_OK) return {std::nullopt, "the decompressor could not start"};
    // zlib counts in 32-bit units; a resource larger than that is no word list.
    if (size > UINT32_MAX) {
        inflateEnd(&stream);
        return {std::nullopt, "the file is too large"};
    }
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    std::string out;
    std::array<char, 16384> chunk;
    int status = Z_OK;
    std::string error;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = chunk.size() - stream.avail_out;
        // Checked before the chunk is appended, so out never grows beyond maxOutput, however far
        // the data would expand.
        if (out.size() + produced > maxOutput) {
            error = "it inflates beyond " + std::to_string(maxOutput) + " bytes";
            break;
        }
        out.append(chunk.data(), produced);
        // Without input left and without output room used, zlib can make no further progress: the stream ended
        // early.
        if (status == Z_BUF_ERROR || (status == Z_OK && stream.avail_in == 0 && produced == 0)) {
            error = "the compressed data ends early";
            break;
        }
    }
    if (error.empty() && status != Z_STREAM_END) {
        error = stream.msg ? std::string("the compressed data is damaged (") + stream.msg + ")"
                           : std::string("the compressed data is damaged");
    }
    if (error.empty() && stream.avail_in != 0) error = "other bytes follow the compressed data";
    inflateEnd(&stream);
    if (!error.empty()) return {std::nullopt, error};
    return {std::move(out), {}};
}

std::string deflateRaw(std::string_view text) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound gives the most the output can take, so one call with Z_FINISH is enough; the
    // string is then cut to the bytes written.
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace lumetto::words
