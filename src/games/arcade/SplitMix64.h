// The seeded generator of the arcade games and the bounded draws shared with the system random source.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <utility>
#include <vector>

namespace lumetto {

// The published SplitMix64 generator. Its whole state is one word, saved with the game that owns it, so a
// restored game continues the same sequence.
struct SplitMix64 {
    std::uint64_t state = 0;

    SplitMix64() = default;
    // The seed is used as the state unchanged.
    explicit SplitMix64(std::uint64_t seed) : state(seed) {}

    std::uint64_t next() {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // A value in 0 ..< upperBound; see drawBounded.
    std::uint64_t next(std::uint64_t upperBound);
    std::size_t nextIndex(std::size_t count);
    double nextReal(double lo, double hi);
    bool nextCoin();
    template <class T>
    void shuffle(std::vector<T>& items);

    friend bool operator==(const SplitMix64&, const SplitMix64&) = default;
};

// The operating system's random bytes as a word source with no state.
struct SystemRandomSource {
    std::uint64_t next();
};

// Multiply-high with rejection: unbiased, and the source has advanced by every word consumed, rejected ones
// included. A bound of 0 is never asked for; it would answer 0 after one word.
template <class Source>
std::uint64_t drawBounded(Source& source, std::uint64_t upperBound) {
    auto product = [&] { return static_cast<unsigned __int128>(source.next()) * upperBound; };
    unsigned __int128 m = product();
    auto lo = static_cast<std::uint64_t>(m);
    if (lo < upperBound) {
        const std::uint64_t threshold = (0 - upperBound) % upperBound;
        while (lo < threshold) {
            m = product();
            lo = static_cast<std::uint64_t>(m);
        }
    }
    return static_cast<std::uint64_t>(m >> 64);
}

template <class Source>
std::size_t drawIndex(Source& source, std::size_t count) {
    return static_cast<std::size_t>(drawBounded(source, count));
}

// A real in the closed range [lo, hi]: hi itself is reachable, exactly once in 2^53 + 1.
template <class Source>
double drawReal(Source& source, double lo, double hi) {
    constexpr std::uint64_t twoTo53 = std::uint64_t{1} << 53;
    const std::uint64_t r = drawBounded(source, twoTo53 + 1);
    if (r == twoTo53) return hi;
    const double u = static_cast<double>(r) * 0x1p-53;
    return (hi - lo) * u + lo;
}

template <class Source>
bool drawCoin(Source& source) {
    return ((source.next() >> 17) & 1) == 0;
}

// Forward Fisher–Yates: exactly count − 1 bounded draws, none for fewer than two items.
template <class Source, class T>
void shuffleInPlace(Source& source, std::vector<T>& items) {
    const std::size_t count = items.size();
    if (count < 2) return;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const std::size_t j = i + drawIndex(source, count - i);
        if (j != i) std::swap(items[i], items[j]);
    }
}

inline std::uint64_t SplitMix64::next(std::uint64_t upperBound) { return drawBounded(*this, upperBound); }
inline std::size_t SplitMix64::nextIndex(std::size_t count) { return drawIndex(*this, count); }
inline double SplitMix64::nextReal(double lo, double hi) { return drawReal(*this, lo, hi); }
inline bool SplitMix64::nextCoin() { return drawCoin(*this); }
template <class T>
void SplitMix64::shuffle(std::vector<T>& items) {
    shuffleInPlace(*this, items);
}

// {"state": n} with every digit of n. Reading ignores other keys and throws SnapshotDecodeError when "state"
// is missing or not an unsigned 64-bit integer.
nlohmann::ordered_json toJson(const SplitMix64& generator);
SplitMix64 splitMix64FromJson(const nlohmann::json& object);
SplitMix64 splitMix64FromJson(const nlohmann::ordered_json& object);

}  // namespace lumetto
