// What an update replaces on Linux, and how: the program is the single `lumetto` executable (its resources in
// share/lumetto are left as they are). The new program is written beside the old one, synced and renamed over
// it, so that at any moment, even after a kill or a power cut, the path holds a whole program, old or new.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumetto::updater {

// The executable of the running program.
std::filesystem::path runningProgram();

// Why the program at `program` cannot be replaced by this process (a folder the package manager owns, a
// read-only or foreign folder), or nothing when it can.
std::optional<std::string> whyProgramCannotBeReplaced(const std::filesystem::path& program);

// Replaces the program with `bytes` (mode 0755). Throws files::FileError; the old program stays then. Leftovers
// of an earlier interrupted replacement beside the program are removed first.
void replaceProgram(const std::filesystem::path& program, std::string_view bytes);

// A relaunch asked for during the run, carried out by the entry once everything has shut down.
class Relaunch {
public:
    void request(std::filesystem::path program) { program_ = std::move(program); }
    const std::optional<std::filesystem::path>& requested() const { return program_; }
    // Replaces this process with the program (arguments kept); returns only when that fails, after logging.
    void execIfRequested(const std::vector<std::string>& arguments) const;

private:
    std::optional<std::filesystem::path> program_;
};

}  // namespace lumetto::updater
