#define CTRL_SOURCE "..\\Src\\AutoFarmManager"
#include "world/AutoFarmManager.h"

#include "core/ShellLog.h"

AutoFarmManager::AutoFarmManager() { shellLogRecord("AutoFarmManager created"); }

AutoFarmManager::~AutoFarmManager() { shellLogRecord("AutoFarmManager released"); }
