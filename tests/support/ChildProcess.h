// A program started by a test, with its own environment; killed if the test ends while it still runs.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumetto::testing {

// Runs the calling thread's default main context until `done` or the timeout; true when done.
bool pumpUntil(double timeoutSeconds, const std::function<bool()>& done);

class ChildProcess {
public:
    // Starts `program` with the test's environment, changed by `environment` (an empty value removes a
    // variable). Throws std::runtime_error when it cannot start.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int number);
    // The exit status once it exits within the timeout (a signal death reads as 128 + signal); else nothing.
    // Runs the calling thread's main context while waiting.
    std::optional<int> waitForExit(double timeoutSeconds);
    bool running();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace lumetto::testing
