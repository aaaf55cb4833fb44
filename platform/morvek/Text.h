// Text conversion: UTF-16 to the client's narrow code page (936).
#pragma once
#include <cstdint>
#include <string>
#include "morvek/Export.h"

namespace qen {
constexpr uint32_t kClientCodePage = 936;

// The text in the client's code page; the result is valid until the next call.
MORVEK_API const char* wideToNarrow(const char16_t* text);

class MORVEK_API WideToMultiByte {
public:
    WideToMultiByte(const char16_t* text, uint32_t codePage = kClientCodePage);
    ~WideToMultiByte();
    WideToMultiByte(const WideToMultiByte&) = delete;
    WideToMultiByte& operator=(const WideToMultiByte&) = delete;
    const char* c_str() const;

private:
    std::string text_;
};
}  // namespace qen
