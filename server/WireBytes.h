// Little-endian field writer and reader of the loopback servers. Kept apart from the
// client library on purpose: the servers check the client's bytes with their own code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace loopback {

using Bytes = std::vector<uint8_t>;

class ByteWriter {
public:
    ByteWriter& u8(uint8_t v) {
        out_.push_back(v);
        return *this;
    }
    ByteWriter& u16(uint16_t v) { return put(v, 2); }
    ByteWriter& u32(uint32_t v) { return put(v, 4); }
    ByteWriter& u64(uint64_t v) { return put(v, 8); }
    // Big-endian (network order) 16 and 32-bit fields, used by the gateway's addresses.
    ByteWriter& be16(uint16_t v) {
        out_.push_back(uint8_t(v >> 8));
        out_.push_back(uint8_t(v));
        return *this;
    }
    ByteWriter& be32(uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out_.push_back(uint8_t(v >> s));
        return *this;
    }
    ByteWriter& bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
        return *this;
    }
    ByteWriter& bytes(const Bytes& b) { return bytes(b.data(), b.size()); }
    // A text in a fixed field: cut to width - 1 bytes so a terminator always remains,
    // the rest zero-padded.
    ByteWriter& fixedText(std::string_view s, size_t width) {
        size_t n = s.size() < width ? s.size() : (width ? width - 1 : 0);
        bytes(s.data(), n);
        out_.insert(out_.end(), width - n, 0);
        return *this;
    }
    ByteWriter& zeros(size_t n) {
        out_.insert(out_.end(), n, 0);
        return *this;
    }

    const Bytes& data() const { return out_; }
    Bytes take() { return std::move(out_); }
    size_t size() const { return out_.size(); }

private:
    ByteWriter& put(uint64_t v, int width) {
        for (int i = 0; i < width; ++i) out_.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes out_;
};

// Reads never go past the end: a read that does not fit marks the reader failed and
// yields 0 / an empty value; once failed, every later read fails too.
class ByteReader {
public:
    ByteReader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    explicit ByteReader(const Bytes& b) : p_(b.data()), n_(b.size()) {}

    uint8_t u8() { return uint8_t(get(1)); }
    uint16_t u16() { return uint16_t(get(2)); }
    uint32_t u32() { return uint32_t(get(4)); }
    uint16_t be16() {
        if (!need(2)) return 0;
        uint16_t v = uint16_t((p_[pos_] << 8) | p_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    uint32_t be32() {
        if (!need(4)) return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | p_[pos_ + i];
        pos_ += 4;
        return v;
    }
    Bytes bytes(size_t n) {
        if (!need(n)) return {};
        Bytes b(p_ + pos_, p_ + pos_ + n);
        pos_ += n;
        return b;
    }
    // A fixed field holding a text: the bytes up to the first zero inside the field.
    std::string fixedText(size_t width) {
        if (!need(width)) return {};
        const char* s = reinterpret_cast<const char*>(p_ + pos_);
        size_t len = 0;
        while (len < width && s[len] != 0) ++len;
        pos_ += width;
        return std::string(s, len);
    }
    Bytes rest() { return bytes(remaining()); }

    size_t remaining() const { return ok_ ? n_ - pos_ : 0; }
    size_t position() const { return pos_; }
    bool ok() const { return ok_; }

private:
    bool need(size_t n) {
        if (!ok_ || n > n_ - pos_) {
            ok_ = false;
            return false;
        }
        return true;
    }
    uint64_t get(int width) {
        if (!need(size_t(width))) return 0;
        uint64_t v = 0;
        for (int i = 0; i < width; ++i) v |= uint64_t(p_[pos_ + i]) << (8 * i);
        pos_ += size_t(width);
        return v;
    }
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
    bool ok_ = true;
};

inline void wipe(void* p, size_t n) {
    volatile auto* b = static_cast<volatile uint8_t*>(p);
    while (n--) *b++ = 0;
}
inline void wipe(Bytes& b) {
    if (!b.empty()) wipe(b.data(), b.size());
}
inline void wipe(std::string& s) {
    if (!s.empty()) wipe(s.data(), s.size());
}

}  // namespace loopback
