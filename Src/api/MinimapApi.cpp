// Passes the minimap's open state from scripts to the minimap manager, if one exists.
#define CTRL_SOURCE "..\\Src\\MinimapApi"
#include "FailurePolicy.h"
#include "MinimapMgr.h"
#include "ScriptApi.h"

void SetMinimapOpenState(bool open) {
    CTRL_GUARDED("SetMinimapOpenState", [&] {
        if (MinimapMgr* minimap = MinimapMgr::getInstancePtr()) minimap->setOpenState(open);
    });
}
