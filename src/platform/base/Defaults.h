// The user defaults: one flat JSON object of typed values, kept in memory and written through atomically.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumetto {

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
    void setData(const std::string& key, const Bytes& value);
    void setValue(const std::string& key, nlohmann::json value);
    void remove(const std::string& key);

    const std::filesystem::path& file() const { return file_; }
    // The last write failure, empty after a successful write.
    const std::string& lastWriteError() const { return lastWriteError_; }

private:
    void write();

    std::filesystem::path file_;
    nlohmann::json values_ = nlohmann::json::object();
    std::string lastWriteError_;
    bool unreadable_ = false;
};

}  // namespace lumetto
