/*
 * Keys a 256-byte permutation, discards the start of its keystream, and XORs what follows over the
 * caller's bytes, so the same call both ciphers and deciphers.
 */
#include "DropRc4.h"

#include "WireBytes.h"

namespace loopback {

DropRc4::DropRc4(const uint8_t* key, size_t keyLength) {
    for (int n = 0; n < 256; ++n) s_[n] = uint8_t(n);
    // An empty key would make n % keyLength divide by zero; leaving here keeps ok_ false.
    if (key == nullptr || keyLength == 0) return;
    unsigned j = 0;
    for (unsigned n = 0; n < 256; ++n) {
        j = (j + s_[n] + key[n % keyLength]) & 0xFF;
        uint8_t t = s_[n];
        s_[n] = s_[j];
        s_[j] = t;
    }
    ok_ = true;
    for (size_t k = 0; k < kDiscard; ++k) next();
}

DropRc4::~DropRc4() { wipe(s_, sizeof s_); }

uint8_t DropRc4::next() {
    // The casts wrap 255 to 0, which keeps both indices inside s_.
    x_ = uint8_t(x_ + 1);
    y_ = uint8_t(y_ + s_[x_]);
    uint8_t t = s_[x_];
    s_[x_] = s_[y_];
    s_[y_] = t;
    return s_[uint8_t(s_[x_] + s_[y_])];
}

void DropRc4::apply(uint8_t* data, size_t length) {
    if (!ok_ || data == nullptr) return;
    for (size_t k = 0; k < length; ++k) data[k] ^= next();
}

bool DropRc4::crypt(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length) {
    DropRc4 stream(key, keyLength);
    if (!stream.ok()) return false;
    stream.apply(data, length);
    return true;
}

}  // namespace loopback
