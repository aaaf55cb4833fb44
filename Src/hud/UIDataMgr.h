// The shortcut-slot data.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include "Export.h"
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class UIDataMgr;
// The instance registration is part of the exported interface: one for the
// whole process, whichever module asks.
extern template class CTRL_API qen::SingletonEx<UIDataMgr>;

class CTRL_API UIDataMgr : public qen::SingletonEx<UIDataMgr>, public ModuleAlloc {
public:
    UIDataMgr();
    ~UIDataMgr();
    UIDataMgr(const UIDataMgr&) = delete;
    UIDataMgr& operator=(const UIDataMgr&) = delete;
};
