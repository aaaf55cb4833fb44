// Builds the tagged values that are passed to script functions and makes the call through the
// host's engine. The head word holds the type in its low byte and a text length in the 24 bits
// above; the payload holds a number, a short text or a pointer to a heap copy. Type and length are
// the only sign of a heap copy, so each setter frees the old text before it changes them.
#define CTRL_SOURCE "..\\Src\\EventValue"
#include "EventValue.h"

#include "HostServices.h"

namespace {
constexpr uint8_t kNumberType = EventValue::kNumber;
}

EventValue::EventValue() noexcept : head_(kNumberType) { std::memset(payload_, 0, 8); }

EventValue::~EventValue() {
    freeText();
    head_ = kNumberType;
    std::memset(payload_, 0, 8);
}

void EventValue::freeText() noexcept {
    // Must mirror the choice in setString: a text of exactly kInlineMax characters is still
    // inline, and its payload is no pointer.
    if (type() == kString && length() > kInlineMax) {
        char* heap = nullptr;
        std::memcpy(&heap, payload_, sizeof(heap));
        moduleDeleteChars(heap);
        std::memset(payload_, 0, sizeof(heap));
        head_ &= 0xFFu;  // the text is gone: no length of it stays behind
    }
}

void EventValue::setNumber(uint32_t low, uint32_t high) noexcept {
    freeText();
    setType(kNumber);
    // Low word first, as asNumber reads it: low 1 and high 2 come back as 8589934593.
    std::memcpy(payload_, &low, 4);
    std::memcpy(payload_ + 4, &high, 4);
}

void EventValue::setInt(uint32_t value) noexcept {
    freeText();
    setType(kInt);
    std::memcpy(payload_, &value, 4);
}

bool EventValue::setString(const char* text) noexcept {
    // The old text goes before the new one is read, so the argument must not be this value's own
    // text().
    freeText();
    if (!text) {
        // The empty string, whatever the value held before.
        head_ = kString;
        payload_[0] = '\0';
        return true;
    }
    std::size_t length = std::strlen(text);
    // The head word holds 24 bits of length: a longer text is cut there, so
    // the length the engine reads and the copy it reads agree.
    if (length > kMaxLength) length = kMaxLength;
    if (length <= kInlineMax) {
        std::memcpy(payload_, text, length);
        payload_[length] = '\0';
    } else {
        char* heap = moduleNewChars(length + 1);
        if (!heap) {
            // Length 0 marks the payload as inline, so a later freeText does not take it for a
            // pointer.
            head_ = kString;
            payload_[0] = '\0';
            return false;
        }
        std::memcpy(heap, text, length);
        heap[length] = '\0';
        std::memcpy(payload_, &heap, sizeof(heap));
    }
    // For "abc" this is 0x300 combined with kString.
    head_ = (static_cast<uint32_t>(length) << 8) | kString;
    return true;
}

// The type is not checked; for a number this is its low half.
uint32_t EventValue::asInt() const noexcept {
    uint32_t value;
    std::memcpy(&value, payload_, 4);
    return value;
}

uint64_t EventValue::asNumber() const noexcept {
    uint32_t low, high;
    std::memcpy(&low, payload_, 4);
    std::memcpy(&high, payload_ + 4, 4);
    return (static_cast<uint64_t>(high) << 32) | low;
}

// The pointer holds until the next setter or the destructor.
const char* EventValue::text() const noexcept {
    if (type() != kString) return "";
    if (length() <= kInlineMax) return reinterpret_cast<const char*>(payload_);
    const char* heap = nullptr;
    std::memcpy(&heap, payload_, sizeof(heap));
    return heap;
}

void callScriptFunction(const char* name, const EventValue* values, int32_t count) noexcept {
    if (!name) return;
    ILuaEngine* engine = host::luaEngine();
    if (!engine) return;
    // A missing array or a negative count still makes the call, without arguments.
    if (!values || count < 0) {
        values = nullptr;
        count = 0;
    }
    engine->callFunction(name, values, count, nullptr, nullptr);
}
