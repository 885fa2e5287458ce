// A writer thread that takes file writes by key: writes run one at a time in the order their keys were first
// queued, and a newer write of a key replaces one still queued.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <string>

namespace lumetto {

class SerialWriter {
public:
    using Write = std::function<void()>;
    // Runs on the main thread with the write's failure, or null after success.
    using Done = std::function<void(std::exception_ptr)>;

    virtual ~SerialWriter() = default;
    // With a spacing, the key's write starts no sooner than that long after its last write ended; meanwhile a
    // newer write of the key takes its place. Zero: as soon as the writer is free.
    virtual void submit(const std::string& key, Write write, Done done,
                        std::chrono::milliseconds spacing = std::chrono::milliseconds{0}) = 0;
    // Blocks until every write handed over so far has reached the disk or failed.
    virtual void drain() = 0;
};

}  // namespace lumetto
