// "config.ini" on any bytes, through the stand-in's IniFile: reads and writes of
// keys in any order. A read never fails hard; a set either changes the file by
// its one entry (and the section line it may add) or leaves every byte as it
// was; a set that succeeds named a section and key that the reads find again,
// and reads back what it wrote; keys the set did not name keep their values.
//
// Input: byte 0 (bit 0: no file at the start), u16 n (little-endian), n bytes of
// the file, then steps {u8 kind; section; key; value}, each text a u8 length and
// its bytes (a NUL ends it where the library's C string would end):
//   kind % 4 == 0: getInt          kind % 4 == 1: getString
//   kind % 4 == 2: setInt (value's first four bytes)   kind % 4 == 3: setString
//
// The file lives in a folder of the target's own (unique per process, removed
// when the run ends normally; a crashed run leaves it for a look) and is
// written anew for every input; nothing else is kept across inputs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "host/morvek/StandIn.h"
#include "morvek/IniFile.h"

namespace {
std::filesystem::path gRoot;
std::string gPath;

bool readAll(std::string& out) {
    std::ifstream in(gPath, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

size_t lineCount(const std::string& text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    if (!text.empty() && text.back() != '\n') ++n;
    return n;
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

bool sameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool hasAny(const std::string& s, const char* set) { return s.find_first_of(set) != std::string::npos; }

// A section and key that a configuration file can hold as they are: the set
// writes "[section]" and "key=value" lines that the reads find again.
bool clean(const std::string& section, const std::string& key) {
    if (key.empty() || trim(key) != key || trim(section) != section) return false;
    if (hasAny(section, "\r\n]") || hasAny(key, "\r\n=")) return false;
    return key[0] != ';' && key[0] != '#' && key[0] != '[';
}

struct Reader {
    const uint8_t* p;
    size_t left;
    std::string text() {
        if (left == 0) return {};
        size_t n = std::min<size_t>(p[0], left - 1);
        std::string s(reinterpret_cast<const char*>(p + 1), n);
        p += 1 + n;
        left -= 1 + n;
        // What a C string of these bytes holds.
        return s.substr(0, std::strlen(s.c_str()));
    }
};

struct Probe {
    std::string section, key, value;
    bool found;
};

const char kAbsent[] =
    "\x01"
    "absent";

Probe probe(const qen::IniFile& ini, const std::string& section, const std::string& key) {
    Probe p{section, key, ini.getString(section.c_str(), key.c_str(), kAbsent), false};
    p.found = p.value != kAbsent;
    return p;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gRoot = ScratchFolder::make("ctrl-inifile-fuzz");
    standin::setWorkDirectory(gRoot.string());
    standin::setTraceLevel(0);
    gPath = standin::mapPath("config.ini");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const bool missing = data[0] & 1;
    const size_t n = std::min<size_t>(static_cast<size_t>(data[1] | data[2] << 8), size - 3);
    std::error_code ec;
    std::filesystem::remove(gPath, ec);
    if (!missing) {
        std::ofstream out(gPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 3), static_cast<std::streamsize>(n));
        if (!out) std::abort();
    }

    qen::IniFile ini("config.ini");
    Reader in{data + 3 + n, size - 3 - n};
    std::vector<Probe> probes;
    while (in.left > 0) {
        const uint8_t kind = in.p[0];
        ++in.p;
        --in.left;
        const std::string section = in.text();
        const std::string key = in.text();
        const std::string value = in.text();
        switch (kind % 4) {
            case 0:
                (void)ini.getInt(section.c_str(), key.c_str(), -7);
                break;
            case 1:
                probes.push_back(probe(ini, section, key));
                if (probes.size() > 4) probes.erase(probes.begin());
                break;
            default: {
                std::string before;
                const bool existed = readAll(before);
                int32_t number = 0;
                std::memcpy(&number, value.data(), std::min<size_t>(value.size(), sizeof number));
                const bool set = kind % 4 == 2 ? ini.setInt(section.c_str(), key.c_str(), number)
                                               : ini.setString(section.c_str(), key.c_str(), value.c_str());
                std::string after;
                const bool exists = readAll(after);
                if (!set) {
                    // A refused set leaves every byte as it was.
                    if (exists != existed || after != before) std::abort();
                    break;
                }
                // One entry replaced or added, with a section line (and a blank
                // one before it) when the section is new: nothing forged.
                if (!exists) std::abort();
                const size_t was = existed ? lineCount(before) : 0;
                const size_t now = lineCount(after);
                if (now < was || now > was + 3) std::abort();
                // A name the reads would not find again (a line break would
                // forge further lines) is refused.
                if (!clean(section, key)) std::abort();
                {
                    const std::string expected = kind % 4 == 2 ? std::to_string(number) : trim(value);
                    if (ini.getString(section.c_str(), key.c_str(), kAbsent) != expected) std::abort();
                    if (kind % 4 == 2 && ini.getInt(section.c_str(), key.c_str(), number ^ 1) != number) std::abort();
                }
                // Keys the set did not name are as they were.
                for (Probe& p : probes) {
                    const Probe again = probe(ini, p.section, p.key);
                    if (sameNoCase(p.section, section) && sameNoCase(p.key, key)) {
                        p = again;
                        continue;
                    }
                    if (again.found != p.found || again.value != p.value) std::abort();
                }
                break;
            }
        }
    }
    standin::clearRecords();
    return 0;
}
