#define CTRL_SOURCE "..\\Src\\PressMove"
#include "world/PressMove.h"

#include "core/ShellLog.h"

PressMove::PressMove() { shellLogRecord("PressMove created"); }

PressMove::~PressMove() { shellLogRecord("PressMove released"); }
