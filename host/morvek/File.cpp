// Whole-file reads and writes under the client root.
#include "morvek/File.h"
#include <cstdio>
#include <string>
#include "host/morvek/StandIn.h"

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

bool writeWholeFile(const char* path, const void* bytes, uint32_t length) {
    if (!path || !*path || (!bytes && length != 0)) return false;
    const std::string mapped = standin::mapPath(path);
    std::FILE* f = std::fopen(mapped.c_str(), "wb+");
    if (!f) return false;
    const bool written = length == 0 || std::fwrite(bytes, 1, length, f) == length;
    const bool closed = std::fclose(f) == 0;
    return written && closed;
}
}  // namespace qen
