// The task dialog with an NPC.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class TaskSessionForm : public qen::SingletonEx<TaskSessionForm>, public ModuleAlloc {
public:
    TaskSessionForm();
    ~TaskSessionForm();
    TaskSessionForm(const TaskSessionForm&) = delete;
    TaskSessionForm& operator=(const TaskSessionForm&) = delete;
};
