// The GUI library's text: bytes in the client's code page.
#pragma once
#include <cstddef>
#include <string>

namespace qengui {
class String {
public:
    String() = default;
    String(const char* text) : text_(text ? text : "") {}  // NOLINT: converts as the GUI's API does
    String(const std::string& text) : text_(text) {}       // NOLINT
    const char* c_str() const { return text_.c_str(); }
    std::size_t length() const { return text_.size(); }
    bool empty() const { return text_.empty(); }
    const std::string& str() const { return text_; }
    bool operator==(const String& o) const { return text_ == o.text_; }

private:
    std::string text_;
};
}  // namespace qengui
