// Logs when the UIDataMgr singleton is made and when it is destroyed.
#define CTRL_SOURCE "..\\Src\\UIDataMgr"
#include "api/UIDataMgr.h"

#include "core/ShellLog.h"

UIDataMgr::UIDataMgr() { shellLogRecord("UIDataMgr created"); }

UIDataMgr::~UIDataMgr() { shellLogRecord("UIDataMgr released"); }
