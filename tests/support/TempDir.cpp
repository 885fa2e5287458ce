/*
 * Creates a uniquely named folder under the system's temporary folder and removes it with its
 * contents on destruction, ignoring removal errors.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <stdexcept>

namespace lumetto {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumetto-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace lumetto
