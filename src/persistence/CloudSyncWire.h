// The JSON records that cross the wire to the sync service, and the conversion of a downloaded document into the
// store's snapshot. Every listed key is required on read with its exact JSON type; unknown keys are ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "persistence/CloudSaveSnapshot.h"

namespace lumetto {

// The service's description of one stored slot. Dates and revisions stay text until the coordinator needs them.
struct CloudSaveMetadata {
    std::string slotId;
    std::string revision;
    std::string modifiedAt;
    std::string payloadSha256;
};

// One slot as the service hands it out.
struct CloudSaveDocument {
    std::int64_t version = 0;
    std::string slotId;
    std::string revision;
    std::string modifiedAt;
    std::string payloadSha256;
    std::string signature;
    CloudSaveSnapshot::Bytes payload;

    // Nothing unless the version is 1, the revision is a UUID and the time is in the wire date form. The slot,
    // the digest and the signature are the coordinator's to check.
    std::optional<CloudSaveSnapshot> snapshot() const;
};

struct CloudSaveUploadResult {
    CloudSaveMetadata slot;
    // False when the service kept its own copy.
    bool accepted = false;
};

namespace cloudsyncwire {

// A reply body without the expected shape.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The "slots" array of the manifest envelope.
std::vector<CloudSaveMetadata> decodeManifest(std::string_view body);
CloudSaveDocument decodeDocument(std::string_view body);
CloudSaveUploadResult decodeUploadResult(std::string_view body);
// The upload body: version 1, the lower-case revision, the wire date, the digest as stored and the payload in
// standard base64. No slot id (it is in the path) and no signature (only the service signs).
std::string encodeUpload(const CloudSaveSnapshot& snapshot);

}  // namespace cloudsyncwire
}  // namespace lumetto
