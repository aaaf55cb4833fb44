#define CTRL_SOURCE "..\\Src\\AutoSelectTarget"
#include "world/AutoSelectTarget.h"

#include "core/ShellLog.h"

AutoSelectTarget::AutoSelectTarget() { shellLogRecord("AutoSelectTarget created"); }

AutoSelectTarget::~AutoSelectTarget() { shellLogRecord("AutoSelectTarget released"); }
