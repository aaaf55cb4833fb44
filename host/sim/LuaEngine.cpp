/*
 * Runs script functions by name in a Lua state and records what was asked. callFunction decodes
 * the raw argument values, records the call, and leaves the Lua work to callOnStack, which pushes
 * the arguments and makes a protected call. Both restore the stack to the height it had on entry,
 * so repeated calls leave nothing behind. All states share one counting allocator, whose totals
 * are process-wide.
 */
#include "host/sim/LuaEngine.h"
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "host/morvek/StandIn.h"
#include "host/sim/ScriptBindings.h"
#include "morvek/Lua.h"
#include "morvek/Trace.h"

namespace standin {
namespace {
constexpr const char* kSource = "host\\sim\\LuaEngine";
constexpr uint32_t kLevelError = 8;

uint32_t readU32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void hostError(const std::string& text, uint32_t line) {
    // The host's own errors are written whatever the mask holds.
    qen::trace(("ERROR: " + text + "\n").c_str(), kLevelError, kSource, line);
}

std::atomic<uint64_t> gLuaAllocations{0};
std::atomic<uint64_t> gLuaFrees{0};
std::atomic<int64_t> gLuaBytesLive{0};

// Lua's own allocator contract (realloc with free at size 0), counted, so
// benchmarks can tell the script engine's allocations from the library's.
void* countingAlloc(void*, void* block, std::size_t oldSize, std::size_t newSize) {
    if (newSize == 0) {
        if (block) {
            gLuaFrees.fetch_add(1, std::memory_order_relaxed);
            gLuaBytesLive.fetch_sub(static_cast<int64_t>(oldSize), std::memory_order_relaxed);
        }
        std::free(block);
        return nullptr;
    }
    // When realloc fails the old block is still valid and owned by Lua, so null is returned with
    // the counters untouched.
    void* moved = std::realloc(block, newSize);
    if (!moved) return nullptr;
    gLuaAllocations.fetch_add(1, std::memory_order_relaxed);
    // Only the change in size is added: growing a block from 40 to 64 bytes adds 24, a new block
    // its full size.
    gLuaBytesLive.fetch_add(static_cast<int64_t>(newSize) - static_cast<int64_t>(block ? oldSize : 0),
                            std::memory_order_relaxed);
    return moved;
}

// As the auxiliary library's own state has it: an error outside any
// protected call ends the program with its message.
int panic(lua_State* L) {
    const char* message = lua_tostring(L, -1);
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", message ? message : "?");
    return 0;
}
}  // namespace

// The three counters are read one after another, so while another thread runs Lua they may not
// belong to the same instant.
LuaAllocCounters luaAllocCounters() {
    LuaAllocCounters c;
    c.allocations = gLuaAllocations.load(std::memory_order_relaxed);
    c.frees = gLuaFrees.load(std::memory_order_relaxed);
    c.bytesLive = gLuaBytesLive.load(std::memory_order_relaxed);
    return c;
}

LuaEngine::LuaEngine() {
    L_ = lua_newstate(countingAlloc, nullptr);
    // Without a state the engine still records calls, but callFunction answers false for each.
    if (!L_) return;
    lua_atpanic(L_, panic);
    luaL_openlibs(L_);
    openScriptBindings(L_);
}

LuaEngine::~LuaEngine() {
    if (L_) lua_close(L_);
}

void LuaEngine::enterGame() {
    noteHostCall("lua enterGame");
    // Counted before the hook runs, so the hook already sees this call in the total.
    ++enterGames_;
    if (enterGameHook_) enterGameHook_();
}

// The low byte of the head is the type and the upper 24 bits are the text length: 0x00000504 is
// type 4 with 5 bytes of text. Unknown types keep only their type and are later pushed as nil.
ScriptValue LuaEngine::decode(const unsigned char* value) {
    ScriptValue v;
    const uint32_t head = readU32(value);
    const unsigned char* payload = value + kPayloadOffset;
    v.type = static_cast<uint8_t>(head & 0xFFu);
    const uint32_t length = head >> 8;
    switch (v.type) {
        case 2:
            v.number = readU32(payload);
            break;
        case 3:
            // The low half comes first in the payload.
            v.number = static_cast<uint64_t>(readU32(payload)) | (static_cast<uint64_t>(readU32(payload + 4)) << 32);
            break;
        case 4:
            if (length < kInlineLimit) {
                // Inline, NUL-terminated; never read past the payload.
                const char* text = reinterpret_cast<const char*>(payload);
                // The text ends at its NUL or at the stated length, whichever comes first.
                std::size_t n = strnlen(text, kInlineLimit);
                if (n > length) n = length;
                v.text.assign(text, n);
            } else {
                const char* heap = nullptr;
                // Longer texts hold a pointer in the payload, which must be good for length bytes.
                // It is copied out bytewise because the raw buffer promises no alignment.
                std::memcpy(&heap, payload, sizeof heap);
                if (heap) v.text.assign(heap, length);
            }
            break;
        default:
            break;
    }
    return v;
}

bool LuaEngine::callFunction(const char* name, const EventValue* values, int32_t count, void*, void*) {
    if (!name) return false;
    noteHostCall(std::string("lua call ") + name);
    // An unusable argument list does not refuse the call; it goes ahead with no arguments.
    if (count < 0 || (count > 0 && !values)) count = 0;
    ScriptCall call;
    call.name = name;
    const auto* raw = reinterpret_cast<const unsigned char*>(values);
    for (int32_t i = 0; i < count; ++i) call.values.push_back(decode(raw + static_cast<std::size_t>(i) * kValueSize));
    // Recorded before the state and the function are checked, so calls that cannot be made are
    // listed too. The local copy is used from here on, since a script that calls back into the
    // engine can make the list reallocate.
    calls_.push_back(call);
    if (!L_) return false;

    const int top = lua_gettop(L_);
    try {
        return callOnStack(name, call, count, top);
    } catch (...) {
        // An error outside the protected call (a metamethod of the globals, say).
        lua_settop(L_, top);
        hostError(std::string("LuaEngine::callFunction ") + name + ": error outside the call", __LINE__);
        return false;
    }
}

bool LuaEngine::callOnStack(const char* name, const ScriptCall& call, int32_t count, int top) {
    lua_getglobal(L_, name);
    // A missing function is an ordinary false, with no error line.
    if (lua_type(L_, -1) != LUA_TFUNCTION) {
        lua_settop(L_, top);
        return false;
    }
    if (!lua_checkstack(L_, count + 1)) {
        lua_settop(L_, top);
        hostError(std::string("LuaEngine::callFunction ") + name + ": too many arguments", __LINE__);
        return false;
    }
    for (const ScriptValue& v : call.values) {
        switch (v.type) {
            case 2:
            case 3:
                // A Lua number is a double by default, so 64-bit values above 2^53 may be rounded.
                lua_pushnumber(L_, static_cast<lua_Number>(v.number));
                break;
            case 4:
                lua_pushlstring(L_, v.text.data(), v.text.size());
                break;
            default:
                lua_pushnil(L_);
                break;
        }
    }
    const int rc = lua_pcall(L_, count, 0, 0);
    bool ok = rc == 0;
    if (!ok) {
        const char* message = lua_tostring(L_, -1);
        hostError(std::string("LuaEngine::callFunction ") + name + ": " + (message ? message : "(no message)"),
                  __LINE__);
    }
    // Dropped only after the message is written, because its text belongs to the string on the Lua
    // stack.
    lua_settop(L_, top);
    return ok;
}
}  // namespace standin
