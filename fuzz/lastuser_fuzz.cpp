// The last-user file's bytes: accepted only as a length byte followed by
// exactly that many bytes, and then compared with a name by the code-page-aware
// comparison.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Actor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name = "previous";
    const uint32_t length = static_cast<uint32_t>(size);
    const bool ok = Actor::parseLastUser(data, length, name);
    if (ok != (size >= 2 && data[0] != 0 && size == 1u + data[0])) std::abort();
    if (!ok && !name.empty()) std::abort();
    if (ok && name.size() != data[0]) std::abort();
    // The comparison is symmetric and reflexive whatever the bytes.
    const std::string other(reinterpret_cast<const char*>(data), size);
    if (!Actor::sameName(other, other)) std::abort();
    if (Actor::sameName(name, other) != Actor::sameName(other, name)) std::abort();
    return 0;
}
