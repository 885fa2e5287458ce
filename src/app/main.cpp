// Entry point of the Lumetto program.
#include "BuildInfo.h"

#include <cstdio>

int main() {
    std::printf("%s %s\n", lumetto::build::displayName, lumetto::build::version);
    return 0;
}
