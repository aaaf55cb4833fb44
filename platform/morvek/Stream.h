// Byte stream, text value, resource loader and scene handles of the base library.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "morvek/Export.h"

namespace qen {
// Writes go in at pos_ and may overwrite earlier bytes; the vector grows only when a write runs
// past its end.
class MemoryStream {
public:
    explicit MemoryStream(uint32_t initialCapacity = 1024) { bytes_.reserve(initialCapacity); }
    bool write(const void* data, uint32_t length) {
        const auto* p = static_cast<const uint8_t*>(data);
        if (pos_ + length > bytes_.size()) bytes_.resize(pos_ + length);
        for (uint32_t i = 0; i < length; ++i) bytes_[pos_ + i] = p[i];
        pos_ += length;
        return true;
    }
    // Moves only the write position and keeps the bytes. After 10 bytes, a rewind and a write of
    // 4, length() is still 10 and bytes 4 to 9 are the old ones.
    void rewind() { pos_ = 0; }
    uint32_t length() const { return static_cast<uint32_t>(bytes_.size()); }
    const uint8_t* data() const { return bytes_.data(); }

private:
    std::vector<uint8_t> bytes_;
    uint32_t pos_ = 0;
};

class TextString {
public:
    TextString() = default;
    // A null pointer becomes the empty text, here and in the assignment, so c_str() never returns
    // null.
    explicit TextString(const char* text) : text_(text ? text : "") {}
    TextString& operator=(const char* text) {
        text_ = text ? text : "";
        return *this;
    }
    const char* c_str() const { return text_.c_str(); }
    uint32_t length() const { return static_cast<uint32_t>(text_.size()); }
    bool empty() const { return text_.empty(); }

private:
    std::string text_;
};

class ResourceLoader {
public:
    // Returns the previous value.
    virtual bool setSynchronous(bool synchronous) = 0;

protected:
    // Protected and not virtual: a loader cannot be deleted through this interface.
    ~ResourceLoader() = default;
};
MORVEK_API ResourceLoader* getResourceLoader();

class SceneObject;
MORVEK_API SceneObject* getHandleObject(uint32_t handle);
}  // namespace qen
