// Logs when the cool-down singleton is made and when it is destroyed.
#define CTRL_SOURCE "..\\Src\\CoolingMgr"
#include "api/CoolingMgr.h"

#include "core/ShellLog.h"

CoolingMgr::CoolingMgr() { shellLogRecord("CoolingMgr created"); }

CoolingMgr::~CoolingMgr() { shellLogRecord("CoolingMgr released"); }
