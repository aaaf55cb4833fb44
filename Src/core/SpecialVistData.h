// The special-visit table.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class SpecialVistData : public qen::SingletonEx<SpecialVistData>, public ModuleAlloc {
public:
    SpecialVistData();
    ~SpecialVistData();
    SpecialVistData(const SpecialVistData&) = delete;
    SpecialVistData& operator=(const SpecialVistData&) = delete;
};
