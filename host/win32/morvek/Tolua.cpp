// The one tolua function that the library calls, as the base library provides
// it to its users: the object is pushed as a full user value holding its
// pointer, with the metatable registered under its type name, and the same
// object pushed twice is the same Lua value (the "tolua_ubox" table of weak
// values keyed by the pointer). Built on Lua's C API, since tolua++ itself has
// no Windows build here.
#include <tolua++.h>

#include <lua.hpp>

namespace {
// The registry's table of pushed objects, created on first use.
void pushBoxTable(lua_State* L) {
    lua_pushstring(L, "tolua_ubox");
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushstring(L, "__mode");
    lua_pushstring(L, "v");
    lua_rawset(L, -3);
    lua_setmetatable(L, -2);
    lua_pushstring(L, "tolua_ubox");
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}
}  // namespace

TOLUA_API void tolua_pushusertype(lua_State* L, void* value, const char* type) {
    if (!value) {
        lua_pushnil(L);
        return;
    }
    pushBoxTable(L);                  // ubox
    lua_pushlightuserdata(L, value);  // ubox key
    lua_rawget(L, -2);                // ubox box?
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);  // ubox
        lua_pushlightuserdata(L, value);
        *static_cast<void**>(lua_newuserdata(L, sizeof(void*))) = value;  // ubox key box
        lua_pushvalue(L, -1);
        lua_insert(L, -4);  // box ubox key box
        lua_rawset(L, -3);  // box ubox
        lua_pop(L, 1);      // box
    } else {
        lua_remove(L, -2);  // box
    }
    luaL_getmetatable(L, type ? type : "");
    if (lua_istable(L, -1)) {
        lua_setmetatable(L, -2);
    } else {
        lua_pop(L, 1);
    }
}
