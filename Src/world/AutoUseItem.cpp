#define CTRL_SOURCE "..\\Src\\AutoUseItem"
#include "world/AutoUseItem.h"

#include "core/ShellLog.h"

AutoUseItem::AutoUseItem() { shellLogRecord("AutoUseItem created"); }

AutoUseItem::~AutoUseItem() { shellLogRecord("AutoUseItem released"); }
