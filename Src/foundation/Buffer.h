// The message writer (Buffer<N>) and the reader of received bytes (BufferView).
//
// Numbers are stored and read little-endian byte by byte, so a message never
// depends on the layout of a C++ struct. The writer keeps N bytes inline and
// grows by half of its capacity on the module heap; the reader never reads
// past the range it was given.
//
// State: 0 good, 1 at an end (the offset stands at 0 or at the capacity), 2
// failed. Once failed, a buffer stays failed and copies nothing more: a later
// operation that would fit must not make a broken message look whole.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include "ModuleAlloc.h"
#include "SMsgHead.h"

constexpr uint32_t kBufferGood = 0;
constexpr uint32_t kBufferAtEnd = 1;
constexpr uint32_t kBufferFailed = 2;

// The fail state's report: the level-4 warning (when enabled) and the
// assertion report without expression.
void bufferReportFail(uint32_t line) noexcept;

// Hands a whole written request (header included) to the server connection.
bool sendToServer(const void* bytes, uint32_t length) noexcept;

namespace bufferdetail {
template <class T>
concept Scalar = std::is_arithmetic_v<T> || std::is_enum_v<T>;

template <class T>
using UnsignedOf = std::conditional_t<
    sizeof(T) == 1, uint8_t,
    std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;

template <Scalar T>
inline void storeLE(uint8_t* out, T value) noexcept {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
    auto bits = std::bit_cast<UnsignedOf<T>>(value);
    for (std::size_t k = 0; k < sizeof(T); ++k) {
        out[k] = static_cast<uint8_t>(bits & 0xFF);
        if constexpr (sizeof(T) > 1) bits = static_cast<UnsignedOf<T>>(bits >> 8);
    }
}

template <Scalar T>
inline T loadLE(const uint8_t* in) noexcept {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
    UnsignedOf<T> bits = 0;
    for (std::size_t k = sizeof(T); k-- > 0;) {
        if constexpr (sizeof(T) > 1) bits = static_cast<UnsignedOf<T>>(bits << 8);
        bits = static_cast<UnsignedOf<T>>(bits | in[k]);
    }
    return std::bit_cast<T>(bits);
}
}  // namespace bufferdetail

template <uint32_t N>
class Buffer : public ModuleAlloc {
public:
    Buffer() noexcept {
        const uint32_t request = N == 0 ? 8u : (N + 7u) & ~7u;
        if (request <= N) {
            data_ = inline_;
            capacity_ = request;
        } else {
            data_ = static_cast<uint8_t*>(qen::allocate(request));
            capacity_ = data_ ? request : 0;
        }
    }
    ~Buffer() {
        if (isHeap()) qen::deallocate(data_);
        data_ = nullptr;
        offset_ = capacity_ = state_ = 0;
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    uint8_t* data() noexcept { return data_; }
    const uint8_t* data() const noexcept { return data_; }
    uint32_t offset() const noexcept { return offset_; }
    uint32_t capacity() const noexcept { return capacity_; }
    uint32_t spaceLeft() const noexcept { return capacity_ - offset_; }
    uint32_t state() const noexcept { return state_; }
    bool good() const noexcept { return state_ < kBufferFailed; }
    bool fail() const noexcept { return !good(); }
    bool isGood() const noexcept { return good(); }
    bool isInline() const noexcept { return data_ == inline_; }

    // Appends raw bytes (text fields, byte arrays).
    Buffer& write(const void* bytes, uint32_t count) noexcept {
        if (state_ == kBufferFailed) return *this;
        if (!bytes || count == 0) {
            setState(kBufferFailed);
            return *this;
        }
        if (count > spaceLeft()) grow(static_cast<uint64_t>(offset_) + count);
        if (state_ == kBufferFailed) return *this;
        if (!data_ || count > spaceLeft()) {
            setState(kBufferFailed);
            return *this;
        }
        std::memcpy(data_ + offset_, bytes, count);
        offset_ += count;
        checkPosition();
        return *this;
    }

    // Appends one number, little-endian.
    template <bufferdetail::Scalar T>
    Buffer& operator<<(T value) noexcept {
        constexpr uint32_t w = sizeof(T);
        if (state_ == kBufferFailed) return *this;
        if (spaceLeft() < w) grow(static_cast<uint64_t>(offset_) + w);
        if (state_ == kBufferFailed) return *this;
        if (!data_ || spaceLeft() < w) {
            setState(kBufferFailed);
            return *this;
        }
        bufferdetail::storeLE(data_ + offset_, value);
        offset_ += w;
        checkPosition();
        return *this;
    }

    // Moves the write position forward (delta >= 0) or back.
    Buffer& seek(int32_t delta) noexcept {
        if (state_ == kBufferFailed) return *this;
        if (delta >= 0) {
            const uint32_t n = static_cast<uint32_t>(delta);
            if (n > spaceLeft()) return setState(kBufferFailed), *this;
            offset_ += n;
        } else {
            const uint32_t n = static_cast<uint32_t>(-static_cast<int64_t>(delta));
            if (n > offset_) return setState(kBufferFailed), *this;
            offset_ -= n;
        }
        checkPosition();
        return *this;
    }

    void setState(uint32_t value) noexcept {
        state_ = value;
        if (value & kBufferFailed) bufferReportFail(__LINE__);
    }

    // Writes the request header into the first six bytes and moves behind it.
    Buffer& beginMessage(uint16_t module, uint16_t action) noexcept {
        if (state_ == kBufferFailed) return *this;
        if (offset_ != 0 || !data_ || capacity_ < kMsgHeadSize) return setState(kBufferFailed), *this;
        writeMsgHead(data_, module, action);
        return seek(static_cast<int32_t>(kMsgHeadSize));
    }

    // The written bytes to the server connection; a failed buffer holds a
    // broken message and sends nothing.
    bool send() const noexcept { return good() && data_ && sendToServer(data_, offset_); }

private:
    bool isHeap() const noexcept { return data_ && data_ != inline_; }

    void checkPosition() noexcept {
        if ((offset_ == 0 || offset_ == capacity_) && state_ != kBufferFailed) state_ = kBufferAtEnd;
    }

    void grow(uint64_t needed) noexcept {
        if (data_ && needed <= capacity_) return;
        if (needed > UINT32_MAX) {
            setState(kBufferFailed);
            return;
        }
        uint64_t cap = capacity_ ? capacity_ : needed;
        while (cap < needed) cap += cap / 2 ? cap / 2 : 1;
        if (cap > UINT32_MAX) cap = UINT32_MAX;
        const uint32_t newCapacity = static_cast<uint32_t>(cap);
        if (newCapacity <= N) {
            if (!isHeap()) {
                data_ = inline_;
                capacity_ = newCapacity;
            }
            return;
        }
        auto* block = static_cast<uint8_t*>(qen::allocate(newCapacity));
        if (!block) {
            setState(kBufferFailed);
            return;
        }
        if (data_ && offset_) std::memcpy(block, data_, offset_);
        if (isHeap()) qen::deallocate(data_);
        data_ = block;
        capacity_ = newCapacity;
    }

    uint8_t* data_ = nullptr;
    uint32_t offset_ = 0;
    uint32_t capacity_ = 0;
    uint32_t state_ = kBufferGood;
    uint8_t inline_[N == 0 ? 1 : N];
};

class BufferView : public ModuleAlloc {
public:
    BufferView(const void* bytes, uint32_t length) noexcept
        : data_(static_cast<const uint8_t*>(bytes)), capacity_(bytes ? length : 0) {}

