#include "persistence/KeychainStore.h"

#include "platform/base/Utf8.h"
#include "platform/keychain/Keychain.h"

namespace lumetto {

KeychainStore& KeychainStore::shared() {
    static KeychainStore store;
    return store;
}

std::optional<std::string> KeychainStore::read(const std::string& account) const {
    try {
        auto secret = keychain::read(service, account);
        if (!secret || !isValidUtf8(*secret)) return std::nullopt;
        return secret;
    } catch (...) {
        // Reads answer nothing on every failure; a thread that cannot start is one of them.
        return std::nullopt;
    }
}

bool KeychainStore::write(const std::string& value, const std::string& account) const {
    if (!isValidUtf8(value)) return false;
    try {
        return keychain::write(service, account, labelFor(account), value);
    } catch (...) {
        return false;
    }
}

void KeychainStore::remove(const std::string& account) const {
    try {
        keychain::remove(service, account);
    } catch (...) {
        // A failed delete is ignored by design: the item either stays or was not there.
    }
}

std::string KeychainStore::labelFor(const std::string& account) const {
    if (account == deviceTokenAccount) return "Lumetto device token";
    if (account == syncKeyAccount) return "Lumetto cloud-sync key";
    return "Lumetto " + account;
}

}  // namespace lumetto
