#define CTRL_SOURCE "..\\Src\\UIDataMgr"
#include "UIDataMgr.h"

#include "ShellLog.h"

UIDataMgr::UIDataMgr() { shellLogRecord("UIDataMgr created"); }

UIDataMgr::~UIDataMgr() { shellLogRecord("UIDataMgr released"); }
