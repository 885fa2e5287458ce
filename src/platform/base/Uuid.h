// Random UUIDs as lower-case text.
#pragma once

#include <string>

namespace lumetto {

// A new random (version 4) UUID, e.g. "1b4e28ba-2fa1-4d2b-883f-0016d3cca427".
std::string newUuid();
// The same in upper case, as save revisions are written.
std::string newUuidUpperCase();

}  // namespace lumetto
