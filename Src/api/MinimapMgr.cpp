// Logs when the minimap manager singleton is made and when it is destroyed.
#define CTRL_SOURCE "..\\Src\\MinimapMgr"
#include "api/MinimapMgr.h"

#include "core/ShellLog.h"

MinimapMgr::MinimapMgr() { shellLogRecord("MinimapMgr created"); }

MinimapMgr::~MinimapMgr() { shellLogRecord("MinimapMgr released"); }
