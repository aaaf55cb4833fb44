#define CTRL_SOURCE "..\\Src\\VisitPersonHelperMgr"
#include "world/VisitPersonHelperMgr.h"

#include "core/ShellLog.h"

VisitPersonHelperMgr::VisitPersonHelperMgr() { shellLogRecord("VisitPersonHelperMgr created"); }

VisitPersonHelperMgr::~VisitPersonHelperMgr() { shellLogRecord("VisitPersonHelperMgr released"); }
