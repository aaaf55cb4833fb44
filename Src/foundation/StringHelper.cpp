// Stateless text routines: cutting text without splitting a double-byte character, trimming in
// place, and converting between integers and digits. The trims and the number writer change the
// caller's string, and a null trim set leaves it as it was.
#define CTRL_SOURCE "..\\Src\\StringHelper"
#include "StringHelper.h"

#include <climits>
#include <cstring>

namespace StringHelper {

std::size_t cp936Prefix(const char* text, std::size_t length, std::size_t maxBytes) noexcept {
    if (!text) return 0;
    const std::size_t limit = length < maxBytes ? length : maxBytes;
    std::size_t end = 0;
    while (end < limit) {
        const auto lead = static_cast<unsigned char>(text[end]);
        const std::size_t step = (lead >= 0x81 && lead <= 0xFE) ? 2 : 1;
        // A pair that would cross the limit is left out whole: two pairs with a limit of 3 give 2.
        if (step > limit - end) break;
        end += step;
    }
    return end;
}

void trimLeft(std::string& s, const char* set) {
    if (!set) return;
    const std::string::size_type first = s.find_first_not_of(set);
    if (first == std::string::npos)
        s.clear();
    else
        s.erase(0, first);
}

void trimRight(std::string& s, const char* set) {
    if (!set) return;
    const std::string::size_type last = s.find_last_not_of(set);
    if (last == std::string::npos)
        s.clear();
    else
        s.erase(last + 1);
}

void trim(std::string& s, const char* set) {
    trimLeft(s, set);
    trimRight(s, set);
}

int toInt(const std::string& s) {
    const char* p = s.c_str();
    // The blanks atoi skips.
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    // Accumulate as a negative number, whose range includes INT_MIN.
    int value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const int digit = *p - '0';
        // Tested before multiplying, since signed overflow is undefined. With a 32-bit int and
        // digit 9 the bound is -214748363; a value below it saturates.
        if (value < (INT_MIN + digit) / 10) return negative ? INT_MIN : INT_MAX;
        value = value * 10 - digit;
    }
    if (negative) return value;
    // An unsigned-looking 2147483648 accumulates to INT_MIN, which cannot be negated, so it
    // becomes INT_MAX.
    return value == INT_MIN ? INT_MAX : -value;
}

std::string& fromULong(std::string& out, uint32_t value, int radix) {
    out.clear();
    if (radix < 2 || radix > 36) return out;
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    char buffer[64];
    std::size_t n = 0;
    // Digits come out lowest first and are copied back reversed: 26 in radix 16 yields 'a', '1',
    // then "1a". Zero still gets one digit.
    do {
        buffer[n++] = kDigits[value % static_cast<uint32_t>(radix)];
        value /= static_cast<uint32_t>(radix);
    } while (value != 0 && n < sizeof buffer);
    out.reserve(n);
    while (n > 0) out.push_back(buffer[--n]);
    return out;
}

}  // namespace StringHelper
