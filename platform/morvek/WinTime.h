// The operating system's tick count: milliseconds since the machine started,
// wrapping at 2^32 (KERNEL32 on the real platform). Time differences are taken
// in unsigned 32-bit arithmetic, so the wrap needs no special case.
#pragma once
#include <cstdint>
#include "win32/OsCall.h"

namespace win32 {
CTRL_OS_CALL uint32_t GetTickCount();
}  // namespace win32
