// The script functions' point as a complete type, for the code that makes or
// reads the points (on Windows the system's POINT, from <windows.h>).
#pragma once
#include <cstddef>
#include "win32/ScriptPoint.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

static_assert(sizeof(POINT) == 8 && offsetof(POINT, x) == 0 && offsetof(POINT, y) == 4,
              "the script functions' point is two 32-bit values, x then y");
