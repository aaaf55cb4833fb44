#define CTRL_SOURCE "..\\Src\\VisitorFactory"
#include "world/VisitorFactory.h"

#include "core/ShellLog.h"

VisitorFactory::VisitorFactory() { shellLogRecord("VisitorFactory created"); }

VisitorFactory::~VisitorFactory() { shellLogRecord("VisitorFactory released"); }
