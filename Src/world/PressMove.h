// Moving while the mouse button is held.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class PressMove : public qen::SingletonEx<PressMove>, public ModuleAlloc {
public:
    PressMove();
    ~PressMove();
    PressMove(const PressMove&) = delete;
    PressMove& operator=(const PressMove&) = delete;

    // Will end a held-button or auto-move walk and kill its timer.
    void stop() {}
};
