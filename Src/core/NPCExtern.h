// The NPC extension table.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class NPCExtern : public qen::Singleton<NPCExtern, 1>, public ModuleAlloc {
public:
    NPCExtern();
    ~NPCExtern();
    NPCExtern(const NPCExtern&) = delete;
    NPCExtern& operator=(const NPCExtern&) = delete;
};
