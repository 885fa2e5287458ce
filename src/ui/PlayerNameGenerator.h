// Proposes a public player name, an adjective and an animal, for the onboarding's name step.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lumetto {

class PlayerNameGenerator {
public:
    // Every "Adjective Animal" that fits the public names' 3 to 16 characters, adjectives outer, in list order.
    static const std::vector<std::string>& names();
    // One of `names` chosen uniformly with the system's random source; "Happy Leopard" when there is none.
    static std::string randomName();
    // The same with the given source of 64-bit words (multiply-high with rejection, so without bias).
    static std::string randomName(const std::function<std::uint64_t()>& randomWord);
};

}  // namespace lumetto
