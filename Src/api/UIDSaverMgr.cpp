// Logs when the UID saver singleton is made and when it is destroyed.
#define CTRL_SOURCE "..\\Src\\UIDSaverMgr"
#include "api/UIDSaverMgr.h"

#include "core/ShellLog.h"

UIDSaverMgr::UIDSaverMgr() { shellLogRecord("UIDSaverMgr created"); }

UIDSaverMgr::~UIDSaverMgr() { shellLogRecord("UIDSaverMgr released"); }
