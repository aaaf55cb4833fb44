/*
 * Holds an INI text as a list of lines without their line ends, so that a change touches one entry
 * and leaves comments, order and spacing elsewhere as they were. Reading and setting both rely on
 * locate to find the place, and text() joins the lines again. One line end is used for the whole
 * output: a single line that ended in a carriage return makes it CRLF throughout.
 */
#include "hostcommon/IniText.h"

namespace hostcommon {
namespace {
// A string of blanks only gives an empty one, as b meets e.
std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// Folds only the ASCII letters, whatever the locale; other bytes must match exactly.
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

// Expects trimmed text, as only the first character is looked at.
bool isComment(const std::string& t) { return !t.empty() && (t[0] == ';' || t[0] == '#'); }

// "[Name]" -> true with the name.
bool sectionName(const std::string& line, std::string& name) {
    std::string t = trim(line);
    if (t.size() < 2 || t.front() != '[') return false;
    std::size_t close = t.find(']');
    if (close == std::string::npos) return false;
    // Anything after the first ']' is ignored: "[ Main ] ; x" gives "Main".
    name = trim(t.substr(1, close - 1));
    return true;
}

// "key = value" -> true with both.
bool keyValue(const std::string& line, std::string& key, std::string& value) {
    std::string t = trim(line);
    if (t.empty() || isComment(t) || t[0] == '[') return false;
    // The first '=' divides, so "a = b=c" gives "a" and "b=c".
    std::size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = trim(t.substr(0, eq));
    value = trim(t.substr(eq + 1));
    return true;
}

// Line indexes, with -1 for not found. A keyLine is set only inside a found section.
struct Where {
    long sectionLine = -1;    // the "[section]" line
    long lastInSection = -1;  // the section's last non-blank line
    long keyLine = -1;
};

// The first section of that name counts, and in it the first matching key. For "[A]", "x=1", "",
// "[B]" and the key y in A, the result is sectionLine 0, lastInSection 1 and no keyLine, so a new
// entry goes in at index 2, before the blank line.
Where locate(const std::vector<std::string>& lines, const std::string& section, const std::string& key) {
    Where w;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (sectionName(lines[i], name)) {
            // Any next header ends the search, even one that repeats the same name.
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
        if (keyValue(lines[i], k, v)) {
            w.lastInSection = static_cast<long>(i);
            if (equalNoCase(k, key)) {
                w.keyLine = static_cast<long>(i);
                return w;
            }
        } else if (!trim(lines[i]).empty()) {
            // Comments and unreadable lines count too, so a new entry lands after them.
            w.lastInSection = static_cast<long>(i);
        }
    }
    return w;
}
}  // namespace

IniText::IniText(std::string_view text) {
    std::size_t pos = 0;
    // "a\nb" gives two lines and no final newline, while "a\n" gives one line, not a second empty
    // one.
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string line;
        if (nl == std::string_view::npos) {
            line = text.substr(pos);
            finalNewline_ = false;
            pos = text.size();
        } else {
            line = text.substr(pos, nl - pos);
            pos = nl + 1;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            crlf_ = true;
        }
        lines_.push_back(line);
    }
}

// Leaves value untouched when the key is not found.
bool IniText::get(const std::string& section, const std::string& key, std::string& value) const {
    const Where w = locate(lines_, section, key);
    if (w.keyLine < 0) return false;
    std::string k;
    keyValue(lines_[static_cast<std::size_t>(w.keyLine)], k, value);
    return true;
}

bool IniText::canSet(const std::string& section, const std::string& key, const std::string& value) {
    // A line break would forge further lines.
    if (value.find_first_of("\r\n") != std::string::npos) return false;
    // Names are trimmed when lines are parsed, so one with outer blanks would never be found
    // again.
    if (key.empty() || trim(key) != key || trim(section) != section) return false;
    if (section.find_first_of("\r\n]") != std::string::npos) return false;
    if (key.find_first_of("\r\n=") != std::string::npos) return false;
    // Such a line would be read back as a comment or a header, not as an entry.
    return !isComment(key) && key[0] != '[';
}

bool IniText::set(const std::string& section, const std::string& key, const std::string& value) {
    if (!canSet(section, key, value)) return false;
    const Where w = locate(lines_, section, key);
    const std::string entry = key + "=" + value;
    if (w.keyLine >= 0) {
        // Replaces the whole line, so its old indentation, key spelling and spacing around '=' go
        // too.
        lines_[static_cast<std::size_t>(w.keyLine)] = entry;
    } else if (w.sectionLine >= 0) {
        lines_.insert(lines_.begin() + (w.lastInSection + 1), entry);
    } else {
        // Sets the new section apart with one blank line, unless the text is empty or already ends
        // in one.
        if (!lines_.empty() && !trim(lines_.back()).empty()) lines_.push_back("");
        lines_.push_back("[" + section + "]");
        lines_.push_back(entry);
        finalNewline_ = true;
    }
    return true;
}

std::string IniText::text() const {
    std::string out;
    const char* eol = crlf_ ? "\r\n" : "\n";
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        out += lines_[i];
        // The last line gets a line end only if the text had one or a section was added.
        if (i + 1 < lines_.size() || finalNewline_) out += eol;
    }
    return out;
}
}  // namespace hostcommon
