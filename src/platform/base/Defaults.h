// The user defaults: one flat JSON object of typed values, kept in memory and written through atomically.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumetto {

class SerialWriter;

class Defaults {
public:
    using Bytes = std::vector<std::uint8_t>;

    // Reads the file once. A missing file means all defaults; a damaged one is moved aside
    // (to "<name>.damaged-<UTC stamp>") and also means all defaults. One that cannot be read (access, I/O) means
    // all defaults for this run: it stays as it is and no change is written over it.
    explicit Defaults(std::filesystem::path file);

    // The store on the user's defaults file, created on first use.
    static Defaults& shared();
    // Replaces the shared store (tests point it at a temporary file); nullptr restores the user's.
    static void setShared(Defaults* defaults);

    bool contains(const std::string& key) const;
    // Each getter answers nothing when the key is missing or holds another type.
    std::optional<bool> boolValue(const std::string& key) const;
    std::optional<std::int64_t> integerValue(const std::string& key) const;
    std::optional<double> doubleValue(const std::string& key) const;
    std::optional<std::string> stringValue(const std::string& key) const;
    std::optional<std::vector<std::string>> stringArray(const std::string& key) const;
    // Data values are stored as base64 strings.
    std::optional<Bytes> dataValue(const std::string& key) const;
    // The raw stored value, or null.
    nlohmann::json value(const std::string& key) const;

    void setBool(const std::string& key, bool value);
    void setInteger(const std::string& key, std::int64_t value);
    void setDouble(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);
    void setStringArray(const std::string& key, const std::vector<std::string>& value);
    // A change that may wait (`within` above zero) reaches the file with the next write, and no later than
    // `within` after the file's last write.
    void setData(const std::string& key, const Bytes& value, std::chrono::milliseconds within = {});
    void setValue(const std::string& key, nlohmann::json value);
    void remove(const std::string& key);

    // Changes made while a batch is open reach the file in one write, when the outermost batch closes.
    class Batch {
    public:
        // Null: no batch.
        explicit Batch(Defaults* defaults);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        Defaults* defaults_;
    };

    // Hands every write to the writer's thread, so the caller never waits for the disk: the content is taken
    // at once, and a newer write replaces one still queued. Null writes on the caller's thread again. A writer
    // must be detached before it goes.
    void setWriter(SerialWriter* writer) { writer_ = writer; }

    const std::filesystem::path& file() const { return file_; }
    // The last write failure, empty after a successful write; with a writer, known once the write has run.
    const std::string& lastWriteError() const { return lastWriteError_; }
    // Moves on at every change of the values, and no two stores ever share one: a reading kept with the revision
    // it was made at holds while the revision is the same.
    std::uint64_t revision() const { return revision_; }

private:
    static std::uint64_t nextRevision();
    void changed() { revision_ = nextRevision(); }

    void write(std::chrono::milliseconds within = {});
    void writeResult(std::exception_ptr failure);

    std::filesystem::path file_;
    nlohmann::json values_ = nlohmann::json::object();
    std::string lastWriteError_;
    bool unreadable_ = false;
    int openBatches_ = 0;
    bool batchedWrite_ = false;
    // How long the batch's changes may wait: the least of theirs.
    std::chrono::milliseconds batchWithin_ = std::chrono::milliseconds::max();
    SerialWriter* writer_ = nullptr;
    // Completions of writes still queued find the store gone once this is released.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::uint64_t revision_ = nextRevision();
};

}  // namespace lumetto
