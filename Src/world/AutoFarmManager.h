// Auto-farming.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class AutoFarmManager : public qen::SingletonEx<AutoFarmManager>, public ModuleAlloc {
public:
    AutoFarmManager();
    ~AutoFarmManager();
    AutoFarmManager(const AutoFarmManager&) = delete;
    AutoFarmManager& operator=(const AutoFarmManager&) = delete;

    // Will end auto-farming and its timers when the game is left.
    void exit() {}
};
