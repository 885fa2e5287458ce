// One serial writer thread for the save slots and the settings file: the main thread decides what to write and
// hands over the bytes; the writer keeps each key's order, and a newer write of a key replaces one still queued.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/SerialWriter.h"

namespace lumetto {

class MainQueue;

class SaveWriter final : public SerialWriter {
public:
    // `queue` receives the completions; the shared main queue (as it is now) when none is given.
    explicit SaveWriter(MainQueue* queue = nullptr);
    // Drains the queue first: nothing handed over is lost.
    ~SaveWriter() override;
    SaveWriter(const SaveWriter&) = delete;
    SaveWriter& operator=(const SaveWriter&) = delete;

    void submit(const std::string& key, Write write, Done done,
                std::chrono::milliseconds spacing = std::chrono::milliseconds{0}) override;
    // Writes every queued write at once, spacing or not.
    void drain() override;
    // The same, for at most `bound`: false when writes were still queued or running then.
    [[nodiscard]] bool drain(std::chrono::milliseconds bound);
    // Writes queued or running.
    std::size_t pendingCount() const;

private:
    using Time = std::chrono::steady_clock::time_point;
    struct Job {
        Write write;
        Done done;
        Time due;
    };
    void run();
    // The first queued key whose write is due, in queue order; empty when none is.
    std::deque<std::string>::iterator nextDue(Time now);

    MainQueue* queue_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::map<std::string, Job> jobs_;
    std::deque<std::string> order_;
    // When each key's last write ended, for the spacing.
    std::map<std::string, Time> lastWritten_;
    // Drains waiting: every queued write is due.
    int draining_ = 0;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace lumetto
