// The host's script engine.
#pragma once
#include <cstdint>

struct lua_State;
class EventValue;

class ILuaEngine {
public:
    virtual lua_State* getLuaState() = 0;
    // Calls the global script function with `count` values (null and 0 for none).
    virtual bool callFunction(const char* name, const EventValue* values, int32_t count, void* reserved1,
                              void* reserved2) = 0;
    // The game form has entered the game world.
    virtual void enterGame() = 0;

protected:
    ~ILuaEngine() = default;
};
