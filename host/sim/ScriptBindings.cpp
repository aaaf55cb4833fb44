#include "host/sim/ScriptBindings.h"

#include "host/sim/HostScriptFunctions.h"
#include "morvek/Lua.h"

// Entries of the packages generated from host/bindings/*.pkg.
int tolua_EventArgs_open(lua_State* L);
int tolua_ScriptApi_open(lua_State* L);

namespace standin {
// The host's script layer: the argument classes first, so that every value
// the library pushes as "const EventArgs" has its type when a script runs.
void openScriptBindings(lua_State* L) {
    if (!L) return;
    const int top = lua_gettop(L);
    tolua_EventArgs_open(L);
    tolua_ScriptApi_open(L);
    openHostScriptFunctions(L);
    lua_settop(L, top);
}
}  // namespace standin
