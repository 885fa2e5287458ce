// One running program per user session: a lock file and a unix socket in `$XDG_RUNTIME_DIR/lumetto/`. A later
// start finds the lock held, asks the running copy over the socket to open its panel, and ends.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace lumetto {

class SingleInstance {
public:
    // The folder of this session's lock and socket; none without `XDG_RUNTIME_DIR`.
    static std::optional<std::filesystem::path> sessionFolder();

    // Takes the session's lock in `folder` (made private to the user when missing). Where the folder cannot be
    // used, this copy counts as the first and the reason goes to the log.
    explicit SingleInstance(const std::filesystem::path& folder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another copy holds the lock.
    bool isFirst() const { return lockFd_ >= 0 || !held_; }

    // Another copy's side: asks the first copy to open its panel, trying for a short while as it may still be
    // starting. False when it could not be reached.
    bool askFirstToOpen() const;

    // The first copy's side: from now on each later start runs `onOpenRequest` on the GLib main loop. Only
    // connections of the same user count.
    void listen(std::function<void()> onOpenRequest);

private:
    std::filesystem::path socketPath() const { return folder_ / "instance.socket"; }
    static int onConnection(int fd, unsigned condition, void* data);

    std::filesystem::path folder_;
    int lockFd_ = -1;
    // Another copy holds the lock.
    bool held_ = false;
    int listenFd_ = -1;
    unsigned source_ = 0;
    std::function<void()> onOpenRequest_;
};

}  // namespace lumetto
