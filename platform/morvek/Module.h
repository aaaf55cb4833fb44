// Run-time loading of a module (a plug-in library) by its full path.
#pragma once
#include "win32/OsCall.h"

namespace qen {
class Module;

// Loads the module at this full path (never through the loader's search
// path); null when it cannot be loaded. The name is the library's own
// (".dll"): Windows loads it as it is (KERNEL32), the Linux stand-in maps it
// to the shared object of that stem.
CTRL_OS_CALL Module* loadModule(const char* fullPath);
// The address of an exported symbol, or null (also for a null module).
CTRL_OS_CALL void* findSymbol(Module* module, const char* name);
// Unloads the module; nothing for null.
CTRL_OS_CALL void freeModule(Module* module);
}  // namespace qen
