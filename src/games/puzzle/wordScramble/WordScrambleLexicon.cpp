/*
 * Turns the word lists and the rack file into an index of words ordered by their sorted letters,
 * and into a table of racks that find their words through it. Reading the resources and building
 * from them are separate steps: readSources does the file work, the constructor the indexing, and
 * load joins the two unless a prefetch of the same folder has already done so. A resource that
 * cannot be used costs only the file's racks and its own words, since the built-in racks need no
 * file. The prefetch slot is shared between threads under a mutex; a rack's word cache has no
 * lock.
 */
#include "games/puzzle/wordScramble/WordScrambleLexicon.h"

#include <future>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <algorithm>
#include <unordered_set>
#include <utility>

#include "games/puzzle/wordScramble/WordLists.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"

namespace lumetto {

namespace {

using WordSet = WordScrambleLexicon::WordSet;

// A built-in entry: the tiles, a bar, then lower-case words; only the words of three or more letters that the
// tiles spell are kept.
std::pair<std::string, WordSet> parseEntry(std::string_view entry) {
    // With no bar, the whole entry becomes the tiles and the word list stays empty.
    const std::size_t bar = entry.find('|');
    std::string letters(entry.substr(0, bar));
    WordSet words;
    std::string_view rest = bar == std::string_view::npos ? std::string_view() : entry.substr(bar + 1);
    // Two spaces in a row yield an empty word, which the length test below drops.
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

// Each refusal logs one line and returns nullopt, so a bad resource leaves the lexicon incomplete
// instead of stopping the load.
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
    // The limit applies a second time here, because a small compressed file can inflate to many
    // times its own size.
    words::InflateResult inflated =
        words::inflateRaw(read.bytes.data(), read.bytes.size(), WordScrambleLexicon::maximumResourceBytes);
    if (!inflated.text) return refuse(inflated.error);
    if (!words::isAscii(*inflated.text)) return refuse("it is not ASCII text");
    return std::move(inflated.text);
}

}  // namespace

WordScrambleLexicon::Rack::Rack(const WordScrambleLexicon& lexicon, std::string letters, WordSet legacyWords)
    : lexicon_(&lexicon), letters_(std::move(letters)) {
    // An empty set stays a null pointer, which legacyWords() answers with one empty set shared by
    // all racks.
    if (!legacyWords.empty()) legacyWords_ = std::make_unique<const WordSet>(std::move(legacyWords));
}

const WordSet& WordScrambleLexicon::Rack::legacyWords() const {
    static const WordSet none;
    return legacyWords_ ? *legacyWords_ : none;
}

// Joins the index words and the legacy words on the first call, and the set drops those found in
// both. The cache is never replaced, so the returned reference lasts as long as the rack.
const WordSet& WordScrambleLexicon::Rack::words() const {
    if (!words_) {
        WordSet all = lexicon_->dictionaryWords(letters_);
        const WordSet& legacy = legacyWords();
        all.insert(legacy.begin(), legacy.end());
        words_ = std::make_unique<const WordSet>(std::move(all));
    }
    return *words_;
}

WordScrambleLexicon::Sources WordScrambleLexicon::readSources(const std::filesystem::path& folder) {
    Sources sources;
    for (std::size_t i = 0; i < wordListNames.size(); ++i) sources.wordLists[i] = readResource(folder, wordListNames[i]);
    sources.racks = readResource(folder, racksName);
    return sources;
}

namespace {

struct Prefetch {
    std::filesystem::path folder;
    std::shared_future<std::shared_ptr<const WordScrambleLexicon>> lexicon;
};
// Guards both variables below.
std::mutex prefetchMutex;
std::optional<Prefetch> prefetched;
// Stays true after load has taken the result and when no thread could be started, so a later
// prefetch does nothing.
bool prefetchStarted = false;

}  // namespace

void WordScrambleLexicon::prefetch(const std::filesystem::path& folder) {
    std::lock_guard lock(prefetchMutex);
    if (prefetchStarted) return;
    prefetchStarted = true;
    try {
        // The async policy forces a thread; a deferred task would do all its work inside load's
        // get(). The folder is copied into the task because the caller's reference may end before
        // the task does.
        prefetched = Prefetch{folder, std::async(std::launch::async, [folder] {
                                          return std::make_shared<const WordScrambleLexicon>(readSources(folder));
                                      }).share()};
    } catch (const std::system_error&) {
        // No thread to spare: the load reads the folder itself.
    }
}

std::shared_ptr<const WordScrambleLexicon> WordScrambleLexicon::load(const std::filesystem::path& folder) {
    std::optional<Prefetch> taken;
    {
        std::lock_guard lock(prefetchMutex);
        // Taking the result out empties the slot, so a second load of the same folder reads it
        // afresh.
        if (prefetched && prefetched->folder == folder) taken = std::exchange(prefetched, std::nullopt);
    }
    // Waits for the prefetch thread and rethrows what it threw. The mutex is already released
    // here, so nobody else is held up by the wait.
    if (taken) return taken->lexicon.get();
    return std::make_shared<const WordScrambleLexicon>(readSources(folder));
}

// The order of the steps matters: racks find their words by binary search, so the index must be
// sorted before the first rack is asked for its words.
WordScrambleLexicon::WordScrambleLexicon(const Sources& sources) {
    complete_ = sources.racks.has_value();
    for (const auto& list : sources.wordLists) {
        if (!list) {
            complete_ = false;
            continue;
        }
        for (const std::string& word : words::decodeFrontCoded(*list)) {
            // Shorter words never count, and longer ones no rack can spell.
            if (word.size() < 3 || word.size() > rackSize) continue;
            // The length test above keeps both copies within the six-character arrays. Shorter
            // words leave zeros at the end, which length keeps out of the text views.
            Anagram entry{};
            entry.length = static_cast<std::uint8_t>(word.size());
            std::copy(word.begin(), word.end(), entry.word.begin());
            const std::string key = words::sortedKey(word);
            std::copy(key.begin(), key.end(), entry.key.begin());
            anagrams_.push_back(entry);
        }
    }
    // Ordering by key first puts anagrams side by side, as ACT and CAT share the key ACT. Ordering
    // by word next makes duplicates neighbours, which std::unique needs.
    const auto order = [](const Anagram& a, const Anagram& b) {
        return std::pair(a.keyText(), a.wordText()) < std::pair(b.keyText(), b.wordText());
    };
    std::sort(anagrams_.begin(), anagrams_.end(), order);
    anagrams_.erase(std::unique(anagrams_.begin(), anagrams_.end(),
                                [](const Anagram& a, const Anagram& b) { return a.wordText() == b.wordText(); }),
                    anagrams_.end());
    anagrams_.shrink_to_fit();

    // These racks serve only to collect the built-in words; the table gets new ones below.
    std::vector<Rack> parsed;
    parsed.reserve(builtInRackCount);
    for (std::string_view entry : builtInEntries()) {
        auto [letters, legacy] = parseEntry(entry);
        parsed.emplace_back(*this, std::move(letters), std::move(legacy));
    }
    WordSet builtInWords;
    for (const Rack& rack : parsed) builtInWords.insert(rack.words().begin(), rack.words().end());

    std::unordered_set<std::string> keys;
    // A word listed for one built-in rack counts on each other built-in rack whose tiles spell it,
    // so this pass needs the union from the pass before.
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
    // Being complete implies that the racks text is present, so it can be dereferenced.
    const std::vector<std::string_view> lines = words::splitLines(*sources.racks);
    racks_.reserve(racks_.size() + lines.size());
    for (std::string_view line : lines) {
        // The game shows six tiles and reads exactly six; anything else is no rack.
        if (!words::isCapitalWord(line, 6)) continue;
        // Racks with the same letters count as one, whatever their order: SILENT after LISTEN is
        // skipped, and the next kept line takes the index it would have had.
        if (!keys.insert(words::sortedKey(line)).second) continue;
        racks_.emplace_back(*this, std::string(line), WordSet{});
    }
    racks_.shrink_to_fit();
}

std::vector<std::string> WordScrambleLexicon::anagramsOf(std::string_view key) const {
    // equal_range puts the entry on either side of the comparison, so both overloads are needed.
    // Comparing the key alone agrees with the index order because the key comes first in it.
    struct ByKey {
        bool operator()(const Anagram& a, std::string_view k) const { return a.keyText() < k; }
        bool operator()(std::string_view k, const Anagram& a) const { return k < a.keyText(); }
    };
    const auto [first, last] = std::equal_range(anagrams_.begin(), anagrams_.end(), key, ByKey{});
    std::vector<std::string> found;
    for (auto entry = first; entry != last; ++entry) found.emplace_back(entry->wordText());
    return found;
}

std::vector<std::string> WordScrambleLexicon::words() const {
    std::vector<std::string> all;
    all.reserve(anagrams_.size());
    for (const Anagram& entry : anagrams_) all.emplace_back(entry.wordText());
    // The index runs by key, not by word: BAD (key ABD) stands before ACT (key ACT) until this
    // sort.
    std::sort(all.begin(), all.end());
    return all;
}

// Looks up each choice of tiles instead of testing each word of the index. Six tiles allow at most
// 20 + 15 + 6 + 1 = 42 choices of three or more.
WordSet WordScrambleLexicon::dictionaryWords(std::string_view letters) const {
    WordSet found;
    for (const std::string& key : words::subsetKeys(letters)) {
        for (std::string& word : anagramsOf(key)) found.insert(std::move(word));
    }
    return found;
}

}  // namespace lumetto
