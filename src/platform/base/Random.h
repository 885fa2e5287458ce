// The system's random-bytes source, for every draw that is not seeded.
#pragma once

#include <cstdint>

namespace lumetto {

// Eight bytes from the kernel's random source.
std::uint64_t systemRandom64();

}  // namespace lumetto
