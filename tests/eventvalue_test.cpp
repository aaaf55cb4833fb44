// Arguments of direct script calls, and the calls by name reaching Lua.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include "EventValue.h"
#include "host/morvek/StandIn.h"
#include "host/sim/StandInHost.h"
#include "morvek/ClientGlobal.h"
#include "morvek/Lua.h"
#include "support/HostFixture.h"

namespace {

// Tests read a counter before and after a step and compare the difference, so blocks that are
// already live do not disturb the result.
class EventValueTest : public HostFixture {
protected:
    int64_t blocks() const { return standin::allocCounters().blocksLive; }
    uint64_t allocations() const { return standin::allocCounters().allocations; }
};

TEST_F(EventValueTest, ConstructedValueIsTheNumberZero) {
    EventValue v;
    EXPECT_EQ(v.type(), EventValue::kNumber);
    EXPECT_EQ(v.length(), 0u);
    EXPECT_EQ(v.asNumber(), 0u);
}

// Each value uses its full width, so losing or swapping any part of it changes the result.
TEST_F(EventValueTest, NumbersKeepAllTheirBits) {
    EventValue i;
    i.setInt(0xFFFFFFFFu);
    EXPECT_EQ(i.type(), EventValue::kInt);
    EXPECT_EQ(i.asInt(), 0xFFFFFFFFu);
    EventValue n;
    // The low word comes first: 0x89ABCDEF fills bits 0 to 31 and 0x01234567 bits 32 to 63, which
    // gives 0x0123456789ABCDEF.
    n.setNumber(0x89ABCDEFu, 0x01234567u);
    EXPECT_EQ(n.type(), EventValue::kNumber);
    EXPECT_EQ(n.asNumber(), 0x0123456789ABCDEFull);
}

TEST_F(EventValueTest, TextsUpTo255StayInlineLongerOnesGoToTheHeapAndAreFreed) {
    struct Case {
        std::size_t length;
        uint64_t heapBlocks;
    };
    // 255 and 256 sit on either side of the inline limit. 1000 shows that a longer text still
    // takes a single block.
    const Case cases[] = {{0, 0}, {1, 0}, {255, 0}, {256, 1}, {1000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'q');
        const int64_t blocksBefore = blocks();
        const uint64_t allocationsBefore = allocations();
        {
            // The inner scope ends the value's life before the last check, so the live count there
            // includes the destructor's work.
            EventValue v;
            ASSERT_TRUE(v.setString(text.c_str()));
            EXPECT_EQ(v.type(), EventValue::kString);
            EXPECT_EQ(v.length(), c.length);
            EXPECT_EQ(std::string(v.text()), text);
            EXPECT_EQ(allocations() - allocationsBefore, c.heapBlocks);
            EXPECT_EQ(blocks() - blocksBefore, static_cast<int64_t>(c.heapBlocks));
        }
        EXPECT_EQ(blocks(), blocksBefore) << "the destructor frees the heap text";
    }
}

TEST_F(EventValueTest, NullTextIsTheEmptyString) {
    EventValue v;
    // Null counts as success and yields a readable empty text, unlike a failed allocation, which
    // answers false.
    EXPECT_TRUE(v.setString(nullptr));
    EXPECT_EQ(v.type(), EventValue::kString);
    EXPECT_EQ(v.length(), 0u);
    EXPECT_STREQ(v.text(), "");
}

TEST_F(EventValueTest, LongTextWithoutMemoryBecomesTheEmptyString) {
    const std::string text(300, 'z');
    const int64_t blocksBefore = blocks();
    {
        EventValue v;
        // 300 characters exceed the inline limit of 255, so setString has to allocate, and that
        // allocation is the one made to fail.
        standin::failAllocationAfter(1);
        EXPECT_FALSE(v.setString(text.c_str()));
        // Failing is switched off again before the checks, so it cannot hit an allocation outside
        // setString.
        standin::failAllocationAfter(0);
        EXPECT_EQ(v.type(), EventValue::kString);
        EXPECT_EQ(v.length(), 0u);
        EXPECT_STREQ(v.text(), "");
    }
    EXPECT_EQ(blocks(), blocksBefore);
}

// Covers both ways off the heap: to an inline text and to an integer. The counts inside the scope
// are taken while the value still lives, so the setter itself must have freed the block.
TEST_F(EventValueTest, SettingAgainReleasesAnEarlierHeapText) {
    const std::string text(400, 'a');
    const int64_t blocksBefore = blocks();
    {
        EventValue v;
        v.setString(text.c_str());
        v.setString("short");
        EXPECT_EQ(blocks(), blocksBefore);
        EXPECT_STREQ(v.text(), "short");
        v.setString(text.c_str());
        v.setInt(9);
        EXPECT_EQ(blocks(), blocksBefore);
        EXPECT_EQ(v.asInt(), 9u);
    }
    // The value ends as an integer, so its destructor has no text to free and must leave the count
    // as it was.
    EXPECT_EQ(blocks(), blocksBefore);
}

// Ten characters too many are cut, and setString still answers true. The strlen check shows that
// the terminator stands right behind the last kept character.
TEST_F(EventValueTest, OverLongTextIsClampedToWhatTheHeadWordCanSay) {
    const std::string text(static_cast<std::size_t>(EventValue::kMaxLength) + 10, 'L');
    EventValue v;
    ASSERT_TRUE(v.setString(text.c_str()));
    EXPECT_EQ(v.length(), EventValue::kMaxLength);
    EXPECT_EQ(v.type(), EventValue::kString);
    EXPECT_EQ(std::strlen(v.text()), EventValue::kMaxLength);
    EXPECT_EQ(std::memcmp(v.text(), text.data(), 64), 0);
}

// Probe is a global Lua function that stores its arguments in the table got. A test calls it by
// name through callScriptFunction and then reads got from the same Lua state.
class ScriptCallTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        L = host().luaState();
        ASSERT_NE(L, nullptr);
        // select('#', ...) counts the arguments passed, nil ones included, which the length of the
        // table would not do reliably. Setting got to nil first lets gotCount tell "never called"
        // from "called with nothing".
        ASSERT_EQ(luaL_dostring(L,
                                "got = nil\n"
                                "function Probe(...) got = {n = select('#', ...), ...} end"),
                  0);
    }
    // got[index] of the last call.
    void pushGot(int index) {
        // Leaves exactly one value on the Lua stack: lua_remove takes the table out from under the
        // element. The caller reads it at -1 and pops it.
        lua_getglobal(L, "got");
        ASSERT_TRUE(lua_istable(L, -1));
        lua_rawgeti(L, -1, index);
        lua_remove(L, -2);
    }
    // Answers -1 if Probe has not run, and 0 if it ran without arguments. The stack is left as it
    // was found.
    int gotCount() {
        lua_getglobal(L, "got");
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            return -1;
        }
        lua_getfield(L, -1, "n");
        const int n = static_cast<int>(lua_tointeger(L, -1));
        lua_pop(L, 2);
        return n;
    }
    lua_State* L = nullptr;
};

