// Salted password hashes of the loopback servers' accounts: PBKDF2 with HMAC-SHA-256
// (RFC 8018), computed by OpenSSL's libcrypto.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "WireBytes.h"

namespace loopback {

// Derives outLength bytes; iterations at least 1 (empty when the library fails).
Bytes pbkdf2HmacSha256(std::string_view password, const Bytes& salt, uint32_t iterations, size_t outLength);

// Bytes from the system's random source (getrandom); false when it is unavailable.
bool systemRandom(uint8_t* out, size_t n);
// n random bytes; empty when the source is unavailable.
Bytes randomBytes(size_t n);
uint32_t randomU32();

// The stored form: "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>". Each hash keeps
// its own iteration count, so a test (or a throw-away account) may state a cheaper one
// than new accounts get; none is below kMinIterations.
struct PasswordHash {
    static constexpr uint32_t kDefaultIterations = 600000;
    static constexpr uint32_t kMinIterations = 1000;
    static constexpr uint32_t kMaxIterations = 10000000;
    static constexpr size_t kSaltSize = 16;
    uint32_t iterations = 0;
    Bytes salt;
    Bytes hash;

    // A new hash with a fresh 16-byte salt; empty (valid() false) when no random bytes.
    // A count outside kMinIterations to kMaxIterations is brought to the nearest bound.
    static PasswordHash make(std::string_view password, uint32_t iterations = kDefaultIterations);
    // Refuses other schemes, counts outside the bounds, salts shorter than 16 bytes and
    // derived keys other than 32 bytes.
    static bool parse(std::string_view text, PasswordHash& out);
    std::string format() const;
    bool valid() const {
        return iterations >= kMinIterations && iterations <= kMaxIterations && salt.size() >= kSaltSize &&
               hash.size() == 32;
    }
    // Constant-time comparison of the derived bytes.
    bool verify(std::string_view password) const;
};

std::string toHex(const uint8_t* p, size_t n);
inline std::string toHex(const Bytes& b) { return toHex(b.data(), b.size()); }
bool fromHex(std::string_view text, Bytes& out);

}  // namespace loopback
