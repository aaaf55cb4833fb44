// Byte builders and reference ciphers the login-side tests share: server
// messages as they arrive, little-endian fields, and RC4 written from its
// definition so the library's cipher is checked against something of its own.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace loginmsg {

using Bytes = std::vector<uint8_t>;

// The bytes a text of hex digits names; anything else in it is skipped.
inline Bytes hex(const std::string& text) {
    Bytes out;
    unsigned value = 0;
    int digits = 0;
    for (char c : text) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0) continue;
        value = value * 16 + static_cast<unsigned>(d);
        if (++digits == 2) {
            out.push_back(static_cast<uint8_t>(value));
            value = 0;
            digits = 0;
        }
    }
    return out;
}

// RC4 written here from its definition, with the 1024-byte discard.
inline Bytes referenceRc4(const Bytes& key, Bytes data) {
    uint8_t s[256];
    for (int n = 0; n < 256; ++n) s[n] = static_cast<uint8_t>(n);
    for (int n = 0, m = 0; n < 256; ++n) {
        m = (m + s[n] + key[static_cast<size_t>(n) % key.size()]) & 0xFF;
        std::swap(s[n], s[m]);
    }
    int i = 0, j = 0;
    auto next = [&] {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        return s[(s[i] + s[j]) & 0xFF];
    };
    for (int k = 0; k < 1024; ++k) next();
    for (uint8_t& b : data) b = static_cast<uint8_t>(b ^ next());
    return data;
}

// A message as the login server sends it (source 3, target 5, module 12).
inline Bytes serverMessage(uint16_t action, const Bytes& body) {
    Bytes out = {3, 5, 12, 0, static_cast<uint8_t>(action), static_cast<uint8_t>(action >> 8)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A whole message of any module as the host hands it on: header (source,
// target 5, module, action), then body.
inline Bytes moduleMessage(uint16_t module, uint16_t action, const Bytes& body, uint8_t source = 0) {
    Bytes out = {source, 5, 0, 0, 0, 0};
    out[2] = static_cast<uint8_t>(module);
    out[3] = static_cast<uint8_t>(module >> 8);
    out[4] = static_cast<uint8_t>(action);
    out[5] = static_cast<uint8_t>(action >> 8);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline Bytes u32le(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// The body of the server's text message: result, announced length, text, terminator.
inline Bytes textMessage(uint32_t result, uint16_t textLength, const std::string& text) {
    Bytes body = u32le(result);
    body.push_back(static_cast<uint8_t>(textLength));
    body.push_back(static_cast<uint8_t>(textLength >> 8));
    body.insert(body.end(), text.begin(), text.end());
    body.push_back(0);
    return body;
}

}  // namespace loginmsg
