// Walking close to another player.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class CloseToPlayerMgr : public qen::SingletonEx<CloseToPlayerMgr>, public ModuleAlloc {
public:
    CloseToPlayerMgr();
    ~CloseToPlayerMgr();
    CloseToPlayerMgr(const CloseToPlayerMgr&) = delete;
    CloseToPlayerMgr& operator=(const CloseToPlayerMgr&) = delete;
};
