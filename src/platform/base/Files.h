// File helpers shared by every store: crash-safe writes and bounded reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Clock.h"

namespace lumetto::files {

using Bytes = std::vector<std::uint8_t>;

struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes a temporary file beside the target, fsyncs it, renames it over the target and fsyncs the folder,
// so that after a crash the target holds either its old or its new content. Creates missing folders; a
// symbolic link at the path is written through to the file it names. No temporary file outlives an error.
// The new file gets exactly `mode` (0755 for a program), whatever the umask.
void writeAtomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0600);
inline void writeAtomically(const std::filesystem::path& path, const Bytes& bytes, unsigned mode = 0600) {
    writeAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), mode);
}

// Creates the folder and its missing parents; each new folder's parent is synced once, so that the folder
// outlives a crash together with what is written into it.
void createFolders(const std::filesystem::path& folder);

// Tells `watcher` of every folder sync from now on (null stops it); for tests that check what reaches the disk.
void watchFolderSyncs(void (*watcher)(const std::filesystem::path& folder));

// A byte-for-byte copy of a file with the same guarantee, read in pieces rather than whole into memory.
void copyAtomically(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives the file at `from` the second name `to` in the same folder, replacing `to` in one step: the bytes are
// not copied, so they are on disk exactly as far as `from`'s are. The folder is not synced: the caller's next
// atomic write in it does that. False (and nothing changed) where the file system has no hard links.
[[nodiscard]] bool linkAtomically(const std::filesystem::path& from, const std::filesystem::path& to);

enum class ReadStatus { ok, missing, tooLarge, failed };

struct ReadResult {
    ReadStatus status = ReadStatus::failed;
    Bytes bytes;
    std::string error;  // set for failed reads
};

// Reads a whole file, refusing one above maxBytes before reading it. A path through a plain file is missing.
ReadResult readBounded(const std::filesystem::path& path, std::size_t maxBytes);

// Removes the temporary files that writes of processes no longer running left in the folder when they were cut
// off ("." + name + ".tmp-<pid>-<number>"); those of running processes are still being written.
void removeStaleTemporaries(const std::filesystem::path& folder);

// "20261218T195500Z": the UTC time in the form the names of files kept aside carry.
std::string keptAsideStamp(Date date);

}  // namespace lumetto::files
