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

// tolua keeps one user value per address (weakly) and hands it out again on
// the next push of that address, with the type it was last cast to and the
// fields a script stored on it. Argument objects live on the firing code's
// stack, so the next object at an address is usually another one, often of
// another class. Building a fresh user value for every call keeps a script
// from seeing a new object under an old object's type or fields, but costs an
// allocation and garbage per call.
//
// The bridge keeps instead a few user values of its own, one per depth of
// nested calls, in a registry table (its own key). For a call it points one at
// the object, resets its type to "const EventArgs" and drops its stored
// fields, and enters it in tolua's cache for the address, so the script's
// casts reach it as they would reach tolua's own. When the call returns it
// leaves the cache and points at nothing: a script that kept it reads a null
// object ("invalid 'self'") instead of a dead one, and a later push by anyone
// else gets a user value of its own.
char gPoolKey;
uint32_t gCallDepth = 0;

// Pushes tolua's address cache of the argument type (the type's own, or the
// registry's when the type has none).
void pushUserValueCache(lua_State* L, int metatable) {
    lua_pushstring(L, "tolua_ubox");
    lua_rawget(L, metatable);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushstring(L, "tolua_ubox");
        lua_rawget(L, LUA_REGISTRYINDEX);
    }
}

// Pushes the bridge's table of user values, made on first use.
void pushPool(lua_State* L) {
    lua_pushlightuserdata(L, &gPoolKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, &gPoolKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// What a call has to undo once it returns.
struct ArgsSlot {
    int cache = 0;      // stack index of tolua's cache, 0 when nothing to undo
    int userValue = 0;  // stack index of the user value lent for the call
    void* object = nullptr;
};

// Pushes the argument object for one call: the user value the scripts cast
// from, or, until the host's bindings registered the type (tolua cannot push
// a type without its metatable), the object's address as a light user value.
// Leaves what the call must undo below it on the stack.
ArgsSlot pushArgs(lua_State* L, const EventArgs& args, uint32_t depth) {
    ArgsSlot slot;
    void* object = const_cast<EventArgs*>(&args);
    luaL_getmetatable(L, kArgsType);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushlightuserdata(L, object);
        return slot;
    }
    const int metatable = lua_gettop(L);
    pushUserValueCache(L, metatable);
    const int cache = lua_gettop(L);
    if (!lua_istable(L, cache)) {
        // No cache to share: tolua's own push, as it is.
        lua_settop(L, metatable - 1);
        tolua_pushusertype(L, object, kArgsType);
        return slot;
    }

    // The address is being handed to a script already (a nested fire of the
    // same object): it keeps its user value, as tolua would have it.
    lua_pushlightuserdata(L, object);
    lua_rawget(L, cache);
    if (lua_isuserdata(L, -1)) {
        pushPool(L);
        lua_pushvalue(L, -2);
        lua_rawget(L, -2);
        const bool ours = lua_toboolean(L, -1) != 0;
        lua_pop(L, 2);
        if (ours && *static_cast<void**>(lua_touserdata(L, -1)) == object) {
            lua_replace(L, metatable);
            lua_settop(L, metatable);
            return slot;
        }
        // A value left by someone else for an earlier object at this address.
        lua_pushlightuserdata(L, object);
        lua_pushnil(L);
        lua_rawset(L, cache);
    }
    lua_pop(L, 1);

    pushPool(L);
    const int pool = lua_gettop(L);
    const int index = static_cast<int>(depth);
    lua_rawgeti(L, pool, index);
    if (!lua_isuserdata(L, -1)) {
        // First call at this depth: tolua makes the value (and enters it in
        // its cache), the pool keeps it.
        lua_pop(L, 1);
        tolua_pushusertype(L, object, kArgsType);
        lua_pushvalue(L, -1);
        lua_rawseti(L, pool, index);
        lua_pushvalue(L, -1);
        lua_pushboolean(L, 1);
        lua_rawset(L, pool);
    } else {
        if (!lua_getmetatable(L, -1)) lua_pushnil(L);
        if (!lua_rawequal(L, -1, metatable)) {
            lua_pushvalue(L, metatable);
            lua_setmetatable(L, -3);
        }
        lua_pop(L, 1);
        lua_getfenv(L, -1);
        if (!lua_rawequal(L, -1, TOLUA_NOPEER)) {
            lua_pushvalue(L, TOLUA_NOPEER);
            lua_setfenv(L, -3);
        }
        lua_pop(L, 1);
        lua_pushlightuserdata(L, object);
        lua_pushvalue(L, -2);
        lua_rawset(L, cache);
        // Only once the cache holds it: when the entry cannot be made for want
        // of memory, a script that kept the value still reads a null object.
        *static_cast<void**>(lua_touserdata(L, -1)) = object;
    }
    // Stack: metatable, cache, pool, value -> cache, value, value.
    lua_replace(L, metatable + 2);
    lua_remove(L, metatable);
    lua_pushvalue(L, -1);
    slot.cache = metatable;
    slot.userValue = metatable + 1;
    slot.object = object;
    return slot;
}

// After the call: the lent value leaves tolua's cache and points at nothing.
void returnArgs(lua_State* L, const ArgsSlot& slot) {
    if (slot.cache == 0) return;
    lua_pushlightuserdata(L, slot.object);
    lua_rawget(L, slot.cache);
    const bool stillOurs = lua_rawequal(L, -1, slot.userValue) != 0;
    lua_pop(L, 1);
    if (stillOurs) {
        lua_pushlightuserdata(L, slot.object);
        lua_pushnil(L);
        lua_rawset(L, slot.cache);
    }
    *static_cast<void**>(lua_touserdata(L, slot.userValue)) = nullptr;
}

// Lending the argument (the pool, tolua's user value and cache entries) takes
// memory of the Lua heap, so the lending, the call and the return run as one
// protected call: a failed allocation comes back as an error like the
// script's own instead of a panic that ends the host.
struct CallRequest {
    const EventArgs* args;
    uint32_t depth;
    int functionRef;
    int selfRef;
};

int callProtected(lua_State* L) {
    const auto* request = static_cast<const CallRequest*>(lua_touserdata(L, 1));
    const ArgsSlot slot = pushArgs(L, *request->args, request->depth);
    const int argsIndex = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, request->functionRef);
    int argc = 1;
    if (request->selfRef != LuaFunctor::kNoRef) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, request->selfRef);
        argc = 2;
    }
    // Function (and self) go below the argument.
    lua_pushvalue(L, argsIndex);
    lua_remove(L, argsIndex);
    const int status = lua_pcall(L, argc, 0, 0);
    returnArgs(L, slot);
    // The script's error, on the top, leaves the protected call as its own.
    if (status != 0) return lua_error(L);
    return 0;
}

