/*
 * Picks the service address from three sources in order; an empty value counts as unset, so
 * blanking the variable falls through to the stored one.
 */
#include "platform/net/ServiceBaseUrl.h"

#include <cstdlib>

#include "platform/base/Defaults.h"

namespace lumetto::net {

std::string serviceBaseUrl(const Defaults& defaults) {
    if (const char* fromEnvironment = std::getenv(serviceBaseUrlEnvironmentVariable);
        fromEnvironment && *fromEnvironment)
        return fromEnvironment;
    if (auto stored = defaults.stringValue(serviceBaseUrlDefaultsKey); stored && !stored->empty()) return *stored;
    return builtInServiceBaseUrl;
}

}  // namespace lumetto::net
