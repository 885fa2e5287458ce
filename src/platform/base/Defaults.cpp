#include "platform/base/Defaults.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "platform/base/Base64.h"
#include "platform/base/Clock.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/SerialWriter.h"

namespace lumetto {

namespace {

// Far above anything the program stores; a larger file is treated as damaged.
constexpr std::size_t maxDefaultsBytes = 16 * 1024 * 1024;
// The store holds flat values (a list of names at most); copying and writing a value recurse once per level, so a
// deeper file is damage rather than a crash at every start.
constexpr int maxDefaultsDepth = 8;

Defaults* sharedOverride = nullptr;

void keepAside(const std::filesystem::path& file) {
    const auto stamp = files::keptAsideStamp(Clock::shared().now());
    // A counter keeps an earlier damaged copy from the same second: rename would replace it.
    std::filesystem::path aside;
    std::error_code ec;
    for (int n = 0;; ++n) {
        aside = file;
        aside += ".damaged-" + stamp + (n > 0 ? "-" + std::to_string(n) : "");
        if (!std::filesystem::exists(std::filesystem::symlink_status(aside, ec))) break;
    }
    std::filesystem::rename(file, aside, ec);
    if (ec)
        logLine("Could not read defaults " + file.string() + " nor move it aside: " + ec.message());
    else
        logLine("Could not read defaults " + file.string() + "; kept it as " + aside.string());
}

// The file's object, or nothing when it is damaged: not JSON, not an object, or nested too deep.
std::optional<nlohmann::json> parseDefaults(const files::Bytes& bytes) {
    bool tooDeep = false;
    nlohmann::json::parser_callback_t refuseDeep = [&](int depth, nlohmann::json::parse_event_t event,
                                                       nlohmann::json&) {
        const bool opens =
            event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start;
        if (opens && depth >= maxDefaultsDepth) tooDeep = true;
        return !tooDeep;
    };
    auto parsed = nlohmann::json::parse(bytes.begin(), bytes.end(), refuseDeep, false);
    if (tooDeep || parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

}  // namespace

Defaults::Defaults(std::filesystem::path file) : file_(std::move(file)) {
    files::removeStaleTemporaries(file_.parent_path().empty() ? "." : file_.parent_path());
    auto read = files::readBounded(file_, maxDefaultsBytes);
    if (read.status == files::ReadStatus::missing) return;
    if (read.status == files::ReadStatus::failed) {
        // Not damage: the settings in it may be fine, and a write now would replace them all.
        unreadable_ = true;
        logLine("Could not read defaults " + file_.string() + " (" + read.error +
                "); using the defaults for this run and leaving the file as it is");
        return;
    }
    if (read.status == files::ReadStatus::ok) {
        if (auto parsed = parseDefaults(read.bytes)) {
            values_ = std::move(*parsed);
            return;
        }
    }
    keepAside(file_);
}

Defaults& Defaults::shared() {
    if (sharedOverride) return *sharedOverride;
    static auto user = std::make_unique<Defaults>(paths::defaultsFile());
    return *user;
}

void Defaults::setShared(Defaults* defaults) { sharedOverride = defaults; }

std::uint64_t Defaults::nextRevision() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool Defaults::contains(const std::string& key) const { return values_.contains(key); }

nlohmann::json Defaults::value(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nlohmann::json() : *it;
}

std::optional<bool> Defaults::boolValue(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

std::optional<std::int64_t> Defaults::integerValue(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (it->is_number_unsigned()) {
        // Above the signed range the conversion would wrap to a negative number.
        auto u = it->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number_float()) {
        double d = it->get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e18) return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<double> Defaults::doubleValue(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

std::optional<std::string> Defaults::stringValue(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::vector<std::string>> Defaults::stringArray(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& item : *it) {
        if (!item.is_string()) return std::nullopt;
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::optional<Defaults::Bytes> Defaults::dataValue(const std::string& key) const {
    auto text = stringValue(key);
    if (!text) return std::nullopt;
    return base64::decode(*text);
}

void Defaults::setBool(const std::string& key, bool value) { setValue(key, value); }
void Defaults::setInteger(const std::string& key, std::int64_t value) { setValue(key, value); }
void Defaults::setDouble(const std::string& key, double value) {
    // JSON has no NaN or infinity; storing one would damage the file.
    if (!std::isfinite(value)) return;
    setValue(key, value);
}
void Defaults::setString(const std::string& key, const std::string& value) { setValue(key, value); }
void Defaults::setStringArray(const std::string& key, const std::vector<std::string>& value) { setValue(key, value); }
void Defaults::setData(const std::string& key, const Bytes& value, std::chrono::milliseconds within) {
    values_[key] = base64::encode(value);
    changed();
    write(within);
}

void Defaults::setValue(const std::string& key, nlohmann::json value) {
    values_[key] = std::move(value);
    changed();
    write();
}

void Defaults::remove(const std::string& key) {
    if (values_.erase(key) == 0) return;
    changed();
    write();
}

Defaults::Batch::Batch(Defaults* defaults) : defaults_(defaults) {
    if (defaults_) ++defaults_->openBatches_;
}

Defaults::Batch::~Batch() {
    if (!defaults_ || --defaults_->openBatches_ > 0 || !defaults_->batchedWrite_) return;
    defaults_->batchedWrite_ = false;
    const auto within = std::exchange(defaults_->batchWithin_, std::chrono::milliseconds::max());
    defaults_->write(within);
}

void Defaults::write(std::chrono::milliseconds within) {
    if (openBatches_ > 0) {
        batchedWrite_ = true;
        batchWithin_ = std::min(batchWithin_, within);
        return;
    }
    if (unreadable_) {
        lastWriteError_ = "the defaults file could not be read this run; changes are kept until the program quits";
        return;
    }
    try {
        // Invalid UTF-8 in one string would make dump throw on every later write; it is written replaced.
        std::string text = values_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        if (writer_) {
            // The file's path is no slot key, so the settings never replace a slot's queued write.
            writer_->submit(
                file_.string(), [file = file_, text = std::move(text)] { files::writeAtomically(file, text); },
                [this, alive = std::weak_ptr<bool>(alive_)](std::exception_ptr failure) {
                    if (!alive.expired()) writeResult(failure);
                },
                within);
            return;
        }
        files::writeAtomically(file_, text);
        lastWriteError_.clear();
    } catch (...) {
        writeResult(std::current_exception());
    }
}

void Defaults::writeResult(std::exception_ptr failure) {
    if (!failure) {
        lastWriteError_.clear();
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        // The value stays in memory; the next write tries again.
        lastWriteError_ = error.what();
    } catch (...) {
        lastWriteError_ = "unknown error";
    }
    logLine("Could not write defaults: " + lastWriteError_);
}

}  // namespace lumetto
