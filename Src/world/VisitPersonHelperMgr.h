// Visits of persons.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class VisitPersonHelperMgr : public qen::SingletonEx<VisitPersonHelperMgr>, public ModuleAlloc {
public:
    VisitPersonHelperMgr();
    ~VisitPersonHelperMgr();
    VisitPersonHelperMgr(const VisitPersonHelperMgr&) = delete;
    VisitPersonHelperMgr& operator=(const VisitPersonHelperMgr&) = delete;
};
