// A script subscriber: a Lua function held by a registry reference, or looked
// up once by its (possibly dotted) global name at the first call.
#pragma once
#include <string>

struct lua_State;
class EventArgs;

class LuaFunctor {
public:
    static constexpr int kNoRef = -2;  // no registry reference held

    // Bound at once to registry references (kNoRef for no self value). Takes
    // ownership of the references.
    LuaFunctor(lua_State* state, int functionRef, int selfRef) noexcept;
    // Late-bound: the name ("f" or "a.b.f") is looked up at the first call.
    LuaFunctor(lua_State* state, const std::string& name, int selfRef);
    // A copy of a bound functor takes references of its own to the same
    // values, so each copy releases only what it holds.
    LuaFunctor(const LuaFunctor& other);
    LuaFunctor& operator=(const LuaFunctor&) = delete;
    ~LuaFunctor();

    // Calls the function with the argument object; true when the call ran
    // without error. An error is logged and answers false.
    bool operator()(const EventArgs& args);

    bool needsBinding() const noexcept { return needsBinding_; }
    const std::string& reportName() const noexcept { return reportName_; }

private:
    bool bind();  // false: no memory for the lookup, still unbound

    lua_State* state_;
    int functionRef_;
    int selfRef_;
    bool needsBinding_;
    std::string functionName_;
    std::string reportName_;
};
