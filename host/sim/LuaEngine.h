// The host's script engine: a real Lua 5.1 state. Calls by name are recorded,
// then made when the global function exists; errors become trace lines.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>
#include "client/ILuaEngine.h"
#include "host/sim/StandInHost.h"

namespace standin {
// What the script engine's Lua state has asked of its allocator since the
// process started (every state of the stand-in counts into the same totals).
struct LuaAllocCounters {
    uint64_t allocations = 0;  // new blocks and moves to a larger or smaller block
    uint64_t frees = 0;
    int64_t bytesLive = 0;
};
LuaAllocCounters luaAllocCounters();

class LuaEngine final : public ILuaEngine {
public:
    // The layout of one EventValue as the host reads it, on every platform.
    static constexpr std::size_t kValueSize = 260;
    static constexpr std::size_t kPayloadOffset = 4;
    static constexpr uint32_t kInlineLimit = 256;  // shorter texts are inline

    LuaEngine();
    ~LuaEngine();
    LuaEngine(const LuaEngine&) = delete;
    LuaEngine& operator=(const LuaEngine&) = delete;

    lua_State* getLuaState() override { return L_; }
    // True when the function existed and ran without error.
    bool callFunction(const char* name, const EventValue* values, int32_t count, void* reserved1,
                      void* reserved2) override;
    // Recorded; then the hook (the stand-in host's world) hears of it.
    void enterGame() override;
    void setEnterGameHook(std::function<void()> hook) { enterGameHook_ = std::move(hook); }
    uint32_t enterGameCalls() const { return enterGames_; }

    // One value read from its raw bytes.
    static ScriptValue decode(const unsigned char* value);

    const std::vector<ScriptCall>& calls() const { return calls_; }
    void clearRecords() { calls_.clear(); }

private:
    bool callOnStack(const char* name, const ScriptCall& call, int32_t count, int top);

    lua_State* L_ = nullptr;
    std::vector<ScriptCall> calls_;
    std::function<void()> enterGameHook_;
    uint32_t enterGames_ = 0;
};
}  // namespace standin
