// The hero's command queue.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class CommandMgr : public qen::SingletonEx<CommandMgr>, public ModuleAlloc {
public:
    CommandMgr();
    ~CommandMgr();
    CommandMgr(const CommandMgr&) = delete;
    CommandMgr& operator=(const CommandMgr&) = delete;
};
