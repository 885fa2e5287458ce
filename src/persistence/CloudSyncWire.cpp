/*
 * Reads the service's replies strictly and writes the upload body. The decoders share
 * parseObject(), required() and text(), which throw a DecodeError that says what is wrong. Values
 * of the right JSON type but unusable content pass the decoder and are caught later by snapshot(),
 * which returns nothing instead of throwing.
 */
#include "persistence/CloudSyncWire.h"

#include <nlohmann/json.hpp>

#include "persistence/CloudSaveSignature.h"
#include "platform/base/Base64.h"

namespace lumetto {

namespace {

using Json = nlohmann::json;
using cloudsyncwire::DecodeError;

Json parseObject(std::string_view body) {
    // With exceptions switched off the parser returns a discarded value for bad input, so callers
    // see a DecodeError and not the library's own parse error.
    Json value = Json::parse(body, nullptr, false);
    if (value.is_discarded()) throw DecodeError("The reply is not JSON.");
    if (!value.is_object()) throw DecodeError("The reply is not a JSON object.");
    return value;
}

// The result points into `object`, which must stay alive while it is used. A key holding null
// counts as present and is left to the type check of the caller.
const Json& required(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) throw DecodeError(std::string("The reply has no \"") + key + "\".");
    return *it;
}

std::string text(const Json& object, const char* key) {
    const Json& value = required(object, key);
    if (!value.is_string()) throw DecodeError(std::string("\"") + key + "\" is not text.");
    return value.get<std::string>();
}

CloudSaveMetadata metadataOf(const Json& object) {
    if (!object.is_object()) throw DecodeError("A slot description is not a JSON object.");
    // The values are matched to the fields by position. All four are strings, so a changed field
    // order would still compile and mix them up.
    return CloudSaveMetadata{text(object, "slotId"), text(object, "revision"), text(object, "modifiedAt"),
                             text(object, "payloadSha256")};
}

}  // namespace

// The version is tested first, so the fields of an unknown format are not interpreted.
std::optional<CloudSaveSnapshot> CloudSaveDocument::snapshot() const {
    if (version != 1) return std::nullopt;
    auto parsedRevision = Uuid::parse(revision);
    if (!parsedRevision) return std::nullopt;
    auto parsedDate = cloudsig::parseWireDate(modifiedAt);
    if (!parsedDate) return std::nullopt;
    CloudSaveSnapshot converted;
    converted.slotId = slotId;
    converted.revision = *parsedRevision;
    converted.modifiedAt = *parsedDate;
    converted.payload = payload;
    converted.payloadSha256 = payloadSha256;
    converted.signature = signature;
    return converted;
}

namespace cloudsyncwire {

std::vector<CloudSaveMetadata> decodeManifest(std::string_view body) {
    // Kept in a named variable because `slots` refers into it for the whole loop.
    const Json envelope = parseObject(body);
    const Json& slots = required(envelope, "slots");
    if (!slots.is_array()) throw DecodeError("\"slots\" is not an array.");
    std::vector<CloudSaveMetadata> out;
    out.reserve(slots.size());
    // One malformed entry throws and so rejects the whole manifest; no partial list reaches the
    // coordinator.
    for (const Json& slot : slots) out.push_back(metadataOf(slot));
    return out;
}

CloudSaveDocument decodeDocument(std::string_view body) {
    const Json object = parseObject(body);
    CloudSaveDocument document;
    const Json& version = required(object, "version");
    // A version written as 1.0 is a float to the library and is rejected. 9223372036854775808 is
    // one past the signed range, is held as unsigned and becomes INT64_MAX, which snapshot() then
    // refuses because it is not 1.
    if (!version.is_number_integer()) throw DecodeError("\"version\" is not an integer.");
    // A version past the signed range is still no version this program reads.
    document.version = version.is_number_unsigned() && version.get<std::uint64_t>() > INT64_MAX
                           ? INT64_MAX
                           : version.get<std::int64_t>();
    document.slotId = text(object, "slotId");
    document.revision = text(object, "revision");
    document.modifiedAt = text(object, "modifiedAt");
    document.payloadSha256 = text(object, "payloadSha256");
    document.signature = text(object, "signature");
    auto payload = base64::decode(text(object, "payload"));
    if (!payload) throw DecodeError("\"payload\" is not base64.");
    document.payload = std::move(*payload);
    return document;
}

CloudSaveUploadResult decodeUploadResult(std::string_view body) {
    const Json object = parseObject(body);
    CloudSaveUploadResult result;
    // The slot description has to be complete even when the upload was refused, or the whole reply
    // counts as undecodable.
    result.slot = metadataOf(required(object, "slot"));
    const Json& accepted = required(object, "accepted");
    if (!accepted.is_boolean()) throw DecodeError("\"accepted\" is not a boolean.");
    result.accepted = accepted.get<bool>();
    return result;
}

std::string encodeUpload(const CloudSaveSnapshot& snapshot) {
    // This type writes keys in the order they are added, where the plain one would sort them by
    // name.
    nlohmann::ordered_json object;
    object["version"] = 1;
    object["revision"] = snapshot.revision.lowerString();
    object["modifiedAt"] = cloudsig::formatWireDate(snapshot.modifiedAt);
    object["payloadSha256"] = snapshot.payloadSha256;
    object["payload"] = base64::encode(snapshot.payload);
    return object.dump();
}

}  // namespace cloudsyncwire
}  // namespace lumetto
