// The script bindings of the host's Lua state, opened right after the
// standard libraries.
#pragma once

struct lua_State;

namespace standin {
void openScriptBindings(lua_State* L);
}  // namespace standin
