// The notice list.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include <cstdint>
#include <string>
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class DidaMgr : public qen::SingletonEx<DidaMgr>, public ModuleAlloc {
public:
    DidaMgr();
    ~DidaMgr();
    // The class stands for one registered instance, so copies are ruled out.
    DidaMgr(const DidaMgr&) = delete;
    DidaMgr& operator=(const DidaMgr&) = delete;

    // Adds its events (none yet).
    void create() {}
    // Stores nothing and answers 0, the same serial FormManager::addDida gives when there is no
    // list.
    uint32_t addDida(uint32_t id, const char* text, uint8_t closeFlag, const char* closeScript, uint8_t countdownFlag,
                     const char* countdownScript, uint8_t thirdFlag, const char* thirdText, uint8_t exitFlag,
                     const char* exitScript, uint32_t countdown, uint8_t extra) { return 0; }
    // Same parameter order as the overload above. Plain literals choose that one, since they need
    // no conversion to std::string; a call with even one std::string argument can only match this
    // one.
    uint32_t addDida(uint32_t id, const std::string& text, uint8_t closeFlag, const std::string& closeScript,
                     uint8_t countdownFlag, const std::string& countdownScript, uint8_t thirdFlag,
                     const std::string& thirdText, uint8_t exitFlag, const std::string& exitScript, uint32_t countdown,
                     uint8_t extra) { return 0; }
    void removeDida(uint32_t serial) {}
    void onExit() {}
};
