// The cool-downs.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class CoolingMgr : public qen::SingletonEx<CoolingMgr>, public ModuleAlloc {
public:
    CoolingMgr();
    ~CoolingMgr();
    CoolingMgr(const CoolingMgr&) = delete;
    CoolingMgr& operator=(const CoolingMgr&) = delete;
};
