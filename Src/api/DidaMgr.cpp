// Logs when the notice list singleton is made and destroyed.
#define CTRL_SOURCE "..\\Src\\DidaMgr"
#include "api/DidaMgr.h"

#include "core/ShellLog.h"

DidaMgr::DidaMgr() { shellLogRecord("DidaMgr created"); }

DidaMgr::~DidaMgr() { shellLogRecord("DidaMgr released"); }
