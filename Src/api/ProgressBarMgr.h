// The cast bar.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class ProgressBarMgr : public qen::SingletonEx<ProgressBarMgr>, public ModuleAlloc {
public:
    ProgressBarMgr();
    ~ProgressBarMgr();
    ProgressBarMgr(const ProgressBarMgr&) = delete;
    ProgressBarMgr& operator=(const ProgressBarMgr&) = delete;
};
