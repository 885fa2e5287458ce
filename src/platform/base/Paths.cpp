/*
 * Works out where settings and data live and where resources are read from. Settings and data
 * follow an environment variable, else a folder under the home directory; resources follow the
 * override, then folders around the executable, then the install prefix. Paths are computed anew
 * on each call, and no folder is created here.
 */
#include "platform/base/Paths.h"

#include "BuildInfo.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace lumetto::paths {

namespace {

std::filesystem::path& resourceOverride() {
    static std::filesystem::path folder;
    return folder;
}

std::filesystem::path home() {
    // An empty HOME counts as unset; a user without a password entry ends up in the temporary
    // folder.
    if (const char* value = std::getenv("HOME"); value && *value) return value;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return std::filesystem::temp_directory_path();
}

// XDG allows only absolute paths; a relative value is ignored.
std::filesystem::path fromEnvironment(const char* name, const char* fallback) {
    // The first-character test also turns away an empty value.
    if (const char* value = std::getenv(name); value && *value == '/') return value;
    return home() / fallback;
}

std::filesystem::path executableFolder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace

std::filesystem::path configHome() { return fromEnvironment("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path dataHome() { return fromEnvironment("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path defaultsFile() { return configHome() / "lumetto" / "defaults.json"; }
std::filesystem::path applicationSupport() { return dataHome() / "Lumetto"; }

std::filesystem::path resourceDirectory() {
    // The override wins without a check that it exists; setting an empty path brings the search
    // back.
    if (!resourceOverride().empty()) return resourceOverride();
    std::error_code ec;
    auto exeFolder = executableFolder();
    if (!exeFolder.empty()) {
        // Build tree: build/lumetto beside build/resources; test and bench programs one level deeper.
        for (auto candidate : {exeFolder / "resources", exeFolder.parent_path() / "resources",
                               exeFolder.parent_path() / "share" / "lumetto"}) {
            // With the error code, a failed check moves on instead of throwing. For
            // /usr/bin/lumetto the order is /usr/bin/resources, /usr/resources,
            // /usr/share/lumetto.
            if (std::filesystem::is_directory(candidate, ec)) return candidate;
        }
    }
    auto installed = std::filesystem::path(build::installPrefix) / "share" / "lumetto";
    if (std::filesystem::is_directory(installed, ec)) return installed;
    return {};
}

void setResourceDirectoryOverride(const std::filesystem::path& folder) { resourceOverride() = folder; }

}  // namespace lumetto::paths
