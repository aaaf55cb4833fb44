#define CTRL_SOURCE "..\\Src\\MouseCursorStateMgr"
#include "MouseCursorStateMgr.h"

MouseCursorStateMgr::MouseCursorStateMgr() = default;

MouseCursorStateMgr::~MouseCursorStateMgr() = default;
