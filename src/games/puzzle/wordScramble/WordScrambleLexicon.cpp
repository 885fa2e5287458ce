#include "games/puzzle/wordScramble/WordScrambleLexicon.h"

#include <unordered_set>

#include "games/puzzle/wordScramble/WordLists.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"

namespace lumetto {

namespace {

using WordSet = WordScrambleLexicon::WordSet;

// A built-in entry: the tiles, a bar, then lower-case words; only the words of three or more letters that the
// tiles spell are kept.
std::pair<std::string, WordSet> parseEntry(std::string_view entry) {
    const std::size_t bar = entry.find('|');
    std::string letters(entry.substr(0, bar));
    WordSet words;
    std::string_view rest = bar == std::string_view::npos ? std::string_view() : entry.substr(bar + 1);
    while (!rest.empty()) {
        const std::size_t space = rest.find(' ');
        std::string word(rest.substr(0, space));
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        for (char& c : word) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        if (word.size() >= 3 && words::canSpell(word, letters)) words.insert(std::move(word));
    }
    return {std::move(letters), std::move(words)};
}

std::optional<std::string> readResource(const std::filesystem::path& folder, const std::string& name) {
    const std::filesystem::path file = folder / (name + WordScrambleLexicon::resourceExtension);
    const auto refuse = [&](const std::string& reason) {
        logLine("Word Scramble refused its resource " + name + ": " + reason +
                "; the game plays on its built-in racks.");
        return std::nullopt;
    };
    // Compressed text is never larger than the text it holds.
    const files::ReadResult read = files::readBounded(file, WordScrambleLexicon::maximumResourceBytes);
    switch (read.status) {
        case files::ReadStatus::ok:
            break;
        case files::ReadStatus::missing:
            return refuse("it is missing");
        case files::ReadStatus::tooLarge:
            return refuse("the file is too large");
        case files::ReadStatus::failed:
            return refuse("it could not be read (" + read.error + ")");
    }
    words::InflateResult inflated =
        words::inflateRaw(read.bytes.data(), read.bytes.size(), WordScrambleLexicon::maximumResourceBytes);
    if (!inflated.text) return refuse(inflated.error);
    if (!words::isAscii(*inflated.text)) return refuse("it is not ASCII text");
    return std::move(inflated.text);
}

}  // namespace

const WordSet& WordScrambleLexicon::Rack::words() const {
    if (!words_) {
        WordSet all = lexicon_->dictionaryWords(letters_);
        all.insert(legacyWords_.begin(), legacyWords_.end());
        words_ = std::move(all);
    }
    return *words_;
}

WordScrambleLexicon::Sources WordScrambleLexicon::readSources(const std::filesystem::path& folder) {
    Sources sources;
    for (std::size_t i = 0; i < wordListNames.size(); ++i) sources.wordLists[i] = readResource(folder, wordListNames[i]);
    sources.racks = readResource(folder, racksName);
    return sources;
}

std::shared_ptr<const WordScrambleLexicon> WordScrambleLexicon::load(const std::filesystem::path& folder) {
    return std::make_shared<const WordScrambleLexicon>(readSources(folder));
}

WordScrambleLexicon::WordScrambleLexicon(const Sources& sources) {
    complete_ = sources.racks.has_value();
    for (const auto& list : sources.wordLists) {
        if (!list) {
            complete_ = false;
            continue;
        }
        for (std::string& word : words::decodeFrontCoded(*list)) words_.insert(std::move(word));
    }
    for (const std::string& word : words_) anagramIndex_[words::sortedKey(word)].push_back(word);

    std::vector<Rack> parsed;
    parsed.reserve(builtInRackCount);
    for (std::string_view entry : builtInEntries()) {
        auto [letters, legacy] = parseEntry(entry);
        parsed.emplace_back(*this, std::move(letters), std::move(legacy));
    }
    WordSet builtInWords;
    for (const Rack& rack : parsed) builtInWords.insert(rack.words().begin(), rack.words().end());

    std::unordered_set<std::string> keys;
    for (const Rack& rack : parsed) {
        WordSet legacy = dictionaryWords(rack.letters());
        for (const std::string& word : builtInWords) {
            if (words::canSpell(word, rack.letters())) legacy.insert(word);
        }
        keys.insert(words::sortedKey(rack.letters()));
        racks_.emplace_back(*this, rack.letters(), std::move(legacy));
    }

    // Without every word list the file's racks would lack words they were chosen for, so only a complete set of
    // resources adds them.
    if (!complete_) return;
    for (std::string_view line : words::splitLines(*sources.racks)) {
        // The game shows six tiles and reads exactly six; anything else is no rack.
        if (!words::isCapitalWord(line, 6)) continue;
        if (!keys.insert(words::sortedKey(line)).second) continue;
        racks_.emplace_back(*this, std::string(line), WordSet{});
    }
}

WordSet WordScrambleLexicon::dictionaryWords(std::string_view letters) const {
    WordSet found;
    for (const std::string& key : words::subsetKeys(letters)) {
        const auto entry = anagramIndex_.find(key);
        if (entry != anagramIndex_.end()) found.insert(entry->second.begin(), entry->second.end());
    }
    return found;
}

}  // namespace lumetto
