// The program's two credentials, the service access token and the cloud-sync key, as short text items of the
// user's secret store under (service, account). No value is kept in memory: every read asks the store.
#pragma once

#include <optional>
#include <string>

namespace lumetto {

class KeychainStore {
public:
    static KeychainStore& shared();

    const std::string deviceTokenAccount = "device-token";
    const std::string syncKeyAccount = "cloud-sync-key";
    const std::string service = "com.orvandel.lumetto";

    // The item's text; nothing when it is absent, locked, unreachable or not valid UTF-8. Never throws.
    std::optional<std::string> read(const std::string& account) const;
    // Replaces the item's text, creating the item when needed; true when the store reported success.
    bool write(const std::string& value, const std::string& account) const;
    // Removes the item; a missing item or an error is ignored.
    void remove(const std::string& account) const;

    // The label a new item gets, as the keyring shows it.
    std::string labelFor(const std::string& account) const;
};

}  // namespace lumetto
