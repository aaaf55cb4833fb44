// The tooltips.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class TooltipMgr : public qen::SingletonEx<TooltipMgr>, public ModuleAlloc {
public:
    TooltipMgr();
    ~TooltipMgr();
    TooltipMgr(const TooltipMgr&) = delete;
    TooltipMgr& operator=(const TooltipMgr&) = delete;
};
