#define CTRL_SOURCE "..\\Src\\MouseCursorStateMgr"
#include "world/MouseCursorStateMgr.h"

#include "core/ShellLog.h"

MouseCursorStateMgr::MouseCursorStateMgr() { shellLogRecord("MouseCursorStateMgr created"); }

MouseCursorStateMgr::~MouseCursorStateMgr() { shellLogRecord("MouseCursorStateMgr released"); }
