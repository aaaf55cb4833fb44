// Notes the NPC table's creation and release in the shell log.
#define CTRL_SOURCE "..\\Src\\NPCExtern"
#include "core/NPCExtern.h"

#include "core/ShellLog.h"

NPCExtern::NPCExtern() { shellLogRecord("NPCExtern created"); }

NPCExtern::~NPCExtern() { shellLogRecord("NPCExtern released"); }
