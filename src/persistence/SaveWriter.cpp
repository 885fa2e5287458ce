/*
 * Runs submitted writes one at a time on its own thread. jobs_ holds the newest write per key and
 * order_ the sequence of keys; both change together under mutex_, so a key is in one exactly when
 * it is in the other. The thread takes the first due key, writes with the mutex released, and
 * posts the result to the main queue.
 */
#include "persistence/SaveWriter.h"

#include <algorithm>

#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"

namespace lumetto {

SaveWriter::SaveWriter(MainQueue* queue) : queue_(queue ? queue : MainQueue::sharedIfAny()) {
    thread_ = std::thread([this] { run(); });
}

SaveWriter::~SaveWriter() {
    drain();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SaveWriter::submit(const std::string& key, Write write, Done done, std::chrono::milliseconds spacing) {
    {
        std::lock_guard lock(mutex_);
        Time due = std::chrono::steady_clock::now();
        if (spacing.count() > 0) {
            auto last = lastWritten_.find(key);
            // If the key's last write ended at 10.0 s and the spacing is 1 s, a submit at 10.3 s
            // is due at 11.0 s and one at 12 s at once. Replacing a queued job also drops its
            // Done, so only the newest submit gets a result.
            if (last != lastWritten_.end()) due = std::max(due, last->second + spacing);
        }
        auto queued = jobs_.find(key);
        if (queued == jobs_.end()) {
            jobs_.emplace(key, Job{std::move(write), std::move(done), due});
            order_.push_back(key);
        } else {
            // A slot already queued keeps its place, and a write that was due at once stays so; only its bytes
            // are newer.
            queued->second = Job{std::move(write), std::move(done), std::min(queued->second.due, due)};
        }
    }
    wake_.notify_one();
}

void SaveWriter::drain() {
    std::unique_lock lock(mutex_);
    ++draining_;
    wake_.notify_all();
    idle_.wait(lock, [this] { return order_.empty() && !busy_; });
    --draining_;
}

// On a timeout the remaining jobs stay queued and go back to their own due times, unless another
// drain is waiting.
bool SaveWriter::drain(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    ++draining_;
    wake_.notify_all();
    const bool done = idle_.wait_for(lock, bound, [this] { return order_.empty() && !busy_; });
    --draining_;
    return done;
}

std::size_t SaveWriter::pendingCount() const {
    std::lock_guard lock(mutex_);
    return order_.size() + (busy_ ? 1 : 0);
}

std::deque<std::string>::iterator SaveWriter::nextDue(Time now) {
    return std::find_if(order_.begin(), order_.end(),
                        [&](const std::string& key) { return stopping_ || draining_ > 0 || jobs_.at(key).due <= now; });
}

void SaveWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !order_.empty(); });
        // The wait ends with an empty queue only when stopping, so queued writes are finished
        // before the thread leaves.
        if (order_.empty()) return;
        auto next = nextDue(std::chrono::steady_clock::now());
        if (next == order_.end()) {
            Time earliest = Time::max();
            for (const std::string& key : order_) earliest = std::min(earliest, jobs_.at(key).due);
            // A submit or a drain can end this sleep early; the loop then looks for a due key
            // afresh.
            wake_.wait_until(lock, earliest);
            continue;
        }
        const std::string key = *next;
        order_.erase(next);
        Job job = std::move(jobs_.at(key));
        jobs_.erase(key);
        busy_ = true;
        lock.unlock();

        std::exception_ptr failure;
        try {
            job.write();
        } catch (...) {
            failure = std::current_exception();
        }
        if (job.done && queue_) {
            // Posted before busy_ is cleared, so once a drain succeeds the results of its writes
            // are already posted.
            queue_->post([done = std::move(job.done), failure] { done(failure); });
        } else if (failure) {
            // Without a main queue nobody waits for the result, so the failure at least reaches the log.
            logLine("A save could not be written for slot " + key);
        }

        lock.lock();
        lastWritten_[key] = std::chrono::steady_clock::now();
        busy_ = false;
        if (order_.empty()) idle_.notify_all();
    }
}

}  // namespace lumetto
