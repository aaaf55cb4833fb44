// Module loading of the base-library stand-in: a library path in the client
// root ("<root>\Login_Vellmar.dll") maps to the shared object of the same
// stem there ("<root>/Login_Vellmar.so"), opened with dlopen.
#include "morvek/Module.h"

#include <dlfcn.h>

#include <mutex>
#include <string>
#include <vector>

#include "host/morvek/StandIn.h"
#include "host/morvek/StandInModule.h"
#include "morvek/WindowArea.h"

namespace {
struct ModuleState {
    std::mutex mutex;
    std::vector<std::string> loads;
    qen::WindowArea area{0, 0, 1024, 768};
};

ModuleState& state() {
    static ModuleState s;
    return s;
}

std::string sharedObjectPath(const char* libraryPath) {
    std::string mapped = standin::mapPath(libraryPath);
    const std::string dll = ".dll";
    if (mapped.size() > dll.size()) {
        std::string tail = mapped.substr(mapped.size() - dll.size());
        for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (tail == dll) mapped.replace(mapped.size() - dll.size(), dll.size(), ".so");
    }
    return mapped;
}
}  // namespace

namespace standin {
const std::vector<std::string>& moduleLoads() { return state().loads; }

void clearModuleLoads() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().loads.clear();
}

void setWindowClientArea(int32_t x, int32_t y, int32_t width, int32_t height) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().area = qen::WindowArea{x, y, width, height};
}
}  // namespace standin

namespace qen {
Module* loadModule(const char* fullPath) {
    if (!fullPath || !*fullPath) return nullptr;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().loads.emplace_back(fullPath);
    }
    const std::string path = sharedObjectPath(fullPath);
    // Only a path with a folder: a bare name would go through the loader's search path.
    if (path.find('/') == std::string::npos) return nullptr;
    return static_cast<Module*>(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
}

void* findSymbol(Module* module, const char* name) {
    if (!module || !name) return nullptr;
    return ::dlsym(module, name);
}

void freeModule(Module* module) {
    if (module) ::dlclose(module);
}

bool getWindowClientArea(void* window, WindowArea* area) {
    if (!area) return false;
    *area = WindowArea{};
    if (!window) return false;
    std::lock_guard<std::mutex> lock(state().mutex);
    *area = state().area;
    return true;
}
}  // namespace qen
