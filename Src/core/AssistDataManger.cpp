// Records in the shell log when the first assist table object is created and released.
#define CTRL_SOURCE "..\\Src\\AssistDataManger"
#include "core/AssistDataManger.h"

#include "core/ShellLog.h"

AssistDataManger::AssistDataManger() { shellLogRecord("AssistDataManger created"); }

AssistDataManger::~AssistDataManger() { shellLogRecord("AssistDataManger released"); }
