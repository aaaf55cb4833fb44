// Writes one shell log line when the special-visit table is created and one when released.
#define CTRL_SOURCE "..\\Src\\SpecialVistData"
#include "core/SpecialVistData.h"

#include "core/ShellLog.h"

SpecialVistData::SpecialVistData() { shellLogRecord("SpecialVistData created"); }

SpecialVistData::~SpecialVistData() { shellLogRecord("SpecialVistData released"); }
