#define CTRL_SOURCE "..\\Src\\NPCTurningManager"
#include "world/NPCTurningManager.h"

#include "core/ShellLog.h"

NPCTurningManager::NPCTurningManager() { shellLogRecord("NPCTurningManager created"); }

NPCTurningManager::~NPCTurningManager() { shellLogRecord("NPCTurningManager released"); }
