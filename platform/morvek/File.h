// Whole-file reads and writes of the base library, by library path (backslash
// paths, relative to the client root or built from getWorkDirectory()).
#pragma once
#include <cstdint>
#include "morvek/Export.h"

namespace qen {
// Reads the whole file into buffer. False when the file is missing or
// unreadable, or holds more than capacity bytes (nothing is then reported as
// read). On success *length is the file's size.
MORVEK_API bool readWholeFile(const char* path, void* buffer, uint32_t capacity, uint32_t* length);
// Creates or truncates the file and writes the bytes; false when it cannot be
// opened or not every byte was written. The folder must exist.
MORVEK_API bool writeWholeFile(const char* path, const void* bytes, uint32_t length);
}  // namespace qen
