// UTF-16 to the client's code page (936, GBK) through the system's own
// conversion, the Windows counterpart of the stand-in's iconv-based one.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <string>

#include "host/morvek/StandIn.h"
#include "morvek/Text.h"

namespace {
// Converts in two passes: the first measures, the second fills a string of exactly that size. The
// length is explicit, so no NUL is counted. Null, empty or unconvertible input gives an empty
// string.
std::string fromWide(const wchar_t* text, int length, uint32_t codePage) {
    if (!text || length <= 0) return {};
    const int size = ::WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(codePage, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring toWide(const std::string& text, uint32_t codePage) {
    if (text.empty()) return {};
    const int size = ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) return {};
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string toCodePage(const char16_t* text, uint32_t codePage) {
    if (!text) return {};
    // Counts UTF-16 units, not characters, so a surrogate pair counts as two, which is what the
    // conversion expects.
    int length = 0;
    while (text[length]) ++length;
    // 936 and the active code page (0) are GBK; the client knows no other.
    const uint32_t target = codePage == CP_UTF8 ? CP_UTF8 : 936;
    // The cast relies on wchar_t being 16 bits wide on Windows.
    return fromWide(reinterpret_cast<const wchar_t*>(text), length, target);
}
}  // namespace

namespace qen {
const char* wideToNarrow(const char16_t* text) {
    // One buffer per thread: the pointer holds until the same thread's next call, so two results
    // can't be used in one expression.
    thread_local std::string buffer;
    buffer = toCodePage(text, kClientCodePage);
    return buffer.c_str();
}

// Converts once and keeps its own copy, so c_str() stays valid for the object's lifetime, unlike
// wideToNarrow's result.
WideToMultiByte::WideToMultiByte(const char16_t* text, uint32_t codePage) : text_(toCodePage(text, codePage)) {}
WideToMultiByte::~WideToMultiByte() = default;
const char* WideToMultiByte::c_str() const { return text_.c_str(); }
}  // namespace qen

namespace standin {
// Goes through UTF-16, as the system has no direct conversion: GBK D6 D0 becomes U+4E2D, then
// UTF-8 E4 B8 AD.
std::string gbkToUtf8(const std::string& gbk) {
    const std::wstring wide = toWide(gbk, 936);
    return fromWide(wide.data(), static_cast<int>(wide.size()), CP_UTF8);
}

// Characters that GBK lacks are replaced by the system's default character, so the round trip can
// lose text.
std::string utf8ToGbk(const std::string& utf8) {
    const std::wstring wide = toWide(utf8, CP_UTF8);
    return fromWide(wide.data(), static_cast<int>(wide.size()), 936);
}
}  // namespace standin
