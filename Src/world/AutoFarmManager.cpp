#define CTRL_SOURCE "..\\Src\\AutoFarmManager"
#include "AutoFarmManager.h"

#include "ShellLog.h"

AutoFarmManager::AutoFarmManager() { shellLogRecord("AutoFarmManager created"); }

AutoFarmManager::~AutoFarmManager() { shellLogRecord("AutoFarmManager released"); }
