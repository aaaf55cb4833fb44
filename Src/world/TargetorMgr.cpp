#define CTRL_SOURCE "..\\Src\\TargetorMgr"
#include "world/TargetorMgr.h"

#include "core/ShellLog.h"

TargetorMgr::TargetorMgr() { shellLogRecord("TargetorMgr created"); }

TargetorMgr::~TargetorMgr() { shellLogRecord("TargetorMgr released"); }
