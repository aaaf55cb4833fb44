// Records in the shell log when the second assist table object is created and released.
#define CTRL_SOURCE "..\\Src\\AssistData2Manger"
#include "core/AssistData2Manger.h"

#include "core/ShellLog.h"

AssistData2Manger::AssistData2Manger() { shellLogRecord("AssistData2Manger created"); }

AssistData2Manger::~AssistData2Manger() { shellLogRecord("AssistData2Manger released"); }
