#define CTRL_SOURCE "..\\Src\\CloseToPlayerMgr"
#include "world/CloseToPlayerMgr.h"

#include "core/ShellLog.h"

CloseToPlayerMgr::CloseToPlayerMgr() { shellLogRecord("CloseToPlayerMgr created"); }

CloseToPlayerMgr::~CloseToPlayerMgr() { shellLogRecord("CloseToPlayerMgr released"); }
