// The client area of an application window: its top-left corner in screen
// coordinates and its size in pixels.
#pragma once
#include <cstdint>
#include "win32/OsCall.h"

namespace qen {
struct WindowArea {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// False (area left zero) when the window is not known.
CTRL_OS_CALL bool getWindowClientArea(void* window, WindowArea* area);
}  // namespace qen
