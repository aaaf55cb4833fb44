// Script subscribers against a real Lua state: late binding by (dotted) name,
// the error line, handled accumulation and the balance of the Lua stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "EventArgs.h"
#include "EventSet.h"
#include "LuaFunctor.h"
#include "host/morvek/StandIn.h"
#include "morvek/ClientGlobal.h"
#include "morvek/Lua.h"
#include "support/HostFixture.h"
#include "support/LuaTexts.h"

namespace {

const EventArgs* gExpectedArgs = nullptr;

// Lua: sameArgs(e) answers whether e is the object the test fired.
int sameArgs(lua_State* L) {
    void* p = lua_isuserdata(L, 1) ? tolua_tousertype(L, 1, nullptr) : nullptr;
    lua_pushboolean(L, p != nullptr && p == gExpectedArgs);
    return 1;
}

class LuaFunctorTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        L = host().luaState();
        ASSERT_NE(L, nullptr);
        standin::setTraceLevel(0xFFFFFFFFu);
        standin::clearTrace();
        run("calls = {}\n"
            "function record(tag) calls[#calls + 1] = tag end");
    }
    void TearDown() override {
        // Functors release their references while the state still lives.
        set.removeAllEvents();
        HostFixture::TearDown();
    }

    void run(const std::string& code) { ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1); }

    // The tags the scripts recorded, in order.
    std::vector<std::string> calls() {
        std::vector<std::string> out = luatest::textList(L, "calls");
        run("calls = {}");
        return out;
    }

    // Fires with a balanced-stack check; answers args.handled.
    bool fire(const std::string& name, bool handledBefore = false) {
        const int top = lua_gettop(L);
        EventArgs args;
        args.handled = handledBefore;
        set.fireEvent(name, args);
        EXPECT_EQ(lua_gettop(L), top) << "the fire left the Lua stack unbalanced";
        return args.handled;
    }

    std::vector<standin::TraceLine> errorLines() const {
        std::vector<standin::TraceLine> out;
        for (const auto& line : standin::traceLines())
            if (line.source == "..\\Src\\LuaFunctor") out.push_back(line);
        return out;
    }

    lua_State* L = nullptr;
    EventSet set;
};

using Tags = std::vector<std::string>;

TEST_F(LuaFunctorTest, LookupRaisingAnErrorIsContainedAndLogged) {
    // A strict-globals guard: reading an undeclared global raises an error.
    run("setmetatable(_G, { __index = function(t, k) error('undeclared ' .. k, 2) end })\n"
        "guarded = setmetatable({}, { __index = function(t, k) error('no field ' .. k, 2) end })");
    const char* names[] = {"Undeclared", "guarded.field.f", "guarded.f"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EventSet local;
        local.subscribeScriptedEvent("OnTest", name);
        standin::clearTrace();
        const int top = lua_gettop(L);
        EventArgs args;
        local.fireEvent("OnTest", args);
        EXPECT_EQ(lua_gettop(L), top);
        EXPECT_FALSE(args.handled);
        const auto lines = errorLines();
        ASSERT_FALSE(lines.empty());
        const std::string tail = std::string(name) + "\n";
        for (const auto& line : lines) EXPECT_EQ(line.text.substr(line.text.size() - tail.size()), tail) << line.text;
        standin::clearTrace();
        local.fireEvent("OnTest", args);
        EXPECT_EQ(errorLines().size(), 1u) << "later calls fail as calls of nil";
        EXPECT_EQ(lua_gettop(L), top);
    }
    run("setmetatable(_G, nil)");
}

TEST_F(LuaFunctorTest, ErrorWithoutTextStillLogsTheName) {
    run("function BadTable(e) error({}) end");
    set.subscribeScriptedEvent("OnTest", "BadTable");
    EXPECT_FALSE(fire("OnTest"));
    const auto lines = errorLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "ERROR: BadTable\n");
}

TEST_F(LuaFunctorTest, ScriptReceivesTheArgumentObjectItself) {
    tolua_open(L);
    tolua_usertype(L, "EventArgs");  // what the host's bindings register for the scripts
    lua_register(L, "sameArgs", sameArgs);
    run("function Check(e) record(tostring(sameArgs(e))) end");
    set.subscribeScriptedEvent("OnTest", "Check");
    EventArgs args;
    gExpectedArgs = &args;
    set.fireEvent("OnTest", args);
    gExpectedArgs = nullptr;
    EXPECT_EQ(calls(), (Tags{"true"}));
}

TEST_F(LuaFunctorTest, ScriptSubscribingDuringTheFireRunsFromTheNextFire) {
    struct SubscribeFromScript {
        EventSet* set;
        bool operator()(const EventArgs&) {
            set->subscribeScriptedEvent("OnTest", "Added");
            return true;
        }
    };
    run("function Added(e) record('added') end");
    set.subscribeEvent("OnTest", 1, SubscriberSlot::fromFunctor(SubscribeFromScript{&set}));
    fire("OnTest");
    EXPECT_TRUE(calls().empty());
    fire("OnTest");
    EXPECT_EQ(calls(), (Tags{"added"}));
}

EventSet* gRemovingSet = nullptr;

// Lua: removeTestEvent() removes "OnTest" from the set under test, as an
// exported function that ends a feature's events does.
int removeTestEvent(lua_State*) {
    if (gRemovingSet) gRemovingSet->removeEvent("OnTest");
    return 0;
}

