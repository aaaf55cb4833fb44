// One argument of a direct script call by name: a head word (type in bits
// 0-7, string length in bits 8-31) and a 256-byte payload, laid out as the
// host's script engine reads it.
#pragma once
#include <cstdint>
#include <cstring>
#include "Export.h"
#include "ModuleAlloc.h"

class CTRL_API EventValue : public ModuleAlloc {
public:
    enum Type : uint8_t { kInt = 2, kNumber = 3, kString = 4 };
    static constexpr uint32_t kInlineMax = 255;        // longest text kept in the payload
    static constexpr uint32_t kMaxLength = 0xFFFFFFu;  // what 24 bits can say

    EventValue() noexcept;
    ~EventValue();
    EventValue(const EventValue&) = delete;
    EventValue& operator=(const EventValue&) = delete;

    void setNumber(uint32_t low, uint32_t high) noexcept;
    void setInt(uint32_t value) noexcept;
    // False when a long text could not be copied (the value is then the empty string).
    bool setString(const char* text) noexcept;

    uint8_t type() const noexcept { return static_cast<uint8_t>(head_ & 0xFFu); }
    uint32_t length() const noexcept { return head_ >> 8; }
    uint32_t asInt() const noexcept;
    uint64_t asNumber() const noexcept;
    // The text of a string value (inline or on the heap).
    const char* text() const noexcept;

private:
    void setType(uint8_t t) noexcept { head_ = (head_ & ~0xFFu) | t; }
    void freeText() noexcept;

    uint32_t head_;
    unsigned char payload_[256];
};

// A long text's pointer lives inside the payload, so the size is the same
// in every build.
static_assert(sizeof(EventValue) == 260, "EventValue is 260 bytes, as the host's script engine reads it");

// Calls the global script function `name` through the host's script engine.
// Safe without a client global or script engine (nothing happens).
void callScriptFunction(const char* name, const EventValue* values = nullptr, int32_t count = 0) noexcept;
