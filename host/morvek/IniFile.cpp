// Configuration files on real files. Every read opens the file anew; every
// set writes it back at once (whole, through a temporary file renamed over
// it), keeping every other line (comments, order, spacing) as it was.
// Sections and keys compare without regard to ASCII case.
#include "morvek/IniFile.h"
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>
#include "host/morvek/StandIn.h"
#include "hostcommon/AtomicFileWriter.h"

namespace {
struct Lines {
    std::vector<std::string> lines;
    bool crlf = false;
    bool finalNewline = true;
};

// The largest configuration file read; a larger one counts as unreadable.
constexpr size_t kReadLimit = 4u << 20;

Lines parseLines(const std::string& text) {
    Lines out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string line;
        if (nl == std::string::npos) {
            line = text.substr(pos);
            out.finalNewline = false;
            pos = text.size();
        } else {
            line = text.substr(pos, nl - pos);
            pos = nl + 1;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            out.crlf = true;
        }
        out.lines.push_back(line);
    }
    return out;
}

std::string formatLines(const Lines& in) {
    std::string out;
    const char* eol = in.crlf ? "\r\n" : "\n";
    for (std::size_t i = 0; i < in.lines.size(); ++i) {
        out += in.lines[i];
        if (i + 1 < in.lines.size() || in.finalNewline) out += eol;
    }
    return out;
}

std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

bool equalNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool isComment(const std::string& t) { return !t.empty() && (t[0] == ';' || t[0] == '#'); }

// "[Name]" -> true with the name.
bool sectionName(const std::string& line, std::string& name) {
    std::string t = trim(line);
    if (t.size() < 2 || t.front() != '[') return false;
    std::size_t close = t.find(']');
    if (close == std::string::npos) return false;
    name = trim(t.substr(1, close - 1));
    return true;
}

// "key = value" -> true with both.
bool keyValue(const std::string& line, std::string& key, std::string& value) {
    std::string t = trim(line);
    if (t.empty() || isComment(t) || t[0] == '[') return false;
    std::size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = trim(t.substr(0, eq));
    value = trim(t.substr(eq + 1));
    return true;
}

struct Where {
    long sectionLine = -1;    // the "[section]" line
    long lastInSection = -1;  // last key or blank-free line of the section
    long keyLine = -1;
};

Where locate(const Lines& l, const std::string& section, const std::string& key) {
    Where w;
    bool inSection = false;
    for (std::size_t i = 0; i < l.lines.size(); ++i) {
        std::string name;
        if (sectionName(l.lines[i], name)) {
            if (inSection) break;
            inSection = equalNoCase(name, section);
            if (inSection) {
                w.sectionLine = static_cast<long>(i);
                w.lastInSection = static_cast<long>(i);
            }
            continue;
        }
        if (!inSection) continue;
        std::string k, v;
        if (keyValue(l.lines[i], k, v)) {
            w.lastInSection = static_cast<long>(i);
            if (equalNoCase(k, key)) {
                w.keyLine = static_cast<long>(i);
                return w;
            }
        } else if (!trim(l.lines[i]).empty()) {
            w.lastInSection = static_cast<long>(i);
        }
    }
    return w;
}

// A section and key that the reads find again once written as "[section]" and
// "key=value" lines; any other (a line break would forge further lines) is
// refused by the sets.
bool writableName(const std::string& section, const std::string& key) {
    if (key.empty() || trim(key) != key || trim(section) != section) return false;
    if (section.find_first_of("\r\n]") != std::string::npos) return false;
    if (key.find_first_of("\r\n=") != std::string::npos) return false;
    return !isComment(key) && key[0] != '[';
}

bool lookup(const std::string& path, const char* section, const char* key, std::string& value) {
    if (!section || !key) return false;
    std::string text;
    if (hostcommon::AtomicFileWriter::read(path, text, kReadLimit) != hostcommon::AtomicFileWriter::ReadResult::kRead)
        return false;
    const Lines l = parseLines(text);
    Where w = locate(l, section, key);
    if (w.keyLine < 0) return false;
    std::string k;
    keyValue(l.lines[static_cast<std::size_t>(w.keyLine)], k, value);
    return true;
}
}  // namespace

namespace qen {
struct IniFile::Impl {
    std::string path;
};

IniFile::IniFile(const char* fileName) : impl_(std::make_unique<Impl>()) {
    impl_->path = standin::mapPath(fileName ? fileName : "");
}

IniFile::~IniFile() = default;

int32_t IniFile::getInt(const char* section, const char* key, int32_t defaultValue) const {
    std::string value;
    if (!lookup(impl_->path, section, key, value)) return defaultValue;
    const char* s = value.c_str();
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(s, &end, 10);
    if (end == s) return defaultValue;  // not a number
    // Out-of-range and unsigned texts wrap to 32 bits ("4294967295" reads as -1).
    if (errno == ERANGE) n = n < 0 ? INT32_MIN : -1;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(n)));
}

std::string IniFile::getString(const char* section, const char* key, const char* defaultValue) const {
    std::string value;
    if (!lookup(impl_->path, section, key, value)) return defaultValue ? defaultValue : "";
    return value;
}

bool IniFile::setInt(const char* section, const char* key, int32_t value) {
    standin::noteHostCall(std::string("ini set ") + (section ? section : "") + " " + (key ? key : "") + " " +
                          std::to_string(value));
    return setString(section, key, std::to_string(value).c_str());
}

bool IniFile::setString(const char* section, const char* key, const char* value) try {
    if (!section || !key) return false;
    const std::string v = value ? value : "";
    // A line break in a value would forge further keys.
    if (v.find_first_of("\r\n") != std::string::npos) return false;
    const std::string sectionText(section);
    const std::string keyText(key);
    if (!writableName(sectionText, keyText)) return false;
    // Read, changed and written back under the folder's lock, so that another
    // writer's keys are never lost; a file that exists but cannot be read is
    // left as it is rather than rewritten from nothing.
    auto edit = [&](hostcommon::AtomicFileWriter::ReadResult, std::string& content, std::string*) {
        Lines l = parseLines(content);  // a missing file starts empty
        Where w = locate(l, sectionText, keyText);
        const std::string entry = keyText + "=" + v;
        if (w.keyLine >= 0) {
            l.lines[static_cast<std::size_t>(w.keyLine)] = entry;
        } else if (w.sectionLine >= 0) {
            l.lines.insert(l.lines.begin() + (w.lastInSection + 1), entry);
        } else {
            if (!l.lines.empty() && !trim(l.lines.back()).empty()) l.lines.push_back("");
            l.lines.push_back("[" + sectionText + "]");
            l.lines.push_back(entry);
            l.finalNewline = true;
        }
        content = formatLines(l);
        return true;
    };
    hostcommon::AtomicFileWriter::Options options;
    options.createFolder = true;
    options.readLimit = kReadLimit;
    return hostcommon::AtomicFileWriter::update(impl_->path, edit, options);
} catch (const std::exception&) {
    return false;  // out of memory: the file stays as it was
}
}  // namespace qen
