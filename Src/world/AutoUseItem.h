// Item auto-use settings.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class AutoUseItem : public qen::Singleton<AutoUseItem, 1>, public ModuleAlloc {
public:
    AutoUseItem();
    ~AutoUseItem();
    AutoUseItem(const AutoUseItem&) = delete;
    AutoUseItem& operator=(const AutoUseItem&) = delete;
};
