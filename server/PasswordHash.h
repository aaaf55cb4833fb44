// Salted password hashes of the loopback servers' accounts: PBKDF2 with HMAC-SHA-256
// (RFC 8018), self-contained so the servers need no extra library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "WireBytes.h"

namespace loopback {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest sha256(const uint8_t* data, size_t length);
Sha256Digest hmacSha256(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t length);
// Derives outLength bytes; iterations at least 1.
Bytes pbkdf2HmacSha256(std::string_view password, const Bytes& salt, uint32_t iterations, size_t outLength);

// Bytes from the system's random source (getrandom); false when it is unavailable.
bool systemRandom(uint8_t* out, size_t n);

// The stored form: "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
struct PasswordHash {
    static constexpr uint32_t kDefaultIterations = 10000;
    uint32_t iterations = 0;
    Bytes salt;
    Bytes hash;

    // A new hash with a fresh 16-byte salt; empty (valid() false) when no random bytes.
    static PasswordHash make(std::string_view password, uint32_t iterations = kDefaultIterations);
    static bool parse(std::string_view text, PasswordHash& out);
    std::string format() const;
    bool valid() const { return iterations > 0 && !salt.empty() && hash.size() == 32; }
    // Constant-time comparison of the derived bytes.
    bool verify(std::string_view password) const;
};

std::string toHex(const uint8_t* p, size_t n);
inline std::string toHex(const Bytes& b) { return toHex(b.data(), b.size()); }
bool fromHex(std::string_view text, Bytes& out);

}  // namespace loopback
