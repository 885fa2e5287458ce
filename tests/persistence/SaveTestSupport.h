// Helpers shared by the save store's tests: envelopes, signed snapshots and file access.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "persistence/CloudSaveSignature.h"
#include "persistence/GameSaveStore.h"
#include "platform/base/Base64.h"
#include "platform/base/Sha256.h"

namespace lumetto::savetest {

// Supplies the save tests with matching test data and raw file access. A test builds a snapshot
// from plain text, with its digest and optional signature derived from the payload, and can
// repackage it as the envelope the store decodes from disk. The file functions bypass the store,
// so a test can plant or inspect content without going through the code it checks, and a stamp
// taken before and after a step shows whether the file was replaced.
inline GameSaveStore::Bytes bytes(std::string_view text) { return GameSaveStore::Bytes(text.begin(), text.end()); }
inline std::string text(const GameSaveStore::Bytes& data) { return std::string(data.begin(), data.end()); }

// Rewrites the file in place, unlike an atomic write: a file that already exists keeps its inode,
// and only its modification time tells the change. Missing parent folders are made first, since
// opening the stream would not create them.
inline void writeFile(const std::filesystem::path& path, std::string_view content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// A file that is missing or can't be opened reads as an empty string, the same as an empty file;
// compare stamps where the difference matters.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The identity of a file's current content: every atomic write gives the name a new inode.
struct FileStamp {
    ino_t inode = 0;
    // Catches a rewrite in place, which leaves the inode as it was.
    long long mtimeNs = 0;
    bool exists = false;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

inline FileStamp stamp(const std::filesystem::path& path) {
    struct stat info {};
    // Any failure of stat gives the default stamp, so two stamps of a missing file compare equal.
    if (::stat(path.c_str(), &info) != 0) return {};
    return {info.st_ino, static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec, true};
}

// The signature is the URL form of the raw 32-byte code, 43 characters without padding, and not
// its hex text.
inline std::string sign(const CloudSaveSnapshot& snapshot, std::string_view key) {
    const auto code = hmacSha256(key, snapshot.signingString());
    return base64::encodeUrl(code.data(), code.size());
}

// Each call draws a new random revision, so two snapshots made from the same arguments are still
// not equal.
inline CloudSaveSnapshot snapshotFor(const std::string& slot, std::string_view payload, Date modifiedAt,
                                     const std::optional<std::string>& signingKey) {
    CloudSaveSnapshot snapshot;
    snapshot.slotId = slot;
    snapshot.revision = Uuid::random();
    snapshot.modifiedAt = modifiedAt;
    snapshot.payload = bytes(payload);
    snapshot.payloadSha256 = cloudsig::payloadDigest(snapshot.payload);
    // Signing comes last because the signing string is taken from the snapshot as it stands; a
    // field set afterwards would not be covered by what was signed. Without a key the signature
    // keeps its default.
    if (signingKey) snapshot.signature = sign(snapshot, *signingKey);
    return snapshot;
}

// Digest and signature are copied, not recomputed, so a snapshot altered by a test gives an
// envelope with the same mismatch. The slot id is not carried over.
inline GameSaveStore::Envelope envelopeOf(const CloudSaveSnapshot& snapshot) {
    GameSaveStore::Envelope envelope;
    envelope.payload = snapshot.payload;
    envelope.revision = snapshot.revision;
    envelope.modifiedAt = snapshot.modifiedAt;
    envelope.payloadSha256 = snapshot.payloadSha256;
    envelope.signature = snapshot.signature;
    return envelope;
}

}  // namespace lumetto::savetest
