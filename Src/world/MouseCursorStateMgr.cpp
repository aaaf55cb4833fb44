#define CTRL_SOURCE "..\\Src\\MouseCursorStateMgr"
#include "MouseCursorStateMgr.h"

#include "ShellLog.h"

MouseCursorStateMgr::MouseCursorStateMgr() { shellLogRecord("MouseCursorStateMgr created"); }

MouseCursorStateMgr::~MouseCursorStateMgr() { shellLogRecord("MouseCursorStateMgr released"); }

bool MouseCursorStateMgr::switchToState(int32_t) { return false; }
