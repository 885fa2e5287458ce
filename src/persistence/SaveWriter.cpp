#include "persistence/SaveWriter.h"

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

void SaveWriter::submit(const std::string& key, Write write, Done done) {
    {
        std::lock_guard lock(mutex_);
        auto [it, inserted] = jobs_.insert_or_assign(key, Job{std::move(write), std::move(done)});
        (void)it;
        // A slot already queued keeps its place; only its bytes are newer.
        if (inserted) order_.push_back(key);
    }
    wake_.notify_one();
}

void SaveWriter::drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return order_.empty() && !busy_; });
}

bool SaveWriter::drain(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, bound, [this] { return order_.empty() && !busy_; });
}

std::size_t SaveWriter::pendingCount() const {
    std::lock_guard lock(mutex_);
    return order_.size() + (busy_ ? 1 : 0);
}

void SaveWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !order_.empty(); });
        if (order_.empty()) return;
        const std::string key = order_.front();
        order_.pop_front();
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
            queue_->post([done = std::move(job.done), failure] { done(failure); });
        } else if (failure) {
            // Without a main queue nobody waits for the result, so the failure at least reaches the log.
            logLine("A save could not be written for slot " + key);
        }

        lock.lock();
        busy_ = false;
        if (order_.empty()) idle_.notify_all();
    }
}

}  // namespace lumetto
