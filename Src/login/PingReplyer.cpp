#define CTRL_SOURCE "..\\Src\\PingReplyer"
#include "login/PingReplyer.h"

#include "core/ShellLog.h"

PingReplyer::PingReplyer() { shellLogRecord("PingReplyer created"); }

PingReplyer::~PingReplyer() { shellLogRecord("PingReplyer released"); }
