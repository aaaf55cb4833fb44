// The shortcut-slot data.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include "Export.h"
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class CTRL_API UIDataMgr : public qen::SingletonEx<UIDataMgr>, public ModuleAlloc {
public:
    UIDataMgr();
    ~UIDataMgr();
    UIDataMgr(const UIDataMgr&) = delete;
    UIDataMgr& operator=(const UIDataMgr&) = delete;
};