// lua_cpcall makes a closure of its function at every call: garbage for each
// fire. The protected function is made once per state instead (under
// lua_cpcall, as making it allocates) and kept in the registry, where fetching
// it allocates nothing.
char gCallKey;

int storeCallFunction(lua_State* L) {
    lua_pushlightuserdata(L, &gCallKey);
    lua_pushcfunction(L, callProtected);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

// Pushes the protected function, or answers false with the error pushed.
bool pushCallFunction(lua_State* L) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        lua_pushlightuserdata(L, &gCallKey);
        lua_rawget(L, LUA_REGISTRYINDEX);
        if (lua_iscfunction(L, -1)) return true;
        lua_pop(L, 1);
        if (attempt == 0 && lua_cpcall(L, storeCallFunction, nullptr) != 0) return false;
    }
    lua_pushnil(L);
    return false;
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

bool LuaFunctor::bind() {
    // A failed lookup binds nil: every call then fails as a script error. The
    // lookup is not retried, but for a lookup that found no memory: that one
    // leaves the functor unbound, for the next call to try again.
    BindRequest request{&functionName_, LUA_REFNIL};
    const int top = lua_gettop(state_);
    if (const int status = lua_cpcall(state_, bindProtected, &request); status != 0) {
        const char* error = lua_tostring(state_, -1);
        CTRL_LOG(kLogError, error << reportName_);
        lua_settop(state_, top);
        if (status == LUA_ERRMEM) return false;
        request.ref = LUA_REFNIL;
    }
    functionRef_ = request.ref;
    needsBinding_ = false;
    functionName_.clear();
    return true;
}

bool LuaFunctor::operator()(const EventArgs& args) {
    lua_State* L = state_;
    if (!L) return false;
    if (needsBinding_ && !bind()) return false;

    // Room for the protected function and its argument; the lending and the
    // call run in the protected function's own frame, which has the room Lua
    // grants every C function (LUA_MINSTACK), more than they use.
    const int top = lua_gettop(L);
    if (!lua_checkstack(L, 2)) {
        CTRL_LOG(kLogError, "stack overflow " << reportName_);
        return false;
    }
    // Calls nest when a script's call fires another event: each depth lends
    // its own user value.
    struct Depth {
        Depth() noexcept { ++gCallDepth; }
        ~Depth() { --gCallDepth; }
    } depth;
    CallRequest request{&args, gCallDepth, functionRef_, selfRef_};
    bool ok = pushCallFunction(L);
    if (ok) {
        lua_pushlightuserdata(L, &request);
        ok = lua_pcall(L, 1, 0, 0) == 0;
    }
    if (!ok) {
        const char* error = lua_tostring(L, -1);
        CTRL_LOG(kLogError, error << reportName_);
    }
    lua_settop(L, top);
    return ok;
}
