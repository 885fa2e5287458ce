// Sends what the process writes to stderr into a file until read: the log's copy of its lines, seen as a user
// at a terminal sees them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "support/TempDir.h"

namespace lumetto {

class StderrCapture {
public:
    // With askForLog, the log writes its lines to stderr although stderr is no terminal.
    explicit StderrCapture(bool askForLog = true) {
        if (const char* value = std::getenv("LUMETTO_LOG_STDERR")) previousValue_ = value;
        if (askForLog) ::setenv("LUMETTO_LOG_STDERR", "1", 1);
        else ::unsetenv("LUMETTO_LOG_STDERR");
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        int fd = ::open(file().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StderrCapture() {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        if (previousValue_.empty()) ::unsetenv("LUMETTO_LOG_STDERR");
        else ::setenv("LUMETTO_LOG_STDERR", previousValue_.c_str(), 1);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string text() const {
        std::fflush(stderr);
        std::ifstream in(file(), std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        return buffer.str();
    }
    // How often the captured text holds the piece.
    int count(const std::string& piece) const {
        const std::string all = text();
        int n = 0;
        for (auto at = all.find(piece); at != std::string::npos; at = all.find(piece, at + piece.size())) ++n;
        return n;
    }

private:
    std::filesystem::path file() const { return dir_.path() / "stderr.txt"; }

    TempDir dir_;
    int saved_ = -1;
    std::string previousValue_;
};

}  // namespace lumetto
