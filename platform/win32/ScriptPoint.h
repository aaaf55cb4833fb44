// The point the exported script functions hand out: two 32-bit values, x then
// y. On Windows that is the system's own POINT (two LONGs), only declared
// here, so that a consumer including <windows.h> as well meets one type, not
// two of one name; code that makes or reads the points completes it with
// win32/ScriptPointDefinition.h (or <windows.h>). Elsewhere it is a struct of
// that name and layout.
#pragma once
#include <cstdint>

#ifdef _WIN32
struct tagPOINT;
typedef struct tagPOINT POINT;
#else
struct POINT {
    int32_t x;
    int32_t y;
};
#endif