// The script's functor is still running when its event goes: its error line
// (which reads the functor's name) is written, and the later subscriber of
// the removed event does not run.
TEST_F(LuaFunctorTest, ScriptThatRemovesItsEventDuringTheFireStillReportsItsError) {
    lua_register(L, "removeTestEvent", removeTestEvent);
    run("function RemoveThenFail(e) removeTestEvent(); error('after removal') end\n"
        "function Later(e) record('later') end");
    gRemovingSet = &set;
    Connection first = set.subscribeScriptedEvent("OnTest", 1, "RemoveThenFail");
    set.subscribeScriptedEvent("OnTest", 2, "Later");
    EXPECT_FALSE(fire("OnTest"));
    gRemovingSet = nullptr;
    EXPECT_FALSE(set.isEventPresent("OnTest"));
    EXPECT_FALSE(first->connected());
    EXPECT_TRUE(calls().empty());
    const auto lines = errorLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("after removal"), std::string::npos) << lines[0].text;
    const std::string tail = "RemoveThenFail\n";
    EXPECT_EQ(lines[0].text.substr(lines[0].text.size() - tail.size()), tail) << lines[0].text;
}

TEST_F(LuaFunctorTest, FunctorBoundByReferenceReleasesItAndCopiesHoldTheirOwn) {
    run("function ByRef(e) record('byref') end");
    lua_getglobal(L, "ByRef");
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    {
        LuaFunctor functor(L, ref, LuaFunctor::kNoRef);
        LuaFunctor copy(functor);
        EventArgs args;
        EXPECT_TRUE(copy(args));
        EXPECT_TRUE(functor(args));
    }
    // Both references are gone: the registry slot is free again.
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    EXPECT_FALSE(lua_isfunction(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(calls(), (Tags{"byref", "byref"}));
}

TEST_F(LuaFunctorTest, SelfValueIsPassedFirst) {
    run("obj = { name = 'self' }\n"
        "function Method(self, e) record(self.name) end");
    lua_getglobal(L, "Method");
    const int fn = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_getglobal(L, "obj");
    const int self = luaL_ref(L, LUA_REGISTRYINDEX);
    LuaFunctor functor(L, fn, self);
    EventArgs args;
    EXPECT_TRUE(functor(args));
    EXPECT_EQ(calls(), (Tags{"self"}));
}

TEST_F(LuaFunctorTest, CopyOfABoundLateFunctorKeepsTheFunction) {
    run("function Late(e) record('late') end");
    LuaFunctor functor(L, std::string("Late"), LuaFunctor::kNoRef);
    EventArgs args;
    EXPECT_TRUE(functor(args));
    EXPECT_FALSE(functor.needsBinding());
    {
        LuaFunctor copy(functor);
        run("Late = nil");
        EXPECT_TRUE(copy(args));
    }
    EXPECT_TRUE(functor(args)) << "the copy released only its own reference";
    EXPECT_EQ(calls(), (Tags{"late", "late", "late"}));
}

// Wraps the state's allocator: the n-th request for a block or a larger one
// after arming fails, as it would when the heap is exhausted.
struct FailingAllocator {
    lua_Alloc inner = nullptr;
    void* innerData = nullptr;
    int countdown = 0;  // 0: disarmed
    bool failed = false;

    static void* alloc(void* data, void* block, std::size_t oldSize, std::size_t newSize) {
        auto* self = static_cast<FailingAllocator*>(data);
        if (newSize > oldSize && self->countdown > 0 && --self->countdown == 0) {
            self->failed = true;
            return nullptr;
        }
        return self->inner(self->innerData, block, oldSize, newSize);
    }
};

TEST_F(LuaFunctorTest, FailedAllocationWhileLendingTheArgumentIsAScriptErrorNotAPanic) {
    // The argument type registered: the fire lends a pooled user value.
    tolua_open(L);
    tolua_usertype(L, "EventArgs");
    tolua_usertype(L, "const EventArgs");
    lua_register(L, "sameArgs", sameArgs);
    run("function Check(e) record(tostring(sameArgs(e))) end");
    set.subscribeScriptedEvent("OnTest", "Check");

    FailingAllocator failing;
    failing.inner = lua_getallocf(L, &failing.innerData);
    lua_setallocf(L, &FailingAllocator::alloc, &failing);
    int failures = 0;
    // Each allocation of the first fire fails in turn, until one runs through.
    for (int n = 1; n < 200; ++n) {
        standin::clearTrace();
        failing.failed = false;
        failing.countdown = n;
        EventArgs args;
        gExpectedArgs = &args;
        const int top = lua_gettop(L);
        set.fireEvent("OnTest", args);
        gExpectedArgs = nullptr;
        failing.countdown = 0;
        EXPECT_EQ(lua_gettop(L), top);
        if (!failing.failed) {
            EXPECT_EQ(calls(), (Tags{"true"})) << "the run without a failure";
            break;
        }
        ++failures;
        const auto lines = errorLines();
        ASSERT_EQ(lines.size(), 1u) << "failing allocation " << n;
        EXPECT_EQ(lines[0].text, "ERROR: not enough memoryCheck\n") << "failing allocation " << n;
        calls();
    }
    lua_setallocf(L, failing.inner, failing.innerData);
    EXPECT_GE(failures, 3) << "the pool, the user value and its cache entry are made by the first fire";

    // Whatever the failures left, the next fires lend the object itself.
    EventArgs args;
    gExpectedArgs = &args;
    set.fireEvent("OnTest", args);
    set.fireEvent("OnTest", args);
    gExpectedArgs = nullptr;
    EXPECT_EQ(calls(), (Tags{"true", "true"}));
}

TEST(ScriptSubscriptionWithoutHost, GivesAnInvalidHandle) {
    if (qen::getClientGlobal() != nullptr) GTEST_SKIP() << "a client global is installed";
    EventSet set;
    Connection c = set.subscribeScriptedEvent("OnTest", "Anything");
    EXPECT_FALSE(c.isValid());
    Connection g = set.subscribeScriptedEvent("OnTest", 3, "Anything");
    EXPECT_FALSE(g.isValid());
}

}  // namespace
