// Logging and assertion reports of the base library.
#pragma once
#include <cstdint>
#include "morvek/Export.h"

namespace qen {
// Bit mask of the enabled log levels (1, 2, 4, 8, 16).
MORVEK_API uint32_t getTraceLevel();
// Writes one line; the text carries its own line end.
MORVEK_API void trace(const char* text, uint32_t level, const char* sourceFile, uint32_t line);
// Reports a failed check; `expression` may be null. `ignore` points at the site's flag.
MORVEK_API void assertReport(const char* expression, const char* sourceFile, uint32_t line, bool* ignore);
}  // namespace qen