TEST_F(ScriptCallTest, IntegerNumberAndCodePage936TextReachTheFunctionIntact) {
    const std::string gbk = standin::utf8ToGbk("正在连接服务器，请稍候...");
    // An empty conversion result would make the later text comparison pass without testing
    // anything.
    ASSERT_FALSE(gbk.empty());
    const std::string longText(300, 'w');
    EventValue values[4];
    values[0].setInt(123456);
    values[1].setNumber(0x00000005u, 0x00000002u);  // 2^33 + 5, above 32 bits
    values[2].setString(gbk.c_str());
    values[3].setString(longText.c_str());
    // Drops calls recorded earlier, so the single entry expected below is this one.
    host().clearRecords();
    callScriptFunction("Probe", values, 4);

    EXPECT_EQ(gotCount(), 4);
    pushGot(1);
    EXPECT_EQ(lua_tonumber(L, -1), 123456.0);
    lua_pop(L, 1);
    pushGot(2);
    // 2 * 4294967296 + 5 = 8589934597. A double holds whole numbers exactly up to 2^53, so Lua's
    // number loses nothing here.
    EXPECT_EQ(lua_tonumber(L, -1), 8589934597.0);
    lua_pop(L, 1);
    pushGot(3);
    std::size_t n = 0;
    // The length comes from Lua, so the comparison covers every byte. The pointer is only good
    // while the value is on the stack, hence the copy before lua_pop.
    const char* s = lua_tolstring(L, -1, &n);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s, n), gbk);
    lua_pop(L, 1);
    pushGot(4);
    s = lua_tolstring(L, -1, &n);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s, n), longText);
    lua_pop(L, 1);

    // The host's own record of the call must agree with what Lua received. Types 2, 3 and 4 belong
    // to values set by setInt, setNumber and setString.
    const auto& calls = host().scriptCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "Probe");
    ASSERT_EQ(calls[0].values.size(), 4u);
    EXPECT_EQ(calls[0].values[0].type, 2);
    EXPECT_EQ(calls[0].values[0].number, 123456u);
    EXPECT_EQ(calls[0].values[1].type, 3);
    EXPECT_EQ(calls[0].values[1].number, 0x200000005ull);
    EXPECT_EQ(calls[0].values[2].type, 4);
    EXPECT_EQ(calls[0].values[2].text, gbk);
    EXPECT_EQ(calls[0].values[3].text, longText);
}

TEST_F(ScriptCallTest, CallWithoutArgumentsPassesNone) {
    host().clearRecords();
    callScriptFunction("Probe");
    // 0 rather than -1 proves that Probe really ran.
    EXPECT_EQ(gotCount(), 0);
    ASSERT_EQ(host().scriptCalls().size(), 1u);
    EXPECT_TRUE(host().scriptCalls()[0].values.empty());
}

// A plain TEST, without HostFixture, because the case needs a process with no client global. If
// one is installed, the test skips itself.
TEST(ScriptCallWithoutHost, DoesNothing) {
    if (qen::getClientGlobal() != nullptr) GTEST_SKIP() << "a client global is installed";
    EventValue v;
    v.setInt(1);
    callScriptFunction("Probe", &v, 1);
    // A null name must return quietly too. The test passes by getting past both calls.
    callScriptFunction(nullptr);
    SUCCEED();
}

}  // namespace
