#include "PasswordHash.h"

#include <sys/random.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace loopback {
namespace {

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

inline uint32_t rotr(uint32_t v, int n) { return (v >> n) | (v << (32 - n)); }

class Sha256 {
public:
    Sha256() { reset(); }
    void reset() {
        static constexpr uint32_t init[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
        std::memcpy(h_, init, sizeof h_);
        fill_ = 0;
        total_ = 0;
    }
    void update(const uint8_t* p, size_t n) {
        total_ += n;
        while (n > 0) {
            size_t take = 64 - fill_;
            if (take > n) take = n;
            std::memcpy(block_ + fill_, p, take);
            fill_ += take;
            p += take;
            n -= take;
            if (fill_ == 64) {
                compress();
                fill_ = 0;
            }
        }
    }
    Sha256Digest finish() {
        uint64_t bits = total_ * 8;
        uint8_t pad = 0x80;
        update(&pad, 1);
        uint8_t zero = 0;
        while (fill_ != 56) update(&zero, 1);
        uint8_t len[8];
        for (int i = 0; i < 8; ++i) len[i] = uint8_t(bits >> (56 - 8 * i));
        update(len, 8);
        Sha256Digest out;
        for (int i = 0; i < 8; ++i)
            for (int b = 0; b < 4; ++b) out[size_t(4 * i + b)] = uint8_t(h_[i] >> (24 - 8 * b));
        wipe(block_, sizeof block_);
        return out;
    }

private:
    void compress() {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(block_[4 * i]) << 24 | uint32_t(block_[4 * i + 1]) << 16 |
                   uint32_t(block_[4 * i + 2]) << 8 | uint32_t(block_[4 * i + 3]);
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
        for (int i = 0; i < 64; ++i) {
            uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
            uint32_t ch = (e & f) ^ (~e & g);
            uint32_t t1 = h + s1 + ch + kRound[i] + w[i];
            uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
            uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
            uint32_t t2 = s0 + maj;
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h_[0] += a;
        h_[1] += b;
        h_[2] += c;
        h_[3] += d;
        h_[4] += e;
        h_[5] += f;
        h_[6] += g;
        h_[7] += h;
        wipe(w, sizeof w);
    }
    uint32_t h_[8];
    uint8_t block_[64];
    size_t fill_;
    uint64_t total_;
};

// HMAC with the key's inner and outer pads prepared once, for the PBKDF2 loop.
class Hmac {
public:
    Hmac(const uint8_t* key, size_t keyLength) {
        uint8_t k[64] = {};
        if (keyLength > 64) {
            Sha256Digest d = sha256(key, keyLength);
            std::memcpy(k, d.data(), d.size());
        } else if (keyLength > 0) {
            std::memcpy(k, key, keyLength);
        }
        for (int i = 0; i < 64; ++i) {
            ipad_[i] = uint8_t(k[i] ^ 0x36);
            opad_[i] = uint8_t(k[i] ^ 0x5c);
        }
        wipe(k, sizeof k);
    }
    ~Hmac() {
        wipe(ipad_, 64);
        wipe(opad_, 64);
    }
    Sha256Digest mac(const uint8_t* p, size_t n) const { return mac2(p, n, nullptr, 0); }
    Sha256Digest mac2(const uint8_t* p, size_t n, const uint8_t* q, size_t m) const {
        Sha256 inner;
        inner.update(ipad_, 64);
        inner.update(p, n);
        if (q) inner.update(q, m);
        Sha256Digest d = inner.finish();
        Sha256 outer;
        outer.update(opad_, 64);
        outer.update(d.data(), d.size());
        return outer.finish();
    }

private:
    uint8_t ipad_[64];
    uint8_t opad_[64];
};

}  // namespace

Sha256Digest sha256(const uint8_t* data, size_t length) {
    Sha256 s;
    s.update(data, length);
    return s.finish();
}

Sha256Digest hmacSha256(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t length) {
    return Hmac(key, keyLength).mac(data, length);
}

Bytes pbkdf2HmacSha256(std::string_view password, const Bytes& salt, uint32_t iterations, size_t outLength) {
    if (iterations == 0) iterations = 1;
    Hmac prf(reinterpret_cast<const uint8_t*>(password.data()), password.size());
    Bytes out;
    out.reserve(outLength);
    for (uint32_t block = 1; out.size() < outLength; ++block) {
        uint8_t index[4] = {uint8_t(block >> 24), uint8_t(block >> 16), uint8_t(block >> 8), uint8_t(block)};
        Sha256Digest u = prf.mac2(salt.data(), salt.size(), index, 4);
        Sha256Digest t = u;
        for (uint32_t i = 1; i < iterations; ++i) {
            u = prf.mac(u.data(), u.size());
            for (size_t k = 0; k < t.size(); ++k) t[k] ^= u[k];
        }
        size_t take = outLength - out.size();
        if (take > t.size()) take = t.size();
        out.insert(out.end(), t.begin(), t.begin() + long(take));
    }
    return out;
}

bool systemRandom(uint8_t* out, size_t n) {
    size_t done = 0;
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

PasswordHash PasswordHash::make(std::string_view password, uint32_t iterations) {
    PasswordHash h;
    Bytes salt(16);
    if (!systemRandom(salt.data(), salt.size())) return h;
    h.iterations = iterations ? iterations : 1;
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
    auto r = std::from_chars(text.data(), text.data() + a, iterations);
    if (r.ec != std::errc() || r.ptr != text.data() + a || iterations == 0 || iterations > 10000000) return false;
    PasswordHash h;
    h.iterations = iterations;
    if (!fromHex(text.substr(a + 1, b - a - 1), h.salt) || h.salt.empty() || h.salt.size() > 64) return false;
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
    uint8_t diff = 0;
    for (size_t i = 0; i < hash.size(); ++i) diff |= uint8_t(d[i] ^ hash[i]);
    wipe(d);
    return diff == 0;
}

}  // namespace loopback
