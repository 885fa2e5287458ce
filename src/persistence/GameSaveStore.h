// The saved-games store: one JSON envelope file per slot, a last good copy, recovery and newer-version marks,
// and the snapshots that cloud sync uploads and applies.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "persistence/CloudSaveSnapshot.h"
#include "persistence/SaveWriter.h"
#include "persistence/Uuid.h"
#include "platform/base/Clock.h"

namespace lumetto {

class GameSaveStore {
public:
    using Bytes = std::vector<std::uint8_t>;
    using Restore = std::function<void(const Bytes& payload)>;
    using Verifier = std::function<bool(const CloudSaveSnapshot&)>;

    class SaveError : public std::runtime_error {
    public:
        enum class Kind {
            // Unusable, too large, damaged, badly signed, or a key that is no slot.
            invalid,
            // Written by a newer version of the program.
            newerVersion,
        };
        SaveError(Kind kind, const std::string& detail);
        Kind kind() const { return kind_; }
        static SaveError invalid(const std::string& detail = "The saved data is not usable.");
        static SaveError newerVersion();

    private:
        Kind kind_;
    };

    // The JSON object of one slot file.
    struct Envelope {
        // Every writer stores 1; load understands exactly 1.
        std::int64_t version = 1;
        Bytes payload;
        std::optional<Uuid> revision;
        std::optional<Date> modifiedAt;
        std::optional<std::string> payloadSha256;
        std::optional<std::string> signature;

        // Keys in the order version, payload, revision, modifiedAt, payloadSha256, signature; absent fields
        // left out; compact.
        std::string encode() const;
        // Throws SaveError::invalid (with the reason) for anything but a well-typed object; a version other
        // than 1 is returned as read, for the caller to judge.
        static Envelope decode(std::string_view json);
        friend bool operator==(const Envelope&, const Envelope&) = default;
    };

    static constexpr std::size_t maximumPayloadBytes = 6'000'000;
    // A slot file of this size or more is refused before it is read.
    static constexpr std::size_t refusedFileBytes = 8'100'001;
    static constexpr std::int64_t understoodVersion = 1;

    // $XDG_DATA_HOME/Lumetto/SavedGames, the system clock, and the verifier that reads the "cloud-sync-key"
    // keychain item.
    GameSaveStore();
    // Checks a snapshot's signature with the "cloud-sync-key" keychain item.
    static Verifier keychainVerifier();
    GameSaveStore(std::filesystem::path directory, std::function<Date()> now, Verifier verifiesCloudSnapshot);

    // Reads the current file, else the previous copy, and hands the payload to restore. Returns normally when
    // the slot has no file. Throws SaveError::newerVersion at once for a slot a newer version wrote.
    void load(const std::string& key, const Restore& restore);
    // Stores a new version of the slot unless the payload equals the known-good one; calls onSave after a
    // write. Answers whether it wrote the slot or handed a write to the writer. A write that no play on this
    // machine made (`played` false: a fresh start's state, a clock catching up) keeps the slot's known time, or
    // CloudSaveSnapshot::neverPlayed for a slot never stored, so that cloud sync never lets it win over a played
    // copy. With a writer and a spacing, the slot reaches the disk no sooner than that long after its last
    // write, with the newest payload handed over by then.
    bool save(const Bytes& payload, const std::string& key, bool played = true,
              std::chrono::milliseconds spacing = std::chrono::milliseconds{0});
    // Verifies a downloaded snapshot, restores it and stores it; answers whether the slot changed.
    [[nodiscard]] bool applyCloudSnapshot(const CloudSaveSnapshot& snapshot, const Restore& restore);
    std::vector<CloudSaveSnapshot> cloudSnapshots(const std::set<std::string>& keys) const;
    std::optional<CloudSaveSnapshot> cloudSnapshot(const std::string& key) const;
    // Copies the newer version's file (the current one, or the previous copy when that carried the newer
    // version) to "<key>.preserved.json" so that the slot may be overwritten.
    void preserveNewerSave(const std::string& key);

    const std::filesystem::path& directory() const { return directory_; }
    const std::set<std::string>& recoveredGames() const { return recoveredGames_; }
    const std::set<std::string>& newerVersionSlots() const { return newerVersionSlots_; }

    // Told of every slot save that reached the disk through save; set and cleared by cloud sync.
    std::function<void(const CloudSaveSnapshot&)> onSave;
    // With a writer, saves return once decided and reach the disk on its thread; each result then comes back
    // here on the main thread (the reason when the write failed). Without one, save writes before it returns.
    void setWriter(SerialWriter* writer) { writer_ = writer; }
    bool hasWriter() const { return writer_ != nullptr; }
    std::function<void(const std::string& key, const std::optional<std::string>& failure)> onWriteResult;

    std::filesystem::path currentFile(const std::string& key) const;
    std::filesystem::path previousFile(const std::string& key) const;
    std::filesystem::path preservedFile(const std::string& key) const;

    // Slot keys name files, so only short names of letters, digits, "-" and "_" are slots.
    static bool isValidKey(std::string_view key);

private:
    // The bytes and paths of one slot write, decided on the main thread.
    struct WriteJob {
        std::filesystem::path directory, current, previous;
        // The names an unreadable current file or previous copy is kept under, and whether it is.
        std::string currentAsideStem, previousAsideStem;
        bool keepCurrentAside = false, keepPreviousAside = false;
        std::optional<std::string> previousBytes;
        std::string currentBytes;
    };
    // What a failed write restores, so the next pass writes the slot again.
    struct Rollback {
        std::string key;
        std::optional<Envelope> known;
        bool recovered = false, unreadable = false, unreadablePrevious = false;
    };
    void writeEnvelope(const Envelope& envelope, const std::string& key);
    WriteJob prepareWrite(const Envelope& envelope, const std::string& key);
    static void performWrite(const WriteJob& job);
    static void keepPreviousCopy(const WriteJob& job);
    static void keepUnreadableFile(const std::filesystem::path& file, const std::filesystem::path& directory,
                                   const std::string& stem);
    Rollback rollbackPoint(const std::string& key) const;
    void undo(const Rollback& point);
    CloudSaveSnapshot snapshotOf(const std::string& key, const Envelope& envelope,
                                 const std::filesystem::path& file) const;

    std::filesystem::path directory_;
    std::map<std::string, Envelope> knownGood_;
    std::set<std::string> newerVersionSlots_;
    // The file of each marked slot that a newer version wrote: the previous copy when the current file was
    // missing or damaged, so that this copy is the one kept before the slot is overwritten.
    std::map<std::string, std::filesystem::path> newerVersionFiles_;
    std::set<std::string> recoveredGames_;
    // Slots whose current file existed but failed to load this run: kept aside before the first write.
    std::set<std::string> unreadableSlots_;
    // Slots whose previous copy existed but failed to load this run: kept aside before it is first replaced.
    std::set<std::string> unreadablePreviousSlots_;
    std::function<Date()> now_;
    Verifier verifiesCloudSnapshot_;
    SerialWriter* writer_ = nullptr;
    std::map<std::string, std::uint64_t> writeGenerations_;
    // Completions of writes still queued find the store gone once this is released.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumetto
