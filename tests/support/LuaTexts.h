// Lua helpers of the script-facing tests: a chunk that must run, and the
// texts a script collected in an array global.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvek/Lua.h"

namespace luatest {

// Runs a chunk that must succeed; the stack is left as it was.
inline void runChunk(lua_State* L, const std::string& code) {
    const int top = lua_gettop(L);
    ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
    lua_settop(L, top);
}

// The entries of the array global `name` as texts ("?" for one that is none).
inline std::vector<std::string> textList(lua_State* L, const char* name) {
    std::vector<std::string> out;
    lua_getglobal(L, name);
    const int n = static_cast<int>(lua_objlen(L, -1));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, -1, i);
        out.push_back(lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return out;
}

}  // namespace luatest
