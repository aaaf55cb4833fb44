#define CTRL_SOURCE "..\\Src\\TaskSessionForm"
#include "TaskSessionForm.h"

#include "ShellLog.h"

TaskSessionForm::TaskSessionForm() { shellLogRecord("TaskSessionForm created"); }

TaskSessionForm::~TaskSessionForm() { shellLogRecord("TaskSessionForm released"); }

void TaskSessionForm::sendCommand(const std::string&) {}
