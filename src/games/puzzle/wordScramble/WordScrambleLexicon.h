// The racks of word scramble: thirty built into the program, the word lists and further racks read from the
// "Dictionary" resources, and the anagram index through which a rack finds its words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace lumetto {

class WordScrambleLexicon {
public:
    using WordSet = std::unordered_set<std::string>;

    static constexpr std::size_t builtInRackCount = 30;
    static constexpr std::size_t rackSize = 6;
    // Far above the real lists (tens of kilobytes); a resource that inflates beyond it is refused.
    static constexpr std::size_t maximumResourceBytes = 4 * 1024 * 1024;
    static constexpr std::array<const char*, 4> wordListNames{"english-3", "english-4", "english-5", "english-6"};
    static constexpr const char* racksName = "racks";
    static constexpr const char* folderName = "Dictionary";
    static constexpr const char* resourceExtension = ".deflate";

    // A rack: six tiles and the words that count for it. Never changes after the table is built, except for the
    // cache of `words`; read on the main thread only. Thousands of them are held, so a rack without words of its
    // own or a read of its words holds no set.
    class Rack {
    public:
        Rack(const WordScrambleLexicon& lexicon, std::string letters, WordSet legacyWords);

        const std::string& letters() const { return letters_; }
        // Words that count besides those of the anagram index: a built-in rack's own words and every built-in
        // word its tiles spell.
        const WordSet& legacyWords() const;
        // Every word that counts, built on the first read.
        const WordSet& words() const;

    private:
        const WordScrambleLexicon* lexicon_;
        std::string letters_;
        std::unique_ptr<const WordSet> legacyWords_;
        mutable std::unique_ptr<const WordSet> words_;
    };

    // The decompressed texts of the resources; an absent text is a resource that is missing or was refused.
    struct Sources {
        std::array<std::optional<std::string>, 4> wordLists;
        std::optional<std::string> racks;
    };

    // Reads the five resources of a "Dictionary" folder. A resource that is missing, unreadable, not raw DEFLATE,
    // larger than maximumResourceBytes or not ASCII is left absent, with a log line.
    static Sources readSources(const std::filesystem::path& folder);
    // The lexicon of a "Dictionary" folder; the one a prefetch of that folder made, once it is done.
    static std::shared_ptr<const WordScrambleLexicon> load(const std::filesystem::path& folder);
    // Starts reading and indexing the folder's lexicon on a thread of its own, so that the start-up does not wait
    // for the word lists on its way to the strip. Only the first prefetch counts.
    static void prefetch(const std::filesystem::path& folder);

    explicit WordScrambleLexicon(const Sources& sources);
    // Racks point back at their lexicon.
    WordScrambleLexicon(const WordScrambleLexicon&) = delete;
    WordScrambleLexicon& operator=(const WordScrambleLexicon&) = delete;

    // The built-in racks at 0…29, then the kept lines of the racks file in file order: an index is written into
    // saves, so the order never changes.
    const std::vector<Rack>& racks() const { return racks_; }
    // Every word of the lists that a rack can spell (three to six letters), in alphabetical order.
    std::vector<std::string> words() const;
    // The words of the lists whose sorted letters are the key.
    std::vector<std::string> anagramsOf(std::string_view key) const;
    // Every resource was read. Without them the table holds only the built-in racks, and a saved index beyond
    // them may still name a rack of the full table.
    bool isComplete() const { return complete_; }

    // The words of the index that three or more of the tiles spell, each tile used at most once.
    WordSet dictionaryWords(std::string_view letters) const;

    // "PLANET|alp ant …": the built-in entries, in table order.
    static const std::array<std::string_view, builtInRackCount>& builtInEntries();

private:
    // A list word and its sorted letters, in place: the lists hold about fifteen thousand words.
    struct Anagram {
        std::array<char, rackSize> key;
        std::array<char, rackSize> word;
        std::uint8_t length;

        std::string_view keyText() const { return {key.data(), length}; }
        std::string_view wordText() const { return {word.data(), length}; }
    };

    // Sorted by key, then word; no word twice.
    std::vector<Anagram> anagrams_;
    std::vector<Rack> racks_;
    bool complete_ = false;
};

}  // namespace lumetto
