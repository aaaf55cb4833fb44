/*
 * Turns passwords into salted, storable hashes and checks passwords against them. make draws a
 * salt and derives 32 bytes, format writes the result as one text, parse reads it back, and verify
 * repeats the derivation with the stored salt and count. Failures show as empty bytes, false or a
 * hash that is not valid(), so callers must look at the result before using it.
 */
#include "PasswordHash.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>

namespace loopback {

Bytes pbkdf2HmacSha256(std::string_view password, const Bytes& salt, uint32_t iterations, size_t outLength) {
    if (iterations == 0) iterations = 1;
    // OpenSSL takes these lengths and the count as int, so anything above INT32_MAX is refused
    // before the casts below could turn it negative.
    if (iterations > uint32_t(INT32_MAX) || outLength > size_t(INT32_MAX) || salt.size() > size_t(INT32_MAX) ||
        password.size() > size_t(INT32_MAX))
        return {};
    // data() of an empty view or vector may be null; this byte gives a real address while the
    // length stays 0.
    static const uint8_t kEmpty = 0;
    Bytes out(outLength);
    if (PKCS5_PBKDF2_HMAC(password.empty() ? reinterpret_cast<const char*>(&kEmpty) : password.data(),
                          int(password.size()), salt.empty() ? &kEmpty : salt.data(), int(salt.size()), int(iterations),
                          EVP_sha256(), int(outLength), out.data()) != 1) {
        wipe(out);
        return {};
    }
    return out;
}

bool systemRandom(uint8_t* out, size_t n) {
    size_t done = 0;
    // getrandom may return fewer bytes than asked, so each round goes on from done; interrupted
    // calls count towards the 64 attempts too.
    for (int attempt = 0; done < n && attempt < 64; ++attempt) {
        ssize_t got = getrandom(out + done, n - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(got);
    }
    return done == n;
}

Bytes randomBytes(size_t n) {
    Bytes b(n);
    if (n && !systemRandom(b.data(), n)) return {};
    return b;
}

uint32_t randomU32() {
    uint8_t b[4] = {};
    systemRandom(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

PasswordHash PasswordHash::make(std::string_view password, uint32_t iterations) {
    PasswordHash h;
    Bytes salt(16);
    if (!systemRandom(salt.data(), salt.size())) return h;
    // Set only after the salt was drawn: without random bytes iterations stays 0 and valid() is
    // false.
    h.iterations = std::clamp(iterations, kMinIterations, kMaxIterations);
    h.salt = std::move(salt);
    h.hash = pbkdf2HmacSha256(password, h.salt, h.iterations, 32);
    return h;
}

std::string toHex(const uint8_t* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}

// out is replaced only when the whole text decodes. "5a" gives 5 << 4 | 10 = 90; empty text
// succeeds with empty bytes.
bool fromHex(std::string_view text, Bytes& out) {
    if (text.size() % 2) return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Bytes b;
    b.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        b.push_back(uint8_t(hi << 4 | lo));
    }
    out = std::move(b);
    return true;
}

bool PasswordHash::parse(std::string_view text, PasswordHash& out) {
    constexpr std::string_view scheme = "pbkdf2-sha256$";
    if (text.substr(0, scheme.size()) != scheme) return false;
    text.remove_prefix(scheme.size());
    size_t a = text.find('$');
    if (a == std::string_view::npos) return false;
    size_t b = text.find('$', a + 1);
    if (b == std::string_view::npos) return false;
    uint32_t iterations = 0;
    // from_chars stops at the first non-digit, so r.ptr must have reached the '$' at a: "1000x" is
    // refused.
    auto r = std::from_chars(text.data(), text.data() + a, iterations);
    // Counts below the floor are refused, not raised: such a hash was made weak.
    if (r.ec != std::errc() || r.ptr != text.data() + a || iterations < kMinIterations || iterations > kMaxIterations)
        return false;
    PasswordHash h;
    h.iterations = iterations;
    // With a count of 1000 and a 16-byte salt, a is 4 and b is 37, so the salt is the 32 digits
    // from index 5.
    if (!fromHex(text.substr(a + 1, b - a - 1), h.salt) || h.salt.size() < kSaltSize || h.salt.size() > 64)
        return false;
    if (!fromHex(text.substr(b + 1), h.hash) || h.hash.size() != 32) return false;
    out = std::move(h);
    return true;
}

std::string PasswordHash::format() const {
    return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + toHex(salt) + "$" + toHex(hash);
}

bool PasswordHash::verify(std::string_view password) const {
    if (!valid()) return false;
    Bytes d = pbkdf2HmacSha256(password, salt, iterations, hash.size());
    // A failed derivation returns empty bytes, which the loop below must not index.
    if (d.size() != hash.size()) return false;
    uint8_t diff = 0;
    for (size_t i = 0; i < hash.size(); ++i) diff |= uint8_t(d[i] ^ hash[i]);
    wipe(d);
    return diff == 0;
}

}  // namespace loopback
