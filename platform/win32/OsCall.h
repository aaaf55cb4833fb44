// Where the library's calls of the operating system go. In the Windows build
// they are the system's own (KERNEL32, USER32), made from inside the library
// (WindowsCalls.cpp beside this header is compiled into the DLL); in the
// Linux builds the stand-in base library answers them.
#pragma once

#ifdef _WIN32
#define CTRL_OS_CALL
#else
#include "morvek/Export.h"
#define CTRL_OS_CALL MORVEK_API
#endif
