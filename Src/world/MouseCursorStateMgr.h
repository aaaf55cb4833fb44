// The cursor states of the mouse.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include <cstdint>
#include "Export.h"
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class MouseCursorStateMgr;
// The instance registration is part of the exported interface: one for the
// whole process, whichever module asks.
extern template class CTRL_API qen::SingletonEx<MouseCursorStateMgr>;

class CTRL_API MouseCursorStateMgr : public qen::SingletonEx<MouseCursorStateMgr>, public ModuleAlloc {
public:
    MouseCursorStateMgr();
    ~MouseCursorStateMgr();
    MouseCursorStateMgr(const MouseCursorStateMgr&) = delete;
    MouseCursorStateMgr& operator=(const MouseCursorStateMgr&) = delete;

    // Switches the cursor to a state; false when it did not change. The
    // states are not built yet: nothing changes.
    bool switchToState(int32_t state);
    // Will add the cursor-state event "OnMouseStateChanged".
    void addEvent() {}
};
