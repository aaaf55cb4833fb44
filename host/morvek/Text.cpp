// UTF-16 to the client's code page (936, GBK) through glibc iconv. Characters
// that the code page cannot hold, and broken surrogates, become '?'.
#include "morvek/Text.h"
#include <iconv.h>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>
#include "host/morvek/StandIn.h"

namespace {
// One converter per thread and direction (an iconv_t is not shareable).
class Converter {
public:
    Converter(const char* to, const char* from) { cd_ = iconv_open(to, from); }
    Converter(const char* to, const char* from, const char* to2, const char* from2) {
        cd_ = iconv_open(to, from);
        if (cd_ == reinterpret_cast<iconv_t>(-1)) cd_ = iconv_open(to2, from2);
    }
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of [in, in+n); a unit of `unit` bytes that fails becomes the
    // replacement (a '?' in the output encoding).
    void run(const char* in, std::size_t n, std::size_t unit, std::string& out, const std::string& replacement = "?") {
        if (!ok()) {
            for (std::size_t k = 0; k < n / (unit ? unit : 1); ++k) out += replacement;
            return;
        }
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buffer[1024];
        char* src = const_cast<char*>(in);
        std::size_t left = n;
        while (left > 0) {
            char* dst = buffer;
            std::size_t room = sizeof(buffer);
            std::size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            if (r != static_cast<std::size_t>(-1)) break;
            if (errno == E2BIG) continue;
            // EILSEQ (unmappable or malformed) or EINVAL (cut short): one '?' per unit.
            out += replacement;
            std::size_t skip = unit < left ? unit : left;
            src += skip;
            left -= skip;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        // Flush any shift state.
        char* dst = buffer;
        std::size_t room = sizeof(buffer);
        iconv(cd_, nullptr, nullptr, &dst, &room);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
    }

private:
    iconv_t cd_;
};

Converter& toGbk() {
    thread_local Converter c("GBK", "UTF-32LE", "CP936", "UTF-32LE");
    return c;
}
Converter& toUtf8() {
    thread_local Converter c("UTF-8", "UTF-32LE");
    return c;
}
Converter& gbkToUtf32() {
    thread_local Converter c("UTF-32LE", "GBK", "UTF-32LE", "CP936");
    return c;
}
Converter& utf8ToUtf32() {
    thread_local Converter c("UTF-32LE", "UTF-8");
    return c;
}

// Decodes UTF-16 into code points; a lone surrogate becomes 0xFFFFFFFF.
std::vector<uint32_t> decodeUtf16(const char16_t* text) {
    std::vector<uint32_t> points;
    if (!text) return points;
    for (std::size_t i = 0; text[i] != 0; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            uint32_t next = text[i + 1];
            if (next >= 0xDC00 && next <= 0xDFFF) {
                points.push_back(0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00));
                ++i;
            } else {
                points.push_back(0xFFFFFFFFu);
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            points.push_back(0xFFFFFFFFu);
        } else {
            points.push_back(c);
        }
    }
    return points;
}

// Code points through the converter, '?' for the broken ones.
std::string encodePoints(const std::vector<uint32_t>& points, Converter& conv) {
    std::string out;
    std::size_t start = 0;
    auto flush = [&](std::size_t end) {
        if (end > start) {
            std::vector<char> bytes((end - start) * 4);
            for (std::size_t k = start; k < end; ++k) {
                uint32_t p = points[k];
                char* b = &bytes[(k - start) * 4];
                b[0] = static_cast<char>(p & 0xFF);
                b[1] = static_cast<char>((p >> 8) & 0xFF);
                b[2] = static_cast<char>((p >> 16) & 0xFF);
                b[3] = static_cast<char>((p >> 24) & 0xFF);
            }
            conv.run(bytes.data(), bytes.size(), 4, out);
        }
    };
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (points[k] == 0xFFFFFFFFu) {
            flush(k);
            out.push_back('?');
            start = k + 1;
        }
    }
    flush(points.size());
    return out;
}

// Narrow text to code points (bad bytes become '?'), then to another narrow code.
std::string recode(const std::string& in, Converter& toPoints, Converter& fromPoints) {
    std::string utf32;
    toPoints.run(in.data(), in.size(), 1, utf32, std::string("?\0\0\0", 4));
    std::vector<uint32_t> points;
    for (std::size_t i = 0; i + 4 <= utf32.size(); i += 4) {
        points.push_back(static_cast<uint32_t>(static_cast<uint8_t>(utf32[i])) |
                         (static_cast<uint32_t>(static_cast<uint8_t>(utf32[i + 1])) << 8) |
                         (static_cast<uint32_t>(static_cast<uint8_t>(utf32[i + 2])) << 16) |
                         (static_cast<uint32_t>(static_cast<uint8_t>(utf32[i + 3])) << 24));
    }
    return encodePoints(points, fromPoints);
}

std::string toCodePage(const char16_t* text, uint32_t codePage) {
    std::vector<uint32_t> points = decodeUtf16(text);
    if (codePage == 65001) return encodePoints(points, toUtf8());
    // 936 and the active code page (0) are GBK; the client knows no other.
    return encodePoints(points, toGbk());
}
}  // namespace

namespace qen {
const char* wideToNarrow(const char16_t* text) {
    thread_local std::string buffer;
    buffer = toCodePage(text, kClientCodePage);
    return buffer.c_str();
}

WideToMultiByte::WideToMultiByte(const char16_t* text, uint32_t codePage) : text_(toCodePage(text, codePage)) {}
WideToMultiByte::~WideToMultiByte() = default;
const char* WideToMultiByte::c_str() const { return text_.c_str(); }
}  // namespace qen

namespace standin {
std::string gbkToUtf8(const std::string& gbk) { return recode(gbk, gbkToUtf32(), toUtf8()); }
std::string utf8ToGbk(const std::string& utf8) { return recode(utf8, utf8ToUtf32(), toGbk()); }
}  // namespace standin
