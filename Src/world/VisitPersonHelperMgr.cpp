#define CTRL_SOURCE "..\\Src\\VisitPersonHelperMgr"
#include "VisitPersonHelperMgr.h"

#include "ShellLog.h"

VisitPersonHelperMgr::VisitPersonHelperMgr() { shellLogRecord("VisitPersonHelperMgr created"); }

VisitPersonHelperMgr::~VisitPersonHelperMgr() { shellLogRecord("VisitPersonHelperMgr released"); }
