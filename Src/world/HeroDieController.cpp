#define CTRL_SOURCE "..\\Src\\HeroDieController"
#include "world/HeroDieController.h"

#include "core/ShellLog.h"

HeroDieController::HeroDieController() { shellLogRecord("HeroDieController created"); }

HeroDieController::~HeroDieController() { shellLogRecord("HeroDieController released"); }
