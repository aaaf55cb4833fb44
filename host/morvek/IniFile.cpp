// Configuration files on real files. Every read opens the file anew; every
// set writes it back at once (whole, through a temporary file renamed over
// it), keeping every other line (comments, order, spacing) as it was.
// The lines are read and changed by hostcommon::IniText, as every other
// writer of these files does, so that they all agree on a file.
#include "morvek/IniFile.h"
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <string>
#include "host/morvek/StandIn.h"
#include "hostcommon/AtomicFileWriter.h"
#include "hostcommon/IniText.h"

namespace {
// The largest configuration file read; a larger one counts as unreadable.
constexpr size_t kReadLimit = 4u << 20;

bool lookup(const std::string& path, const char* section, const char* key, std::string& value) {
    if (!section || !key) return false;
    std::string text;
    if (hostcommon::AtomicFileWriter::read(path, text, kReadLimit) != hostcommon::AtomicFileWriter::ReadResult::kRead)
        return false;
    return hostcommon::IniText(text).get(section, key, value);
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
    const std::string sectionText(section);
    const std::string keyText(key);
    const std::string v = value ? value : "";
    if (!hostcommon::IniText::canSet(sectionText, keyText, v)) return false;
    // Read, changed and written back under the folder's lock, so that another
    // writer's keys are never lost; a file that exists but cannot be read is
    // left as it is rather than rewritten from nothing.
    auto edit = [&](hostcommon::AtomicFileWriter::ReadResult, std::string& content, std::string*) {
        hostcommon::IniText ini(content);  // a missing file starts empty
        ini.set(sectionText, keyText, v);
        content = ini.text();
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
