// The application-notice list.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include <cstdint>
#include <string>
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class AppDida : public qen::SingletonEx<AppDida>, public ModuleAlloc {
public:
    AppDida();
    ~AppDida();
    AppDida(const AppDida&) = delete;
    AppDida& operator=(const AppDida&) = delete;

    // Adds its events (none yet).
    void create() {}
    uint32_t addAppDida(uint32_t id, const std::string& text, uint8_t firstFlag, const std::string& firstText,
                        uint8_t exitFlag, const std::string& exitScript, uint8_t extra) { return 0; }
    void removeAppDida(uint32_t serial) {}
    void onExit() {}
    void clear() {}
};
