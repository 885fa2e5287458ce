// The role through which the cloud sync coordinator reaches the sync service. Results arrive on the main thread.
#pragma once

#include <string>
#include <vector>

#include "persistence/CloudSaveSnapshot.h"
#include "persistence/CloudSyncWire.h"
#include "platform/net/ServiceError.h"

namespace lumetto {

class CloudSyncTransport {
public:
    virtual ~CloudSyncTransport() = default;
    virtual void fetchManifest(const std::string& token, net::ServiceCallback<std::vector<CloudSaveMetadata>> done) = 0;
    virtual void download(const std::string& slotId, const std::string& token,
                          net::ServiceCallback<CloudSaveDocument> done) = 0;
    virtual void upload(const CloudSaveSnapshot& snapshot, const std::string& token,
                        net::ServiceCallback<CloudSaveUploadResult> done) = 0;
    // Aborts the requests sent so far; their callbacks still run, with a failure.
    virtual void cancelAll() {}
};

}  // namespace lumetto
