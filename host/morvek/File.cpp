// Whole-file reads and writes under the client root.
#include "morvek/File.h"
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include "host/morvek/StandIn.h"
#include "hostcommon/AtomicFileWriter.h"

namespace qen {
bool readWholeFile(const char* path, void* buffer, uint32_t capacity, uint32_t* length) {
    if (length) *length = 0;
    if (!path || !*path || (!buffer && capacity != 0)) return false;
    const std::string mapped = standin::mapPath(path);
    std::FILE* f = std::fopen(mapped.c_str(), "rb");
    if (!f) return false;
    auto* out = static_cast<unsigned char*>(buffer);
    uint32_t total = 0;
    bool ok = true;
    while (total < capacity) {
        const size_t got = std::fread(out + total, 1, capacity - total, f);
        if (got == 0) break;
        total += static_cast<uint32_t>(got);
    }
    if (std::ferror(f)) ok = false;
    // One more byte means the file is larger than the caller can take.
    unsigned char extra;
    if (ok && total == capacity && std::fread(&extra, 1, 1, f) == 1) ok = false;
    std::fclose(f);
    if (!ok) return false;
    if (length) *length = total;
    return true;
}

bool writeWholeFile(const char* path, const void* bytes, uint32_t length) try {
    if (!path || !*path || (!bytes && length != 0)) return false;
    const std::string mapped = standin::mapPath(path);
    // Never in place: a crash while writing leaves the old file, not a cut one.
    const std::string_view content(static_cast<const char*>(bytes), length);
    return hostcommon::AtomicFileWriter::write(mapped, content, hostcommon::AtomicFileWriter::Options{});
} catch (const std::exception&) {
    return false;
}
}  // namespace qen
