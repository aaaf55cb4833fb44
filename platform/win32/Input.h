// The pointer and key state of the operating system (USER32 on Windows).
#pragma once
#include <cstdint>
#include "win32/OsCall.h"

namespace win32 {
struct CursorPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// The cursor's position in screen coordinates; false (point left as it is)
// when it cannot be read.
CTRL_OS_CALL bool GetCursorPos(CursorPoint* point);
// Screen coordinates to the client coordinates of the window; false for an
// unknown window.
CTRL_OS_CALL bool ScreenToClient(void* window, CursorPoint* point);
// The asynchronous state of a virtual key: negative while it is held.
CTRL_OS_CALL int16_t GetAsyncKeyState(int32_t virtualKey);
}  // namespace win32
