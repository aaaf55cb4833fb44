// The operating system's text of an error code (KERNEL32's message table on
// Windows, the C library's texts elsewhere), in UTF-8.
#pragma once
#include <cstdint>
#include "win32/OsCall.h"

namespace win32 {
// Writes the text, cut to fit and NUL-terminated, into buffer; false (buffer
// empty) when the system has no text of its own for the code.
CTRL_OS_CALL bool systemErrorText(uint32_t code, char* buffer, uint32_t capacity);
}  // namespace win32
