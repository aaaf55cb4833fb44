#define CTRL_SOURCE "..\\Src\\PressMove"
#include "PressMove.h"

#include "ShellLog.h"

PressMove::PressMove() { shellLogRecord("PressMove created"); }

PressMove::~PressMove() { shellLogRecord("PressMove released"); }
