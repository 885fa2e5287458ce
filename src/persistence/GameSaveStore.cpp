#include "persistence/GameSaveStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <nlohmann/json.hpp>

#include "persistence/CloudSaveSignature.h"
#include "persistence/CredentialCache.h"
#include "persistence/KeychainStore.h"
#include "platform/base/Base64.h"
#include "platform/base/Files.h"
#include "platform/base/Paths.h"

namespace lumetto {

namespace fs = std::filesystem;

namespace {

GameSaveStore::Envelope envelopeOf(const CloudSaveSnapshot& snapshot) {
    GameSaveStore::Envelope envelope;
    envelope.version = GameSaveStore::understoodVersion;
    envelope.payload = snapshot.payload;
    envelope.revision = snapshot.revision;
    envelope.modifiedAt = snapshot.modifiedAt;
    envelope.payloadSha256 = snapshot.payloadSha256;
    envelope.signature = snapshot.signature;
    return envelope;
}

std::optional<Date> fileModificationDate(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    return Date::fromUnix(static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
}

template <class J>
const J* optionalField(const J& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

}  // namespace

// MARK: - Errors

GameSaveStore::SaveError::SaveError(Kind kind, const std::string& detail) : std::runtime_error(detail), kind_(kind) {}

GameSaveStore::SaveError GameSaveStore::SaveError::invalid(const std::string& detail) {
    return SaveError(Kind::invalid, detail);
}

GameSaveStore::SaveError GameSaveStore::SaveError::newerVersion() {
    return SaveError(Kind::newerVersion, "The save was written by a newer version of Lumetto.");
}

// MARK: - Envelope

std::string GameSaveStore::Envelope::encode() const {
    nlohmann::ordered_json object;
    object["version"] = version;
    object["payload"] = base64::encode(payload);
    if (revision) object["revision"] = revision->upperString();
    if (modifiedAt) object["modifiedAt"] = modifiedAt->sinceReference;
    if (payloadSha256) object["payloadSha256"] = *payloadSha256;
    if (signature) object["signature"] = *signature;
    return object.dump();
}

GameSaveStore::Envelope GameSaveStore::Envelope::decode(std::string_view json) {
    nlohmann::json object;
    try {
        object = nlohmann::json::parse(json);
    } catch (const nlohmann::json::exception& error) {
        throw SaveError::invalid(std::string("The save file is not valid JSON: ") + error.what());
    }
    if (!object.is_object()) throw SaveError::invalid("The save file is not a JSON object.");

    Envelope envelope;
    auto version = object.find("version");
    if (version == object.end()) throw SaveError::invalid("The save file has no version.");
    if (version->is_number_unsigned()) {
        // Any version too large for the field is still a version from the future.
        const auto raw = version->get<std::uint64_t>();
        envelope.version = raw > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(raw);
    } else if (version->is_number_integer()) {
        envelope.version = version->get<std::int64_t>();
    } else {
        throw SaveError::invalid("The save file's version is not an integer.");
    }

    auto payload = object.find("payload");
    if (payload == object.end() || !payload->is_string())
        throw SaveError::invalid("The save file has no payload text.");
    // The payload's size is judged by the caller after the version: a newer version may store more.
    auto bytes = base64::decode(payload->get_ref<const std::string&>());
    if (!bytes) throw SaveError::invalid("The saved payload is not valid base64.");
    envelope.payload = std::move(*bytes);

    if (auto* revision = optionalField(object, "revision")) {
        if (!revision->is_string()) throw SaveError::invalid("The save file's revision is not text.");
        envelope.revision = Uuid::parse(revision->get_ref<const std::string&>());
        if (!envelope.revision) throw SaveError::invalid("The save file's revision is not a UUID.");
    }
    if (auto* modifiedAt = optionalField(object, "modifiedAt")) {
        if (!modifiedAt->is_number()) throw SaveError::invalid("The save file's time is not a number.");
        const double seconds = modifiedAt->get<double>();
        if (!std::isfinite(seconds)) throw SaveError::invalid("The save file's time is not finite.");
        envelope.modifiedAt = Date{seconds};
    }
    if (auto* digest = optionalField(object, "payloadSha256")) {
        if (!digest->is_string()) throw SaveError::invalid("The save file's digest is not text.");
        envelope.payloadSha256 = digest->get<std::string>();
    }
    if (auto* signature = optionalField(object, "signature")) {
        if (!signature->is_string()) throw SaveError::invalid("The save file's signature is not text.");
        envelope.signature = signature->get<std::string>();
    }
    return envelope;
}

// MARK: - Store

GameSaveStore::Verifier GameSaveStore::keychainVerifier() {
    return [](const CloudSaveSnapshot& snapshot) {
        // The start-up load meets a synced file before the keychain was read: only then is it asked here.
        const auto* credentials = CredentialCache::sharedIfLoaded();
        const auto key = credentials ? credentials->syncKey()
                                     : KeychainStore::shared().read(KeychainStore::shared().syncKeyAccount);
        return key && snapshot.hasValidSignature(*key);
    };
}

GameSaveStore::GameSaveStore()
    : GameSaveStore(paths::applicationSupport() / "SavedGames", [] { return Clock::shared().now(); },
                    keychainVerifier()) {}

GameSaveStore::GameSaveStore(fs::path directory, std::function<Date()> now, Verifier verifiesCloudSnapshot)
    : directory_(std::move(directory)),
      now_(std::move(now)),
      verifiesCloudSnapshot_(std::move(verifiesCloudSnapshot)) {
    // Writes cut off by a kill leave their temporary files behind; nothing else ever removes them.
    files::removeStaleTemporaries(directory_);
}

bool GameSaveStore::isValidKey(std::string_view key) {
    if (key.empty() || key.size() > 64) return false;
    for (char c : key) {
        const bool allowed =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!allowed) return false;
    }
    return true;
}

fs::path GameSaveStore::currentFile(const std::string& key) const { return directory_ / (key + ".json"); }
fs::path GameSaveStore::previousFile(const std::string& key) const { return directory_ / (key + ".previous.json"); }
fs::path GameSaveStore::preservedFile(const std::string& key) const { return directory_ / (key + ".preserved.json"); }

CloudSaveSnapshot GameSaveStore::snapshotOf(const std::string& key, const Envelope& envelope,
                                            const fs::path& file) const {
    CloudSaveSnapshot snapshot;
    snapshot.slotId = key;
    snapshot.revision = envelope.revision ? *envelope.revision : Uuid::random();
    if (envelope.modifiedAt) {
        snapshot.modifiedAt = *envelope.modifiedAt;
    } else if (auto fileDate = fileModificationDate(file)) {
        snapshot.modifiedAt = *fileDate;
    } else {
        snapshot.modifiedAt = now_();
    }
    snapshot.payloadSha256 =
        envelope.payloadSha256 ? *envelope.payloadSha256 : cloudsig::payloadDigest(envelope.payload);
    snapshot.signature = envelope.signature;
    snapshot.payload = envelope.payload;
    return snapshot;
}

void GameSaveStore::load(const std::string& key, const Restore& restore) {
    if (!isValidKey(key)) throw SaveError::invalid("\"" + key + "\" is no save slot.");
    std::exception_ptr lastError;
    for (const bool isPrevious : {false, true}) {
        const fs::path file = isPrevious ? previousFile(key) : currentFile(key);
        auto read = files::readBounded(file, refusedFileBytes - 1);
        if (read.status == files::ReadStatus::missing) continue;
        try {
            if (read.status == files::ReadStatus::tooLarge) throw SaveError::invalid("The save file is too large.");
            if (read.status != files::ReadStatus::ok) throw files::FileError(read.error);
            const Envelope envelope =
                Envelope::decode(std::string_view(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size()));
            if (envelope.version > understoodVersion) {
                newerVersionSlots_.insert(key);
                newerVersionFiles_[key] = file;
                throw SaveError::newerVersion();
            }
            if (envelope.version != understoodVersion)
                throw SaveError::invalid("The save file's version is not valid.");
            if (envelope.payload.size() > maximumPayloadBytes)
                throw SaveError::invalid("The saved payload is too large.");
            // A digest that does not match means the payload changed after it was written.
            if (envelope.payloadSha256 && *envelope.payloadSha256 != cloudsig::payloadDigest(envelope.payload))
                throw SaveError::invalid("The saved payload does not match its digest.");
            const CloudSaveSnapshot snapshot = snapshotOf(key, envelope, file);
            if (snapshot.signature && !(verifiesCloudSnapshot_ && verifiesCloudSnapshot_(snapshot)))
                throw SaveError::invalid("The save file's signature could not be verified.");
            restore(snapshot.payload);
            knownGood_[key] = envelopeOf(snapshot);
            if (isPrevious) {
                recoveredGames_.insert(key);
            } else {
                unreadableSlots_.erase(key);
            }
            return;
        } catch (const SaveError& error) {
            if (error.kind() == SaveError::Kind::newerVersion) throw;
            lastError = std::current_exception();
        } catch (...) {
            lastError = std::current_exception();
        }
        (isPrevious ? unreadablePreviousSlots_ : unreadableSlots_).insert(key);
    }
    if (lastError) std::rethrow_exception(lastError);
}

bool GameSaveStore::save(const Bytes& payload, const std::string& key, bool played,
                         std::chrono::milliseconds spacing) {
    if (!isValidKey(key)) throw SaveError::invalid("\"" + key + "\" is no save slot.");
    if (newerVersionSlots_.count(key)) throw SaveError::newerVersion();
    if (payload.size() > maximumPayloadBytes) throw SaveError::invalid("The payload is too large to save.");
    auto known = knownGood_.find(key);
    if (known != knownGood_.end() && known->second.payload == payload && !recoveredGames_.count(key)) return false;

    CloudSaveSnapshot snapshot;
    snapshot.slotId = key;
    snapshot.revision = Uuid::random();
    if (played) {
        snapshot.modifiedAt = now_();
    } else {
        auto stored = cloudSnapshot(key);
        snapshot.modifiedAt = stored ? stored->modifiedAt : CloudSaveSnapshot::neverPlayed;
    }
    snapshot.payload = payload;
    snapshot.payloadSha256 = cloudsig::payloadDigest(payload);
    const Envelope envelope = envelopeOf(snapshot);
    const Rollback rollback = rollbackPoint(key);
    WriteJob job = prepareWrite(envelope, key);
    if (!writer_) {
        try {
            performWrite(job);
        } catch (...) {
            undo(rollback);
            throw;
        }
        if (onSave) onSave(snapshot);
        return true;
    }
    const std::uint64_t generation = ++writeGenerations_[key];
    writer_->submit(
        key, [job = std::move(job)] { performWrite(job); },
        [this, alive = std::weak_ptr<bool>(alive_), rollback, snapshot, generation](std::exception_ptr failure) {
            if (alive.expired()) return;
            const bool latest = writeGenerations_[snapshot.slotId] == generation;
            if (failure) {
                // Only the slot's latest write decides what the disk holds now.
                if (latest) undo(rollback);
                std::string reason = "unknown error";
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception& error) {
                    reason = error.what();
                } catch (...) {
                }
                if (onWriteResult) onWriteResult(snapshot.slotId, reason);
                return;
            }
            if (onSave) onSave(snapshot);
            if (onWriteResult) onWriteResult(snapshot.slotId, std::nullopt);
        },
        spacing);
    return true;
}

bool GameSaveStore::applyCloudSnapshot(const CloudSaveSnapshot& snapshot, const Restore& restore) {
    const std::string& key = snapshot.slotId;
    if (!isValidKey(key)) throw SaveError::invalid("\"" + key + "\" is no save slot.");
    if (snapshot.payload.size() > maximumPayloadBytes) throw SaveError::invalid("The downloaded payload is too large.");
    if (snapshot.payloadSha256 != cloudsig::payloadDigest(snapshot.payload))
        throw SaveError::invalid("The downloaded payload does not match its digest.");
    // The envelope could not hold it: JSON has no infinities or NaN.
    if (!std::isfinite(snapshot.modifiedAt.sinceReference))
        throw SaveError::invalid("The downloaded save has no usable time.");
    if (!snapshot.signature || !verifiesCloudSnapshot_ || !verifiesCloudSnapshot_(snapshot))
        throw SaveError::invalid("The downloaded save's signature could not be verified.");
    // A newer version's file stays until the user chooses to restart that game.
    if (newerVersionSlots_.count(key)) throw SaveError::newerVersion();
    auto known = knownGood_.find(key);
    if (known != knownGood_.end() && known->second.revision == snapshot.revision) return false;
    restore(snapshot.payload);
    if (writer_) {
        // A local write of this slot still queued would land after this one and put the old state back on disk;
        // and its completion, no longer the latest, must not roll the applied envelope back.
        writer_->drain();
        ++writeGenerations_[key];
    }
    writeEnvelope(envelopeOf(snapshot), key);
    return true;
}

std::optional<CloudSaveSnapshot> GameSaveStore::cloudSnapshot(const std::string& key) const {
    auto known = knownGood_.find(key);
    if (known == knownGood_.end()) return std::nullopt;
    return snapshotOf(key, known->second, currentFile(key));
}

std::vector<CloudSaveSnapshot> GameSaveStore::cloudSnapshots(const std::set<std::string>& keys) const {
    std::vector<CloudSaveSnapshot> snapshots;
    for (const auto& key : keys)
        if (auto snapshot = cloudSnapshot(key)) snapshots.push_back(std::move(*snapshot));
    return snapshots;
}

void GameSaveStore::preserveNewerSave(const std::string& key) {
    if (!newerVersionSlots_.count(key)) return;
    auto marked = newerVersionFiles_.find(key);
    // Read within the bound a load reads within: the file may have been replaced since it was marked.
    auto read = files::readBounded(marked != newerVersionFiles_.end() ? marked->second : currentFile(key),
                                   refusedFileBytes - 1);
    if (read.status != files::ReadStatus::ok) throw files::FileError(read.error);
    files::writeAtomically(preservedFile(key), read.bytes);
    newerVersionSlots_.erase(key);
    newerVersionFiles_.erase(key);
}

// Keeps an unreadable slot file under a dated name before the first write replaces it. Nothing is read beyond
// what a load would read, so a link to a device or to a huge file costs no more than a rename.
void GameSaveStore::keepUnreadableFile(const fs::path& file, const fs::path& directory, const std::string& stem) {
    std::error_code ec;
    const auto status = fs::symlink_status(file, ec);
    if (!fs::exists(status)) return;
    fs::path aside = directory / (stem + ".json");
    for (int n = 2; fs::exists(fs::symlink_status(aside, ec)); ++n)
        aside = directory / (stem + "-" + std::to_string(n) + ".json");
    if (fs::is_symlink(status)) {
        // A link is written through to its target, so the link stays and the bytes about to be replaced are
        // copied, when they are a file small enough to be a slot.
        auto read = files::readBounded(file, refusedFileBytes - 1);
        if (read.status == files::ReadStatus::ok) {
            files::writeAtomically(aside, read.bytes);
            return;
        }
    } else if (fs::is_regular_file(status)) {
        // A write that failed after the link keeps the slot marked: the next pass finds the bytes aside already.
        struct stat kept {}, other {};
        const std::string prefix = stem.substr(0, stem.rfind('-') + 1);
        if (::stat(file.c_str(), &kept) == 0)
            for (const auto& entry : fs::directory_iterator(directory, ec))
                if (entry.path().filename().string().starts_with(prefix) &&
                    ::lstat(entry.path().c_str(), &other) == 0 && other.st_ino == kept.st_ino &&
                    other.st_dev == kept.st_dev)
                    return;
        // A second name for the same bytes: nothing is copied, and the rename that follows cannot lose them.
        fs::create_hard_link(file, aside, ec);
        if (!ec) return;
    }
    // A folder, a link that leads nowhere readable, a device: the name itself goes aside with whatever it holds.
    if (::rename(file.c_str(), aside.c_str()) != 0)
        throw files::FileError("cannot set aside " + file.string() + ": " + std::strerror(errno));
}

GameSaveStore::Rollback GameSaveStore::rollbackPoint(const std::string& key) const {
    Rollback point;
    point.key = key;
    if (auto known = knownGood_.find(key); known != knownGood_.end()) point.known = known->second;
    point.recovered = recoveredGames_.count(key) > 0;
    point.unreadable = unreadableSlots_.count(key) > 0;
    point.unreadablePrevious = unreadablePreviousSlots_.count(key) > 0;
    return point;
}

void GameSaveStore::undo(const Rollback& point) {
    if (point.known) {
        knownGood_[point.key] = *point.known;
    } else {
        knownGood_.erase(point.key);
    }
    if (point.recovered) recoveredGames_.insert(point.key);
    if (point.unreadable) unreadableSlots_.insert(point.key);
    if (point.unreadablePrevious) unreadablePreviousSlots_.insert(point.key);
}

GameSaveStore::WriteJob GameSaveStore::prepareWrite(const Envelope& envelope, const std::string& key) {
    WriteJob job;
    job.directory = directory_;
    job.current = currentFile(key);
    job.previous = previousFile(key);
    const auto stamp = files::keptAsideStamp(now_());
    job.currentAsideStem = key + ".unreadable-" + stamp;
    job.previousAsideStem = key + ".previous.unreadable-" + stamp;
    job.keepCurrentAside = unreadableSlots_.count(key) > 0;
    if (auto known = knownGood_.find(key); known != knownGood_.end()) {
        job.previousBytes = known->second.encode();
        job.keepPreviousAside = unreadablePreviousSlots_.erase(key) > 0;
    }
    job.currentBytes = envelope.encode();
    // Decided now, as if written: the next pass compares against these bytes.
    knownGood_[key] = envelope;
    recoveredGames_.erase(key);
    unreadableSlots_.erase(key);
    return job;
}

void GameSaveStore::performWrite(const WriteJob& job) {
    files::createFolders(job.directory);
    if (job.keepCurrentAside) keepUnreadableFile(job.current, job.directory, job.currentAsideStem);
    if (job.keepPreviousAside) keepUnreadableFile(job.previous, job.directory, job.previousAsideStem);
    if (job.previousBytes) keepPreviousCopy(job);
    files::writeAtomically(job.current, job.currentBytes);
}

// The previous copy is the slot's last good envelope, and that is most often exactly the current file, written
// and synced by the last save: the file then takes the second name instead of being written and synced again.
// The folder sync of the current file's write that follows makes both names durable.
void GameSaveStore::keepPreviousCopy(const WriteJob& job) {
    const std::string& bytes = *job.previousBytes;
    std::error_code ec;
    // Without a current file (the slot's first write was overtaken in the writer's queue, or the file went aside)
    // there is no last good file to keep: a previous copy alone would read as a damaged latest save.
    if (fs::status(job.current, ec).type() == fs::file_type::not_found) return;
    // No write could replace a folder or a link loop at the copy's name: it goes aside like an unreadable copy.
    const auto previousType = fs::status(job.previous, ec).type();
    if (previousType != fs::file_type::not_found && previousType != fs::file_type::regular)
        keepUnreadableFile(job.previous, job.directory, job.previousAsideStem);
    const auto current = fs::symlink_status(job.current, ec);
    // A link at either name is written through, and the copy has the mode a written one would.
    const bool linkable = !ec && fs::is_regular_file(current) &&
                          current.permissions() == (fs::perms::owner_read | fs::perms::owner_write) &&
                          !fs::is_symlink(fs::symlink_status(job.previous, ec));
    if (linkable) {
        const auto read = files::readBounded(job.current, bytes.size());
        if (read.status == files::ReadStatus::ok && read.bytes.size() == bytes.size() &&
            std::equal(read.bytes.begin(), read.bytes.end(), bytes.begin(),
                       [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }) &&
            files::linkAtomically(job.current, job.previous)) {
            return;
        }
    }
    files::writeAtomically(job.previous, bytes);
}

void GameSaveStore::writeEnvelope(const Envelope& envelope, const std::string& key) {
    const Rollback rollback = rollbackPoint(key);
    const WriteJob job = prepareWrite(envelope, key);
    try {
        performWrite(job);
    } catch (...) {
        undo(rollback);
        throw;
    }
}

}  // namespace lumetto
