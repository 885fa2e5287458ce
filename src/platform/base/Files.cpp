#include "platform/base/Files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace lumetto::files {

namespace {

constexpr std::string_view temporaryMark = ".tmp-";

std::string describe(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::atomic<void (*)(const std::filesystem::path&)> folderSyncWatcher{nullptr};

void fsyncFolder(const std::filesystem::path& folder) {
    Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0) throw FileError(describe("cannot open folder", folder));
    if (::fsync(dir.fd) != 0) throw FileError(describe("cannot sync folder", folder));
    if (auto watcher = folderSyncWatcher.load()) watcher(folder);
}

// A symbolic link (a defaults file kept with the user's other dotfiles) is written through: renaming over
// the link itself would replace it with a plain file and cut it off from where it points.
std::filesystem::path resolveLinks(std::filesystem::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) return path;
        auto target = std::filesystem::read_symlink(path, ec);
        if (ec) return path;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    throw FileError("too many levels of symbolic links: " + path.string());
}

// Writes all bytes, retrying after signals; false with errno set on failure.
bool writeAll(int fd, const char* data, std::size_t left) {
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

std::filesystem::path temporaryFor(const std::filesystem::path& path) {
    std::random_device random;
    return path.parent_path() / ("." + path.filename().string() + std::string(temporaryMark) +
                                 std::to_string(::getpid()) + "-" + std::to_string(random()));
}

// The crash-safe replacement both writes share: fill writes the new content into the open temporary file and
// throws FileError on failure; the temporary is then synced, renamed over the target and the folder synced.
template <class Fill>
void replaceAtomically(const std::filesystem::path& linkOrPath, unsigned mode, Fill&& fill) {
    const auto path = resolveLinks(linkOrPath);
    // Through a link only a file is replaced: the rename would put a plain file in place of a device (a slot
    // linked to /dev/zero) or fail on a folder at every write.
    struct stat target {};
    if (path != linkOrPath && ::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode))
        throw FileError("not a regular file: " + path.string());
    auto folder = path.parent_path();
    if (folder.empty()) folder = ".";
    createFolders(folder);

    // Errors name the target, not the temporary: a write that fails the same way again reads the same.
    const auto temp = temporaryFor(folder / path.filename());
    {
        Fd file{::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
        if (file.fd < 0) throw FileError(describe("cannot create a temporary file for", path));
        if (mode != 0600 && ::fchmod(file.fd, static_cast<mode_t>(mode)) != 0) {
            auto message = describe("cannot set the mode of a temporary file for", path);
            ::unlink(temp.c_str());
            throw FileError(message);
        }
        try {
            fill(file.fd, path);
        } catch (...) {
            ::unlink(temp.c_str());
            throw;
        }
        if (::fsync(file.fd) != 0) {
            auto message = describe("cannot sync", path);
            ::unlink(temp.c_str());
            throw FileError(message);
        }
        // Some file systems report a failed write only when the file is closed.
        int fd = file.fd;
        file.fd = -1;
        if (::close(fd) != 0 && errno != EINTR) {
            auto message = describe("cannot write", path);
            ::unlink(temp.c_str());
            throw FileError(message);
        }
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        auto message = describe("cannot replace", path);
        ::unlink(temp.c_str());
        throw FileError(message);
    }
    fsyncFolder(folder);
}

}  // namespace

void createFolders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> missing;
    std::error_code ec;
    for (auto path = folder; !path.empty() && !std::filesystem::exists(std::filesystem::status(path, ec));) {
        missing.push_back(path);
        auto parent = path.parent_path();
        if (parent == path) break;
        path = std::move(parent);
    }
    std::vector<std::filesystem::path> created;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0777) == 0) {
            created.push_back(*it);
        } else if (errno != EEXIST) {
            throw FileError(describe("cannot create folder", *it));
        }
    }
    // A new folder's name lives in its parent: until the parent is synced, a crash may lose the folder and every
    // file written into it since. A folder someone else made in the meantime is theirs to sync.
    for (const auto& path : created) {
        const auto parent = path.parent_path();
        fsyncFolder(parent.empty() ? std::filesystem::path(".") : parent);
    }
}

void watchFolderSyncs(void (*watcher)(const std::filesystem::path& folder)) { folderSyncWatcher = watcher; }

void writeAtomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
    replaceAtomically(path, mode, [&](int fd, const std::filesystem::path& target) {
        if (!writeAll(fd, bytes.data(), bytes.size())) throw FileError(describe("cannot write", target));
    });
}

