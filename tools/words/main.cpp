// lumetto-words [--source FILE] [--min-words N] --out FOLDER
// Writes english-3 … english-6 (the lower-case a–z words of 3 to 6 letters of FILE, in capitals, sorted and
// front-coded) and racks (one six-letter word per distinct set of letters whose tiles spell at least N words),
// each as raw DEFLATE with the extension ".deflate".
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "games/puzzle/wordScramble/WordLists.h"

namespace {

namespace fs = std::filesystem;
using namespace lumetto;

// Capitals, apostrophes and accented letters all fail the range test, so names and possessives
// drop out.
bool isListWord(const std::string& line) {
    if (line.size() < 3 || line.size() > 6) return false;
    for (char c : line) {
        if (c < 'a' || c > 'z') return false;
    }
    return true;
}

// The arithmetic holds only for a to z, so a word must pass isListWord first.
std::string capitals(std::string word) {
    for (char& c : word) c = static_cast<char>(c - 'a' + 'A');
    return word;
}

bool writeDeflated(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const std::string bytes = words::deflateRaw(text);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the test below also catches a write that fails only
    // at that point. A file that could not be opened is reported there too.
    out.close();
    if (!out) std::cerr << "lumetto-words: could not write " << file << "\n";
    return static_cast<bool>(out);
}

int usage() {
    std::cerr << "usage: lumetto-words [--source FILE] [--min-words N] --out FOLDER\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path source = "/usr/share/dict/american-english";
    fs::path out;
    // Six new words win the longest rounds; twice that leaves the player a real choice.
    std::size_t minWords = 12;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Every option takes a value, so a last argument standing alone is an error whatever it
        // is.
        if (i + 1 >= argc) return usage();
        if (arg == "--source") {
            source = argv[++i];
        } else if (arg == "--out") {
            out = argv[++i];
        } else if (arg == "--min-words") {
            minWords = std::stoul(argv[++i]);
        } else {
            return usage();
        }
    }
    if (out.empty()) return usage();

    std::ifstream in(source);
    if (!in) {
        std::cerr << "lumetto-words: cannot read " << source << "\n";
        return 1;
    }
    // The sets drop duplicate words and keep each length sorted, the order in which the lists are
    // encoded.
    std::map<std::size_t, std::set<std::string>> byLength;
    for (std::string line; std::getline(in, line);) {
        if (isListWord(line)) byLength[line.size()].insert(capitals(line));
    }

    std::error_code error;
    // The error code is not examined here; if the folder is unusable, the first writeDeflated
    // fails and ends the run.
    fs::create_directories(out, error);
    std::unordered_map<std::string, std::vector<std::string>> index;
    for (std::size_t length = 3; length <= 6; ++length) {
        // Indexing creates an empty set for a length without words, so its file is still written.
        const std::set<std::string>& list = byLength[length];
        if (!writeDeflated(out / ("english-" + std::to_string(length) + ".deflate"),
                           words::encodeFrontCoded({list.begin(), list.end()}))) {
            return 1;
        }
        // Words with equal keys gather in one entry. All four lengths must be indexed before the
        // racks are counted below.
        for (const std::string& word : list) index[words::sortedKey(word)].push_back(word);
        std::cout << "english-" << length << ": " << list.size() << " words\n";
    }

    std::string racks;
    std::size_t rackCount = 0;
    std::unordered_set<std::string> seen;
    for (const std::string& word : byLength[6]) {
        // The first word in sorted order stands for all six-letter words with its key. The key is
        // marked as seen before the count is checked, so when that word falls short, the others
        // are skipped as well.
        if (!seen.insert(words::sortedKey(word)).second) continue;
        std::size_t spelled = 0;
        for (const std::string& key : words::subsetKeys(word)) {
            const auto entry = index.find(key);
            // An entry adds all its words: a key shared by three words raises the count by 3, and
            // a key without words adds nothing.
            if (entry != index.end()) spelled += entry->second.size();
        }
        if (spelled < minWords) continue;
        // Every rack ends in a newline, the last one included.
        racks += word + '\n';
        ++rackCount;
    }
    if (!writeDeflated(out / "racks.deflate", racks)) return 1;
    std::cout << "racks: " << rackCount << " racks of at least " << minWords << " words\n";
    return 0;
}
