#define CTRL_SOURCE "..\\Src\\AutoSelectTarget"
#include "AutoSelectTarget.h"

#include "ShellLog.h"

AutoSelectTarget::AutoSelectTarget() { shellLogRecord("AutoSelectTarget created"); }

AutoSelectTarget::~AutoSelectTarget() { shellLogRecord("AutoSelectTarget released"); }
