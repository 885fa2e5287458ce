/*
 * Builds the list of adjective and animal pairs once, on first use, and picks a name from it by a
 * random index. The draw without arguments hands the system's random source to the one that takes
 * a source, so both share one path.
 */
#include "ui/PlayerNameGenerator.h"

#include <array>
#include <string_view>

#include "games/arcade/SplitMix64.h"
#include "platform/base/Random.h"

namespace lumetto {

namespace {

constexpr std::array<std::string_view, 30> adjectives{
    "Happy", "Brave", "Quick",  "Silent", "Lucky",  "Clever", "Swift", "Calm",  "Bold",   "Sunny",
    "Cosmic", "Wild", "Golden", "Fuzzy",  "Neon",   "Turbo",  "Mellow", "Nimble", "Jolly", "Sneaky",
    "Frosty", "Rapid", "Groovy", "Shiny", "Merry",  "Wise",   "Bright", "Cool",  "Zippy",  "Lively"};
constexpr std::array<std::string_view, 38> animals{
    "Leopard", "Falcon", "Otter", "Panda",   "Tiger",  "Fox",    "Wolf",   "Hawk",    "Lynx",   "Badger",
    "Dolphin", "Raven",  "Bison", "Cobra",   "Gecko",  "Heron",  "Koala",  "Lemur",   "Moose",  "Newt",
    "Ocelot",  "Puma",   "Quail", "Robin",   "Shark",  "Toucan", "Viper",  "Wombat",  "Yak",    "Zebra",
    "Kestrel", "Pelican", "Marten", "Ibis",  "Puffin", "Seal",   "Moth",   "Crane"};

}  // namespace

const std::vector<std::string>& PlayerNameGenerator::names() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> built;
        for (auto adjective : adjectives) {
            for (auto animal : animals) {
                // The longest pair has 6 + 1 + 7 = 14 characters, as in "Sneaky Leopard", so all
                // 30 * 38 = 1140 pairs pass the check below. It starts to matter when longer words
                // are added.
                std::string name = std::string(adjective) + " " + std::string(animal);
                // The words are ASCII, so bytes count the characters the public-name rule counts.
                if (name.size() >= 3 && name.size() <= 16) built.push_back(std::move(name));
            }
        }
        return built;
    }();
    return list;
}

std::string PlayerNameGenerator::randomName(const std::function<std::uint64_t()>& randomWord) {
    const auto& list = names();
    if (list.empty()) return "Happy Leopard";
    // Gives the function the next() that drawIndex() draws from. It holds only a reference, which
    // is enough because it does not outlive this call.
    struct Source {
        const std::function<std::uint64_t()>& word;
        std::uint64_t next() { return word(); }
    } source{randomWord};
    return list[drawIndex(source, list.size())];
}

std::string PlayerNameGenerator::randomName() { return randomName([] { return systemRandom64(); }); }

}  // namespace lumetto
