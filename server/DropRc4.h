// RC4 keystream that skips its first 1024 bytes: the cipher of the login protocol, as
// the server side sees it. Every ciphered field uses a new stream of its key.
#pragma once

#include <cstddef>
#include <cstdint>

namespace loopback {

class DropRc4 {
public:
    static constexpr size_t kDiscard = 1024;

    // keyLength 0 gives a failed stream (ok() false) that leaves data untouched.
    DropRc4(const uint8_t* key, size_t keyLength);
    ~DropRc4();
    DropRc4(const DropRc4&) = delete;
    DropRc4& operator=(const DropRc4&) = delete;

    bool ok() const { return ok_; }
    // XORs the next keystream bytes over data; the stream continues across calls.
    void apply(uint8_t* data, size_t length);
    uint8_t next();

    // One fresh stream of the key over the whole range. False for an empty key.
    static bool crypt(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length);

private:
    uint8_t s_[256];
    uint8_t x_ = 0;
    uint8_t y_ = 0;
    bool ok_ = false;
};

}  // namespace loopback
