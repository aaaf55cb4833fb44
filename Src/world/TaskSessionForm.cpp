#define CTRL_SOURCE "..\\Src\\TaskSessionForm"
#include "world/TaskSessionForm.h"

#include "core/ShellLog.h"

TaskSessionForm::TaskSessionForm() { shellLogRecord("TaskSessionForm created"); }

TaskSessionForm::~TaskSessionForm() { shellLogRecord("TaskSessionForm released"); }
