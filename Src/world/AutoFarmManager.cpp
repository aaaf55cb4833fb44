// Gives the auto-farming singleton an empty constructor and destructor.
#define CTRL_SOURCE "..\\Src\\AutoFarmManager"
#include "AutoFarmManager.h"

AutoFarmManager::AutoFarmManager() = default;

AutoFarmManager::~AutoFarmManager() = default;
