/*
 * Decides by a file lock which copy runs first, and carries the request "open" from later copies
 * to it over a unix socket. The constructor tries the lock once, without waiting. The copy that
 * got it calls listen, and GLib then runs onConnection for each caller; a copy that found it taken
 * calls askFirstToOpen instead. The lock lasts as long as its descriptor stays open, so the object
 * has to live as long as the program should count as running.
 */
#include "platform/host/SingleInstance.h"

#include <glib-unix.h>
#include <glib.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/base/Log.h"

namespace lumetto {

namespace {

constexpr char openRequest[] = "open\n";

// The path must fit with its closing zero: sun_path has 108 bytes on Linux, so 107 characters pass
// and 108 give nullopt.
std::optional<sockaddr_un> address(const std::filesystem::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof(addr.sun_path)) return std::nullopt;
    std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
    return addr;
}

// Reads errno as it is now, so call it before anything else can overwrite it.
std::string reason() { return std::strerror(errno); }

}  // namespace

std::optional<std::filesystem::path> SingleInstance::sessionFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return std::nullopt;
    return std::filesystem::path(runtime) / "lumetto";
}

SingleInstance::SingleInstance(const std::filesystem::path& folder) : folder_(folder) {
    if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
        logLine("single instance: cannot make " + folder_.string() + ": " + reason());
        return;
    }
    // Close-on-exec matters for the lock: a started program that inherited the descriptor would
    // keep the lock after this copy ended.
    const int fd = ::open((folder_ / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        logLine("single instance: cannot open the lock file: " + reason());
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Only EWOULDBLOCK means another copy; after other failures held_ stays false, so isFirst
        // is true although listen will do nothing.
        if (errno == EWOULDBLOCK) held_ = true;
        else logLine("single instance: cannot lock: " + reason());
        ::close(fd);
        return;
    }
    lockFd_ = fd;
}

SingleInstance::~SingleInstance() {
    // The source goes before its descriptor is closed, and the socket file before the lock is
    // given up, so a copy starting now cannot have its new socket removed here.
    if (source_) g_source_remove(source_);
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(socketPath().c_str());
    }
    if (lockFd_ >= 0) ::close(lockFd_);
}

bool SingleInstance::askFirstToOpen() const {
    const auto addr = address(socketPath());
    if (!addr) return false;
    // The first copy binds its socket right after taking the lock; give a copy that is just starting a moment.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A new socket for each attempt; 100 attempts with 50 ms between them make about five
        // seconds.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr)) == 0) {
            // The closing zero is not sent, so the request is 5 bytes. True means they were handed
            // over, not that the panel opened.
            const bool sent = ::send(fd, openRequest, sizeof(openRequest) - 1, MSG_NOSIGNAL) ==
                              static_cast<ssize_t>(sizeof(openRequest) - 1);
            ::close(fd);
            return sent;
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void SingleInstance::listen(std::function<void()> onOpenRequest) {
    // Without the lock the socket file may be another copy's, so it is left alone; a second call
    // changes nothing, not even the callback.
    if (lockFd_ < 0 || listenFd_ >= 0) return;
    const auto addr = address(socketPath());
    if (!addr) {
        logLine("single instance: the socket path is too long");
        return;
    }
    onOpenRequest_ = std::move(onOpenRequest);
    // The lock is ours: a socket file left there belongs to a copy that ended without removing it.
    ::unlink(socketPath().c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The steps stop at the first failure, so errno still tells which one it was.
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr)) != 0 || ::listen(fd, 8) != 0) {
        logLine("single instance: cannot listen on " + socketPath().string() + ": " + reason());
        if (fd >= 0) ::close(fd);
        return;
    }
    listenFd_ = fd;
    source_ = g_unix_fd_add(fd, G_IO_IN, reinterpret_cast<GUnixFDSourceFunc>(&SingleInstance::onConnection), this);
}

int SingleInstance::onConnection(int fd, unsigned, void* data) {
    auto* self = static_cast<SingleInstance*>(data);
    // The accepted socket is blocking even though the listening one is not, which is why the
    // receive below needs its timeout.
    const int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) return G_SOURCE_CONTINUE;
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    const bool sameUser = ::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
                          credentials.uid == ::getuid();
    // The request is one short line, sent before the connection is made final; wait briefly for it.
    timeval wait{0, 200'000};
    ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    char buffer[sizeof(openRequest)] = {};
    const ssize_t got = ::recv(peer, buffer, sizeof(buffer) - 1, 0);
    ::close(peer);
    if (sameUser && got == static_cast<ssize_t>(sizeof(openRequest) - 1) &&
        std::memcmp(buffer, openRequest, sizeof(openRequest) - 1) == 0 && self->onOpenRequest_)
        self->onOpenRequest_();
    // Kept on every path, since returning G_SOURCE_REMOVE would end listening for later starts.
    return G_SOURCE_CONTINUE;
}

}  // namespace lumetto
