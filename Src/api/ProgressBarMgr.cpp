// Logs when the cast bar's manager singleton is made and when it is destroyed.
#define CTRL_SOURCE "..\\Src\\ProgressBarMgr"
#include "api/ProgressBarMgr.h"

#include "core/ShellLog.h"

ProgressBarMgr::ProgressBarMgr() { shellLogRecord("ProgressBarMgr created"); }

ProgressBarMgr::~ProgressBarMgr() { shellLogRecord("ProgressBarMgr released"); }
