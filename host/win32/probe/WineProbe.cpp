// Loads the controller DLL as a host would, beside the stand-in DLLs: by
// LoadLibrary, its entry found by name with GetProcAddress, then called.
// Nothing made a client global, so the entry must answer null (and leave the
// DLL unloadable). Exit code 0 when all of that holds.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>

class IFormManager;
using CreateFn = IFormManager* (*)();

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "controller.dll";
    HMODULE library = ::LoadLibraryA(path);
    if (!library) {
        std::printf("FAIL: LoadLibrary(%s) failed with error %lu\n", path, ::GetLastError());
        return 1;
    }
    auto create = reinterpret_cast<CreateFn>(reinterpret_cast<void*>(::GetProcAddress(library, "CreateFormManager")));
    if (!create) {
        std::printf("FAIL: no export named CreateFormManager\n");
        ::FreeLibrary(library);
        return 1;
    }
    IFormManager* manager = create();
    if (manager) {
        std::printf("FAIL: CreateFormManager answered a manager without a client global\n");
        return 1;
    }
    if (!::FreeLibrary(library)) {
        std::printf("FAIL: FreeLibrary failed with error %lu\n", ::GetLastError());
        return 1;
    }
    std::printf("ok: %s loaded, CreateFormManager found and answered null without a client global\n", path);
    return 0;
}
