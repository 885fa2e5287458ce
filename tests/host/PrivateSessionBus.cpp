// Every copy of the host tests talks on a session bus of its own: the tray tests own well-known names (the status
// notifier watcher) and look for the one item on the bus, which two copies on one bus would fight over.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace lumetto {
namespace {

bool accepts(const std::string& socketPath) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

class PrivateSessionBus : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string socket = (folder_.path() / "bus").string();
        daemon_ = std::make_unique<testing::ChildProcess>(
            "/usr/bin/dbus-daemon", std::vector<std::string>{"--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket},
            std::map<std::string, std::string>{});
        for (int i = 0; i < 400 && !accepts(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        ASSERT_TRUE(accepts(socket)) << "the private session bus did not start";
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
    }
    void TearDown() override {
        if (!daemon_) return;
        daemon_->signal(SIGTERM);
        daemon_->waitForExit(5);
        daemon_.reset();
    }

private:
    TempDir folder_;
    std::unique_ptr<testing::ChildProcess> daemon_;
};

[[maybe_unused]] ::testing::Environment* const privateSessionBus =
    ::testing::AddGlobalTestEnvironment(new PrivateSessionBus);

}  // namespace
}  // namespace lumetto
