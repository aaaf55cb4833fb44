// The UID saver.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include "Export.h"
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class CTRL_API UIDSaverMgr : public qen::SingletonEx<UIDSaverMgr>, public ModuleAlloc {
public:
    UIDSaverMgr();
    ~UIDSaverMgr();
    UIDSaverMgr(const UIDSaverMgr&) = delete;
    UIDSaverMgr& operator=(const UIDSaverMgr&) = delete;
};
