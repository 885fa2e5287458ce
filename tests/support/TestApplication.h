// The one toolkit start-up shared by every window test of a test program.
#pragma once

#include "platform/host/Application.h"

namespace lumetto::testing {

inline Application& application() {
    static int argc = 1;
    static char name[] = "tests_host";
    static char* args[] = {name, nullptr};
    static char** argv = args;
    static Application app(argc, argv);
    return app;
}

}  // namespace lumetto::testing
