// The Windows build's operating-system calls: compiled into the library's DLL
// only, where they call KERNEL32 and USER32 themselves (the Linux builds get
// the same declarations answered by the stand-in base library).
#ifndef _WIN32
#error "WindowsCalls.cpp belongs to the Windows build only"
#endif

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstring>

#include "morvek/Module.h"
#include "morvek/WinTime.h"
#include "morvek/WindowArea.h"
#include "win32/Input.h"
#include "win32/SystemError.h"

// The library's entry does nothing but turn off the thread notifications: no
// thread is created, and none needs to be told of.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}

namespace win32 {
uint32_t GetTickCount() { return static_cast<uint32_t>(::GetTickCount()); }

bool GetCursorPos(CursorPoint* point) {
    if (!point) return false;
    POINT p{};
    if (!::GetCursorPos(&p)) return false;
    point->x = p.x;
    point->y = p.y;
    return true;
}

bool ScreenToClient(void* window, CursorPoint* point) {
    if (!point || !window) return false;
    POINT p{point->x, point->y};
    if (!::ScreenToClient(static_cast<HWND>(window), &p)) return false;
    point->x = p.x;
    point->y = p.y;
    return true;
}

int16_t GetAsyncKeyState(int32_t virtualKey) { return static_cast<int16_t>(::GetAsyncKeyState(virtualKey)); }

bool systemErrorText(uint32_t code, char* buffer, uint32_t capacity) {
    if (!buffer || capacity == 0) return false;
    buffer[0] = '\0';
    wchar_t wide[512] = {};
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                          wide, static_cast<DWORD>(sizeof wide / sizeof wide[0]), nullptr);
    if (length == 0) return false;
    // The system's texts end in a line break.
    DWORD end = length;
    while (end > 0 && (wide[end - 1] == L'\r' || wide[end - 1] == L'\n' || wide[end - 1] == L' ')) --end;
    if (end == 0) return false;
    // Into room for the whole text (at most 3 bytes a UTF-16 unit): the
    // conversion fails instead of cutting when the room is too small.
    char narrow[sizeof wide / sizeof wide[0] * 3];
    const int written = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(end), narrow,
                                              static_cast<int>(sizeof narrow), nullptr, nullptr);
    if (written <= 0) return false;
    uint32_t kept = static_cast<uint32_t>(written);
    if (kept > capacity - 1) {
        // Cut before a character's first byte, never inside one.
        kept = capacity - 1;
        while (kept > 0 && (static_cast<unsigned char>(narrow[kept]) & 0xC0) == 0x80) --kept;
    }
    std::memcpy(buffer, narrow, kept);
    buffer[kept] = '\0';
    return kept > 0;
}
}  // namespace win32

namespace qen {
// The plug-in is a DLL of its own, loaded by its full path only (never through
// the loader's search path).
Module* loadModule(const char* fullPath) {
    if (!fullPath || !*fullPath) return nullptr;
    return reinterpret_cast<Module*>(::LoadLibraryExA(fullPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

void* findSymbol(Module* module, const char* name) {
    if (!module || !name) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(reinterpret_cast<HMODULE>(module), name));
}

void freeModule(Module* module) {
    if (module) ::FreeLibrary(reinterpret_cast<HMODULE>(module));
}

bool getWindowClientArea(void* window, WindowArea* area) {
    if (!area) return false;
    *area = WindowArea{};
    if (!window) return false;
    const HWND hwnd = static_cast<HWND>(window);
    RECT rect{};
    if (!::GetClientRect(hwnd, &rect)) return false;
    POINT corner{rect.left, rect.top};
    if (!::ClientToScreen(hwnd, &corner)) return false;
    *area = WindowArea{corner.x, corner.y, rect.right - rect.left, rect.bottom - rect.top};
    return true;
}
}  // namespace qen
