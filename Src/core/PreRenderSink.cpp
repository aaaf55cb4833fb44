// Writes a shell log record when the filter is created and when released.
#define CTRL_SOURCE "..\\Src\\PreRenderSink"
#include "core/PreRenderSink.h"

#include "core/ShellLog.h"

PreRenderSink::PreRenderSink() { shellLogRecord("PreRenderSink created"); }

PreRenderSink::~PreRenderSink() { shellLogRecord("PreRenderSink released"); }
