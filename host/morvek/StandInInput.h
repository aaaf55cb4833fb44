// The pointer and key state that the stand-in's USER32 calls answer
// (win32::GetCursorPos, win32::GetAsyncKeyState), set by tests.
#pragma once
#include <cstdint>
#include "morvek/Export.h"

namespace standin {
MORVEK_API void setCursorPos(int32_t x, int32_t y);
MORVEK_API void setKeyHeld(int32_t virtualKey, bool held);
}  // namespace standin
