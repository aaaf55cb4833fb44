// Maker of the hero's commands.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class CommandFactory : public qen::Singleton<CommandFactory, 1>, public ModuleAlloc {
public:
    CommandFactory();
    ~CommandFactory();
    CommandFactory(const CommandFactory&) = delete;
    CommandFactory& operator=(const CommandFactory&) = delete;
};
