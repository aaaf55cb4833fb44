// Turning NPCs and the hero towards each other.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class NPCTurningManager : public qen::SingletonEx<NPCTurningManager>, public ModuleAlloc {
public:
    NPCTurningManager();
    ~NPCTurningManager();
    NPCTurningManager(const NPCTurningManager&) = delete;
    NPCTurningManager& operator=(const NPCTurningManager&) = delete;
};
