#define CTRL_SOURCE "..\\Src\\CommandMgr"
#include "world/CommandMgr.h"

#include "core/ShellLog.h"

CommandMgr::CommandMgr() { shellLogRecord("CommandMgr created"); }

CommandMgr::~CommandMgr() { shellLogRecord("CommandMgr released"); }
