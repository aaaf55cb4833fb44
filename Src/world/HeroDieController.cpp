#define CTRL_SOURCE "..\\Src\\HeroDieController"
#include "HeroDieController.h"

#include "ShellLog.h"

HeroDieController::HeroDieController() { shellLogRecord("HeroDieController created"); }

HeroDieController::~HeroDieController() { shellLogRecord("HeroDieController released"); }
