// The item visitors of the cursor states.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class VisitorFactory : public qen::SingletonEx<VisitorFactory>, public ModuleAlloc {
public:
    VisitorFactory();
    ~VisitorFactory();
    VisitorFactory(const VisitorFactory&) = delete;
    VisitorFactory& operator=(const VisitorFactory&) = delete;
};
