// Logs when the application-notice list singleton is made and destroyed.
#define CTRL_SOURCE "..\\Src\\AppDida"
#include "api/AppDida.h"

#include "core/ShellLog.h"

AppDida::AppDida() { shellLogRecord("AppDida created"); }

AppDida::~AppDida() { shellLogRecord("AppDida released"); }
