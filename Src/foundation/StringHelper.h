// Small text helpers on std::string: splitting lists, trimming, numbers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace StringHelper {
// Erases the leading characters of s that are in set (null set: nothing).
void trimLeft(std::string& s, const char* set);
// Erases the trailing characters of s that are in set (null set: nothing).
void trimRight(std::string& s, const char* set);
// trimLeft, then trimRight.
void trim(std::string& s, const char* set);

// The decimal value as atoi reads it (leading blanks, optional sign, digits
// up to the first non-digit; 0 when there is no number). Values beyond the
// range of int saturate at its limits.
int toInt(const std::string& s);

// Writes value in the given radix (lower-case digits) into out and returns
// out; a radix outside 2..36 leaves out empty.
std::string& fromULong(std::string& out, uint32_t value, int radix);

// The length of the longest prefix of the first `length` bytes of text that
// has at most maxBytes bytes and ends where a character of code page 936
// ends: a lead byte (0x81 to 0xFE) and the byte after it stay together, and a
// lead byte without its second byte is dropped, so that no half character
// goes out.
std::size_t cp936Prefix(const char* text, std::size_t length, std::size_t maxBytes) noexcept;

// Appends the pieces of text cut at every delimiter to out (out is not
// cleared), each trimmed with trimChars when given. A delimiter at the start
// or two in a row give empty pieces; one at the end gives no empty last piece.
template <class Alloc>
void split(std::vector<std::string, Alloc>& out, const char* text, char delimiter, const char* trimChars = nullptr) {
    if (!text || !*text) return;
    const char* start = text;
    const char* p = text;
    for (; *p; ++p) {
        if (*p != delimiter) continue;
        std::string piece(start, p);
        if (trimChars) trim(piece, trimChars);
        out.push_back(std::move(piece));
        start = p + 1;
    }
    if (p != start) {
        std::string piece(start, p);
        if (trimChars) trim(piece, trimChars);
        out.push_back(std::move(piece));
    }
}
}  // namespace StringHelper
