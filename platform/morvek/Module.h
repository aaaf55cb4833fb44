// Run-time loading of a module (a plug-in library) by its full path.
#pragma once
#include "morvek/Export.h"

namespace qen {
class Module;

// Loads the module at this full path (never through the loader's search
// path); null when it cannot be loaded. The name is the library's own
// (".dll"); the base library maps it to the platform's module of that stem.
MORVEK_API Module* loadModule(const char* fullPath);
// The address of an exported symbol, or null (also for a null module).
MORVEK_API void* findSymbol(Module* module, const char* name);
// Unloads the module; nothing for null.
MORVEK_API void freeModule(Module* module);
}  // namespace qen
