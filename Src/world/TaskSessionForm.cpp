// Discards every link passed in and adds nothing to construction or destruction.
#define CTRL_SOURCE "..\\Src\\TaskSessionForm"
#include "TaskSessionForm.h"

TaskSessionForm::TaskSessionForm() = default;

TaskSessionForm::~TaskSessionForm() = default;

void TaskSessionForm::sendCommand(const std::string&) {}
