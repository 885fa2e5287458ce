/*
 * Starts a program with fork and execve and keeps track of its exit, and provides the wait loop
 * that the test helpers share. The exit status is collected once, by running(), and stored;
 * signal(), waitForExit() and the destructor rely on that stored value to know whether the pid is
 * still theirs.
 */
#include "support/ChildProcess.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <glib.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace lumetto::testing {

// Checks done before the deadline, so a condition that already holds succeeds even with a zero
// timeout.
bool pumpUntil(double timeoutSeconds, const std::function<bool()>& done) {
    using Clock = std::chrono::steady_clock;
    auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        // The iteration does not block; the 2 ms sleep, taken only when nothing was dispatched,
        // keeps the loop from spinning.
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        auto equals = text.find('=');
        if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [key, value] : environment) {
        if (value.empty()) {
            merged.erase(key);
        } else {
            merged[key] = value;
        }
    }
    std::vector<std::string> envText;
    for (const auto& [key, value] : merged) envText.push_back(key + "=" + value);
    // Points into envText, so it is filled only once that vector has stopped growing; argv does
    // the same with argText.
    std::vector<char*> envp;
    for (auto& text : envText) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText{program};
    argText.insert(argText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : argText) argv.push_back(text.data());
    argv.push_back(nullptr);

    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid_ == 0) {
        // Ends with the test: a test program that dies (a sanitizer's report) leaves no daemon behind holding its
        // output open, which would keep ctest waiting for its timeout.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would come; the changed parent
        // pid reveals that.
        if (::getppid() != parent) ::_exit(127);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
}

ChildProcess::~ChildProcess() {
    if (running()) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

// Once the exit is recorded the pid may belong to another process, so nothing is sent.
void ChildProcess::signal(int number) {
    if (!status_) ::kill(pid_, number);
}

bool ChildProcess::running() {
    if (status_) return false;
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        // Death by SIGTERM (15) reads as 143.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    // 0 means still running; an error from waitpid counts as not running and leaves status_ empty.
    return done == 0;
}

std::optional<int> ChildProcess::waitForExit(double timeoutSeconds) {
    pumpUntil(timeoutSeconds, [&] { return !running(); });
    return status_;
}

}  // namespace lumetto::testing
