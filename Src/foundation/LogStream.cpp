#define CTRL_SOURCE "..\\Src\\LogStream"
#include "LogStream.h"

#include <cstring>
#include "ModuleAlloc.h"

namespace {
// Room a number needs: 32-bit values fit in 15, 64-bit ones need up to 20
// digits, a sign and the NUL.
constexpr uint32_t kDigits32 = 15;
constexpr uint32_t kDigits64 = 23;
// long and unsigned long are 64-bit on 64-bit Linux, 32-bit on i386 and on
// Windows: they reserve the room of their own width.
constexpr uint32_t kDigitsLong = sizeof(long) == 4 ? kDigits32 : kDigits64;
static_assert(sizeof(long) == 4 || sizeof(long) == 8, "long is 32- or 64-bit");

// Decimal digits of v, written backwards from the end of buf; returns the first one.
char* formatUnsigned(uint64_t v, char* end) noexcept {
    char* p = end;
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    return p;
}

// Scratch room for the digits of one number: 15 for the 32-bit forms, 23 for
// the 64-bit ones.
template <uint32_t Size>
struct Digits {
    char buffer[Size];
    char* end() noexcept { return buffer + sizeof(buffer); }
    uint32_t count(const char* first) const noexcept { return static_cast<uint32_t>(buffer + sizeof(buffer) - first); }
};
using Digits32 = Digits<kDigits32>;
using Digits64 = Digits<kDigits64>;
using DigitsLong = Digits<kDigitsLong>;

char* formatSigned(int64_t v, char* end) noexcept {
    // The magnitude as unsigned, so the most negative value has one too.
    const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    char* p = formatUnsigned(magnitude, end);
    if (v < 0) *--p = '-';
    return p;
}
}  // namespace

LogStream::LogStream() noexcept : text_(inline_), length_(0), capacity_(kInline) { inline_[0] = '\0'; }

LogStream::~LogStream() {
    if (text_ != inline_) moduleDeleteChars(text_);
}

bool LogStream::reserve(uint32_t n) noexcept {
    const uint64_t needed = static_cast<uint64_t>(length_) + n;
    if (needed < capacity_) return true;
    uint64_t capacity = capacity_ != 0 ? capacity_ : kInline;
    while (capacity < needed + 1) capacity += kInline;
    capacity = (capacity + 7) & ~static_cast<uint64_t>(7);
    if (capacity > 0xFFFFFFFFu) return false;
    char* area = moduleNewChars(static_cast<std::size_t>(capacity));
    if (!area) return false;
    std::memcpy(area, text_, static_cast<std::size_t>(length_) + 1);
    if (text_ != inline_) moduleDeleteChars(text_);
    text_ = area;
    capacity_ = static_cast<uint32_t>(capacity);
    return true;
}

void LogStream::append(const char* s, uint32_t n) noexcept {
    if (!s || n == 0) return;
    if (n == 0xFFFFFFFFu) {
        const std::size_t len = std::strlen(s);
        n = len >= 0xFFFFFFFFu ? 0xFFFFFFFEu : static_cast<uint32_t>(len);
        if (n == 0) return;
    }
    if (!reserve(n)) {
        // The area cannot grow: keep what is there and take what still fits.
        const uint32_t room = capacity_ - length_ - 1;
        if (n > room) n = room;
        if (n == 0) return;
    }
    std::memcpy(text_ + length_, s, n);
    length_ += n;
    text_[length_] = '\0';
}

void LogStream::put(char c) noexcept {
    if (!reserve(1) && capacity_ - length_ - 1 == 0) return;
    text_[length_] = c;
    if (c != '\0') {
        ++length_;
        text_[length_] = '\0';
    }
}

LogStream& LogStream::operator<<(const char* s) noexcept {
    if (s) append(s, 0xFFFFFFFFu);
    return *this;
}

LogStream& LogStream::operator<<(const std::string& s) noexcept {
    const std::size_t len = s.size();
    append(s.data(), len >= 0xFFFFFFFFu ? 0xFFFFFFFEu : static_cast<uint32_t>(len));
    return *this;
}

// A number goes in whole or not at all: a cut number would read as another one.
void LogStream::appendNumber(const char* first, uint32_t count, uint32_t reserveSize) noexcept {
    if (!reserve(reserveSize) && capacity_ - length_ - 1 < count) return;
    std::memcpy(text_ + length_, first, count);
    length_ += count;
    text_[length_] = '\0';
}

LogStream& LogStream::operator<<(unsigned int v) noexcept {
    Digits32 d;
    const char* first = formatUnsigned(v, d.end());
    appendNumber(first, d.count(first), kDigits32);
    return *this;
}

LogStream& LogStream::operator<<(unsigned long v) noexcept {
    DigitsLong d;
    const char* first = formatUnsigned(v, d.end());
    appendNumber(first, d.count(first), kDigitsLong);
    return *this;
}

LogStream& LogStream::operator<<(long v) noexcept {
    DigitsLong d;
    const char* first = formatSigned(v, d.end());
    appendNumber(first, d.count(first), kDigitsLong);
    return *this;
}

LogStream& LogStream::operator<<(int v) noexcept {
    Digits32 d;
    const char* first = formatSigned(v, d.end());
    appendNumber(first, d.count(first), kDigits32);
    return *this;
}

LogStream& LogStream::operator<<(long long v) noexcept {
    Digits64 d;
    const char* first = formatSigned(v, d.end());
    appendNumber(first, d.count(first), kDigits64);
    return *this;
}

LogStream& LogStream::operator<<(unsigned long long v) noexcept {
    Digits64 d;
    const char* first = formatUnsigned(v, d.end());
    appendNumber(first, d.count(first), kDigits64);
    return *this;
}
