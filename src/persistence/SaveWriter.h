// One serial writer thread for the save slots: the main thread decides what to write and hands over the bytes;
// the writer keeps each slot's order, and a newer write of a slot replaces one still queued.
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

namespace lumetto {

class MainQueue;

class SaveWriter {
public:
    using Write = std::function<void()>;
    // Runs on the main thread with the write's failure, or null after success.
    using Done = std::function<void(std::exception_ptr)>;

    // `queue` receives the completions; the shared main queue (as it is now) when none is given.
    explicit SaveWriter(MainQueue* queue = nullptr);
    // Drains the queue first: nothing handed over is lost.
    ~SaveWriter();
    SaveWriter(const SaveWriter&) = delete;
    SaveWriter& operator=(const SaveWriter&) = delete;

    void submit(const std::string& key, Write write, Done done);
    // Blocks until every write handed over so far has reached the disk or failed.
    void drain();
    // The same, for at most `bound`: false when writes were still queued or running then.
    [[nodiscard]] bool drain(std::chrono::milliseconds bound);
    // Writes queued or running.
    std::size_t pendingCount() const;

private:
    struct Job {
        Write write;
        Done done;
    };
    void run();

    MainQueue* queue_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::map<std::string, Job> jobs_;
    std::deque<std::string> order_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace lumetto
