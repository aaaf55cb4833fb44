#define CTRL_SOURCE "..\\Src\\LuaFunctor"
#include "LuaFunctor.h"

#include "EventArgs.h"
#include "Log.h"
#include "morvek/Lua.h"

namespace {
// Pushes exactly one value: the function named `name` (table parts separated
// by '.'), or nil when a part is missing, so a binding always takes a
// reference of its own lookup and the stack is otherwise left as it was.
void pushNamedFunction(lua_State* L, const std::string& name) {
    const int top = lua_gettop(L);
    const std::string::size_type firstDot = name.find('.');
    if (firstDot == std::string::npos) {
        lua_pushlstring(L, name.data(), name.size());
        lua_gettable(L, LUA_GLOBALSINDEX);
        if (lua_type(L, -1) != LUA_TFUNCTION) {
            lua_settop(L, top);
            lua_pushnil(L);
        }
        return;
    }
    lua_pushlstring(L, name.data(), firstDot);
    lua_gettable(L, LUA_GLOBALSINDEX);
    if (lua_type(L, -1) != LUA_TTABLE) {
        lua_settop(L, top);
        lua_pushnil(L);
        return;
    }
    std::string::size_type start = firstDot + 1;
    for (std::string::size_type dot = name.find('.', start); dot != std::string::npos; dot = name.find('.', start)) {
        lua_pushlstring(L, name.data() + start, dot - start);
        lua_gettable(L, -2);
        if (lua_type(L, -1) != LUA_TTABLE) {
            lua_settop(L, top);
            lua_pushnil(L);
            return;
        }
        lua_remove(L, -2);
        start = dot + 1;
    }
    lua_pushlstring(L, name.data() + start, name.size() - start);
    lua_gettable(L, -2);
    lua_remove(L, -2);
}

// A reference of its own to the value behind `ref`.
int duplicateRef(lua_State* L, int ref) {
    if (!L || ref == LuaFunctor::kNoRef || ref == LUA_REFNIL) return ref;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}
// The lookup runs protected: a metamethod of the globals or of a table on the
// way (a strict-globals guard, say) may raise an error, which must not unwind
// into the host outside any protected call.
struct BindRequest {
    const std::string* name;
    int ref;
};

int bindProtected(lua_State* L) {
    auto* request = static_cast<BindRequest*>(lua_touserdata(L, 1));
    pushNamedFunction(L, *request->name);
    request->ref = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

constexpr const char* kArgsType = "const EventArgs";

// tolua keeps one user value per address, with the type it was last cast to.
// Argument objects live on the firing code's stack, so a later object of
// another class can sit at the same address: drop the cached value first, or
// the script would see the new object under the old object's type.
void forgetCachedUserValue(lua_State* L, void* object) {
    luaL_getmetatable(L, kArgsType);
    lua_pushstring(L, "tolua_ubox");
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushstring(L, "tolua_ubox");
        lua_rawget(L, LUA_REGISTRYINDEX);
    }
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, object);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 2);
}

// The argument object itself as the tolua user value the scripts cast from.
// tolua cannot push a type that was never registered (it reads the missing
// metatable), so until the host's bindings registered it the script gets the
// object's address as a light user value.
void pushArgs(lua_State* L, const EventArgs& args) {
    void* object = const_cast<EventArgs*>(&args);
    luaL_getmetatable(L, kArgsType);
    const bool registered = lua_type(L, -1) == LUA_TTABLE;
    lua_pop(L, 1);
    if (registered) {
        forgetCachedUserValue(L, object);
        tolua_pushusertype(L, object, kArgsType);
    } else {
        lua_pushlightuserdata(L, object);
    }
}
}  // namespace

static_assert(LuaFunctor::kNoRef == LUA_NOREF, "no reference is Lua's own LUA_NOREF");

LuaFunctor::LuaFunctor(lua_State* state, int functionRef, int selfRef) noexcept
    : state_(state), functionRef_(functionRef), selfRef_(selfRef), needsBinding_(false) {}

LuaFunctor::LuaFunctor(lua_State* state, const std::string& name, int selfRef)
    : state_(state),
      functionRef_(kNoRef),
      selfRef_(selfRef),
      needsBinding_(true),
      functionName_(name),
      reportName_(name) {}

LuaFunctor::LuaFunctor(const LuaFunctor& other)
    : state_(other.state_),
      functionRef_(duplicateRef(other.state_, other.functionRef_)),
      selfRef_(duplicateRef(other.state_, other.selfRef_)),
      needsBinding_(other.needsBinding_),
      functionName_(other.functionName_),
      reportName_(other.reportName_) {}

LuaFunctor::~LuaFunctor() {
    if (!state_) return;
    if (selfRef_ != kNoRef) luaL_unref(state_, LUA_REGISTRYINDEX, selfRef_);
    if (functionRef_ != kNoRef) luaL_unref(state_, LUA_REGISTRYINDEX, functionRef_);
}

void LuaFunctor::bind() {
    // A failed lookup binds nil: every call then fails as a script error. The
    // lookup is not retried.
    BindRequest request{&functionName_, LUA_REFNIL};
    const int top = lua_gettop(state_);
    if (lua_cpcall(state_, bindProtected, &request) != 0) {
        const char* error = lua_tostring(state_, -1);
        CTRL_LOG(kLogError, error << reportName_);
        lua_settop(state_, top);
        request.ref = LUA_REFNIL;
    }
    functionRef_ = request.ref;
    needsBinding_ = false;
    functionName_.clear();
}

bool LuaFunctor::operator()(const EventArgs& args) {
    lua_State* L = state_;
    if (!L) return false;
    if (needsBinding_) bind();

    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, functionRef_);
    int argc = 1;
    if (selfRef_ != kNoRef) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, selfRef_);
        argc = 2;
    }
    pushArgs(L, args);
    if (lua_pcall(L, argc, 0, 0) == 0) return true;

    const char* error = lua_tostring(L, -1);
    CTRL_LOG(kLogError, error << reportName_);
    lua_settop(L, top);
    return false;
}
