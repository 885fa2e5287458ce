#include "games/arcade/SplitMix64.h"

#include "games/arcade/ArcadeJson.h"
#include "platform/base/Random.h"

namespace lumetto {

std::uint64_t SystemRandomSource::next() { return systemRandom64(); }

nlohmann::ordered_json toJson(const SplitMix64& generator) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["state"] = generator.state;
    return object;
}

namespace {

// Read as an integer token, never through a double: states above 2^53 are common.
template <class J>
SplitMix64 fromJson(const J& object) {
    const J& value = arcadejson::require(object, "state");
    if (value.is_number_unsigned()) return SplitMix64(value.template get<std::uint64_t>());
    if (value.is_number_integer()) {
        const auto signedValue = value.template get<std::int64_t>();
        if (signedValue >= 0) return SplitMix64(static_cast<std::uint64_t>(signedValue));
    }
    throw SnapshotDecodeError("Expected an unsigned 64-bit integer for \"state\".");
}

}  // namespace

SplitMix64 splitMix64FromJson(const nlohmann::json& object) { return fromJson(object); }
SplitMix64 splitMix64FromJson(const nlohmann::ordered_json& object) { return fromJson(object); }

}  // namespace lumetto
