// The one UTF-8 check of the program, so every reader agrees on what counts as text.
#pragma once

#include <string_view>

namespace lumetto {

// Whether bytes form valid UTF-8: no overlong forms, surrogates, values past U+10FFFF or NUL bytes.
bool isValidUtf8(std::string_view bytes);

}  // namespace lumetto
