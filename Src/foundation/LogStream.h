// The text builder of one log line, on the reporting function's stack.
#pragma once
#include <cstdint>
#include <string>

class LogStream {
public:
    using Manipulator = LogStream& (*)(LogStream&);
    static constexpr uint32_t kInline = 256;

    LogStream() noexcept;
    ~LogStream();
    LogStream(const LogStream&) = delete;
    LogStream& operator=(const LogStream&) = delete;

    // n == 0xFFFFFFFF: up to the NUL of s.
    void append(const char* s, uint32_t n) noexcept;
    void put(char c) noexcept;
    const char* c_str() const noexcept { return text_; }
    uint32_t length() const noexcept { return length_; }
    uint32_t capacity() const noexcept { return capacity_; }

    LogStream& operator<<(const char* s) noexcept;
    LogStream& operator<<(const std::string& s) noexcept;
    LogStream& operator<<(unsigned long v) noexcept;
    LogStream& operator<<(unsigned int v) noexcept;
    LogStream& operator<<(long v) noexcept;
    LogStream& operator<<(int v) noexcept;
    LogStream& operator<<(long long v) noexcept;
    LogStream& operator<<(unsigned long long v) noexcept;
    LogStream& operator<<(Manipulator m) noexcept { return m(*this); }

    static LogStream& endl(LogStream& s) noexcept {
        s.put('\n');
        return s;
    }

private:
    // False when the area could not grow; the text is then kept as it is.
    bool reserve(uint32_t n) noexcept;
    void appendNumber(const char* first, uint32_t count, uint32_t reserveSize) noexcept;

    char* text_;
    uint32_t length_;
    uint32_t capacity_;
    char inline_[kInline];
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(LogStream) == 268, "text pointer, length, capacity and the 256-character inline area");
#endif
