// Answers false to each cursor state switch and leaves the cursor alone.
#define CTRL_SOURCE "..\\Src\\MouseCursorStateMgr"
#include "MouseCursorStateMgr.h"

// Pairs with the header's extern template, so the singleton's code is instantiated here once.
template class qen::SingletonEx<MouseCursorStateMgr>;

MouseCursorStateMgr::MouseCursorStateMgr() = default;

MouseCursorStateMgr::~MouseCursorStateMgr() = default;

bool MouseCursorStateMgr::switchToState(int32_t) { return false; }
