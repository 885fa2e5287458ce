#include "platform/base/Random.h"

#include <cerrno>
#include <cstdlib>
#include <sys/random.h>

namespace lumetto {

std::uint64_t systemRandom64() {
    std::uint64_t value = 0;
    auto* out = reinterpret_cast<unsigned char*>(&value);
    std::size_t got = 0;
    while (got < sizeof value) {
        ssize_t n = ::getrandom(out + got, sizeof value - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::abort();  // the kernel source does not fail on a running Linux system
        }
        got += static_cast<std::size_t>(n);
    }
    return value;
}

}  // namespace lumetto