void copyAtomically(const std::filesystem::path& from, const std::filesystem::path& to) {
    Fd source{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
    if (source.fd < 0) throw FileError(describe("cannot open", from));
    replaceAtomically(to, 0600, [&](int fd, const std::filesystem::path& target) {
        char buffer[64 * 1024];
        for (;;) {
            ssize_t n = ::read(source.fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw FileError(describe("cannot read", from));
            }
            if (n == 0) return;
            if (!writeAll(fd, buffer, static_cast<std::size_t>(n))) throw FileError(describe("cannot write", target));
        }
    });
}

bool linkAtomically(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Already one file under both names (a crash came between the link and the next replacement): a rename
    // onto another name of the same file does nothing and would leave the temporary behind.
    struct stat source {}, target {};
    if (::lstat(from.c_str(), &source) == 0 && ::lstat(to.c_str(), &target) == 0 && source.st_dev == target.st_dev &&
        source.st_ino == target.st_ino)
        return true;
    const auto temp = temporaryFor(to);
    if (::link(from.c_str(), temp.c_str()) != 0) return false;
    if (::rename(temp.c_str(), to.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

ReadResult readBounded(const std::filesystem::path& path, std::size_t maxBytes) {
    ReadResult result;
    // Non-blocking so that a named pipe in place of a file is refused below instead of waiting for a writer.
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) {
        // A plain file where a folder of the path should be: no file can be at the path.
        result.status = errno == ENOENT || errno == ENOTDIR ? ReadStatus::missing : ReadStatus::failed;
        result.error = describe("cannot open", path);
        return result;
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) {
        result.error = describe("cannot inspect", path);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.error = "not a regular file: " + path.string();
        return result;
    }
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        result.status = ReadStatus::tooLarge;
        result.error = "file too large: " + path.string();
        return result;
    }
    // Read one byte past the limit so a file that grew after fstat is still caught.
    result.bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == result.bytes.size()) {
            if (result.bytes.size() > maxBytes) {
                result.bytes.clear();
                result.status = ReadStatus::tooLarge;
                result.error = "file too large: " + path.string();
                return result;
            }
            result.bytes.resize(std::min(maxBytes + 1, result.bytes.size() * 2));
        }
        ssize_t n = ::read(file.fd, result.bytes.data() + got, result.bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            result.bytes.clear();
            result.error = describe("cannot read", path);
            return result;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    result.bytes.resize(got);
    result.status = ReadStatus::ok;
    return result;
}

namespace {

bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The writing process of a name made by replaceAtomically, or nothing for any other name.
std::optional<pid_t> temporaryWriter(std::string_view name) {
    if (name.size() < 2 || name[0] != '.') return std::nullopt;
    const auto mark = name.rfind(temporaryMark);
    if (mark == std::string_view::npos || mark < 2) return std::nullopt;
    const auto numbers = name.substr(mark + temporaryMark.size());
    const auto dash = numbers.find('-');
    if (dash == std::string_view::npos || !allDigits(numbers.substr(0, dash)) || !allDigits(numbers.substr(dash + 1)))
        return std::nullopt;
    pid_t pid = 0;
    auto [end, error] = std::from_chars(numbers.data(), numbers.data() + dash, pid);
    if (error != std::errc() || end != numbers.data() + dash || pid <= 0) return std::nullopt;
    return pid;
}

}  // namespace

void removeStaleTemporaries(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const auto writer = temporaryWriter(it->path().filename().native());
        if (!writer || *writer == ::getpid()) continue;
        if (::kill(*writer, 0) == 0 || errno != ESRCH) continue;
        std::error_code type;
        if (!std::filesystem::is_regular_file(it->symlink_status(type))) continue;
        ::unlink(it->path().c_str());
    }
}

std::string keptAsideStamp(Date date) {
    namespace chrono = std::chrono;
    const double unix = date.unixSeconds();
    // Far outside any real clock; the clamp keeps the conversion defined.
    const auto seconds =
        std::isfinite(unix) ? static_cast<std::int64_t>(std::floor(std::clamp(unix, 0.0, 253402300799.0))) : 0;
    const chrono::sys_seconds time{chrono::seconds{seconds}};
    const auto day = chrono::floor<chrono::days>(time);
    const chrono::year_month_day calendar{day};
    const chrono::hh_mm_ss clock{time - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(calendar.year()),
                  static_cast<unsigned>(calendar.month()), static_cast<unsigned>(calendar.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

}  // namespace lumetto::files
