// Logs when the tooltip manager singleton is made and when it is destroyed.
#define CTRL_SOURCE "..\\Src\\TooltipMgr"
#include "api/TooltipMgr.h"

#include "core/ShellLog.h"

TooltipMgr::TooltipMgr() { shellLogRecord("TooltipMgr created"); }

TooltipMgr::~TooltipMgr() { shellLogRecord("TooltipMgr released"); }
