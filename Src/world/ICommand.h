// A thing the hero does over more than one frame; owned by CommandMgr once queued.
#pragma once
#include <cstdint>

#include "ModuleAlloc.h"

class ICommand : public ModuleAlloc {
public:
    // Destroys the command; nothing else deletes one.
    virtual void release() = 0;
    // One step; true when finished.
    virtual bool execute() = 0;
    // After an unfinished step while still at the front of the queue.
    virtual void onPending() = 0;

protected:
    virtual ~ICommand() = default;
};
