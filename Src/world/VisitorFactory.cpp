#define CTRL_SOURCE "..\\Src\\VisitorFactory"
#include "VisitorFactory.h"

#include "ShellLog.h"

VisitorFactory::VisitorFactory() { shellLogRecord("VisitorFactory created"); }

VisitorFactory::~VisitorFactory() { shellLogRecord("VisitorFactory released"); }
