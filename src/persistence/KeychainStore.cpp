#include "persistence/KeychainStore.h"

#include <cstdint>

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

bool isValidUtf8(const std::string& bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto c = static_cast<std::uint8_t>(bytes[i]);
        std::size_t length = 0;
        std::uint32_t value = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            value = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            value = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            value = c & 0x07;
        } else {
            return false;
        }
        if (i + length > n) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            value = value << 6 | (next & 0x3F);
        }
        static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

}  // namespace lumetto
