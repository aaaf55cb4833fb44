#define CTRL_SOURCE "..\\Src\\CloseToPlayerMgr"
#include "CloseToPlayerMgr.h"

#include "ShellLog.h"

CloseToPlayerMgr::CloseToPlayerMgr() { shellLogRecord("CloseToPlayerMgr created"); }

CloseToPlayerMgr::~CloseToPlayerMgr() { shellLogRecord("CloseToPlayerMgr released"); }