    const uint8_t* data() const noexcept { return data_; }
    // The bytes not read yet.
    const uint8_t* current() const noexcept { return data_ ? data_ + offset_ : nullptr; }
    uint32_t offset() const noexcept { return offset_; }
    uint32_t capacity() const noexcept { return capacity_; }
    uint32_t spaceLeft() const noexcept { return capacity_ - offset_; }
    uint32_t state() const noexcept { return state_; }
    bool good() const noexcept { return state_ < kBufferFailed; }
    bool fail() const noexcept { return !good(); }
    bool isGood() const noexcept { return good(); }

    // Reads one little-endian number; on a short range the target stays as it was.
    template <bufferdetail::Scalar T>
    BufferView& operator>>(T& target) noexcept {
        constexpr uint32_t w = sizeof(T);
        if (state_ == kBufferFailed) return *this;
        if (!data_ || spaceLeft() < w) {
            setState(kBufferFailed);
            return *this;
        }
        target = bufferdetail::loadLE<T>(data_ + offset_);
        offset_ += w;
        checkPosition();
        return *this;
    }

    // Reads count raw bytes; on a short range nothing is copied.
    BufferView& read(void* out, uint32_t count) noexcept {
        if (state_ == kBufferFailed) return *this;
        if (!out || !data_ || count > spaceLeft()) {
            setState(kBufferFailed);
            return *this;
        }
        if (count) std::memcpy(out, data_ + offset_, count);
        offset_ += count;
        checkPosition();
        return *this;
    }

    BufferView& seek(int32_t delta) noexcept {
        if (state_ == kBufferFailed) return *this;
        if (delta >= 0) {
            const uint32_t n = static_cast<uint32_t>(delta);
            if (n > spaceLeft()) return setState(kBufferFailed), *this;
            offset_ += n;
        } else {
            const uint32_t n = static_cast<uint32_t>(-static_cast<int64_t>(delta));
            if (n > offset_) return setState(kBufferFailed), *this;
            offset_ -= n;
        }
        checkPosition();
        return *this;
    }

    void setState(uint32_t value) noexcept {
        state_ = value;
        if (value & kBufferFailed) bufferReportFail(__LINE__);
    }

private:
    void checkPosition() noexcept {
        if ((offset_ == 0 || offset_ == capacity_) && state_ != kBufferFailed) state_ = kBufferAtEnd;
    }

    const uint8_t* data_;
    uint32_t offset_ = 0;
    uint32_t capacity_;
    uint32_t state_ = kBufferGood;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(Buffer<256>) == 16 + 256 && sizeof(Buffer<512>) == 16 + 512,
              "data pointer, offset, capacity, state, then the inline area");
static_assert(sizeof(BufferView) == 16, "data pointer, offset, capacity, state");
#endif
