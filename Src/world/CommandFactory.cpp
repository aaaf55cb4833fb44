#define CTRL_SOURCE "..\\Src\\CommandFactory"
#include "world/CommandFactory.h"

#include "core/ShellLog.h"

CommandFactory::CommandFactory() { shellLogRecord("CommandFactory created"); }

CommandFactory::~CommandFactory() { shellLogRecord("CommandFactory released"); }
