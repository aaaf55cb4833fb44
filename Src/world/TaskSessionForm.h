// The task dialog with an NPC.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include <string>
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class TaskSessionForm : public qen::SingletonEx<TaskSessionForm>, public ModuleAlloc {
public:
    TaskSessionForm();
    ~TaskSessionForm();
    TaskSessionForm(const TaskSessionForm&) = delete;
    TaskSessionForm& operator=(const TaskSessionForm&) = delete;

    // A link the player (or a request of the library) clicked, for the
    // server's request handlers. The dialog is not built yet: nothing is sent.
    void sendCommand(const std::string& link);
};
