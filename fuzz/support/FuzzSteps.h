// The multi-step targets read their input as a run of steps: a kind byte, a
// 16-bit little-endian length, then that many bytes (cut at the input's end).
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class FuzzSteps {
public:
    struct Step {
        uint8_t kind = 0;
        std::vector<uint8_t> bytes;
    };

    FuzzSteps(const uint8_t* data, size_t size, size_t from = 0)
        : data_(data), size_(size), at_(std::min(from, size)) {}

    // Each step's bytes go to a block of their own, made for them, so a read
    // past them is seen (a block kept from a longer step would hide it).
    bool next(Step& step) {
        if (size_ - at_ < 3) return false;
        step.kind = data_[at_];
        const size_t length = std::min<size_t>(read16(data_ + at_ + 1), size_ - at_ - 3);
        step.bytes = std::vector<uint8_t>(data_ + at_ + 3, data_ + at_ + 3 + length);
        at_ += 3 + length;
        return true;
    }

    static uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_;
};
