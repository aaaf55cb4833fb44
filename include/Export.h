// Visibility of the controller library's exported interface.
#pragma once
#include "win32/DllExport.h"

#ifdef CTRL_BUILDING_LIBRARY
#define CTRL_API CTRL_DLL_EXPORT
#else
#define CTRL_API CTRL_DLL_IMPORT
#endif
