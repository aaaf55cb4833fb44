// Calls by name through the stand-in's Lua engine: values decoded from their
// raw 260-byte layout reach the Lua function intact.
#include <cstring>

#include "client/ILuaEngine.h"
#include "morvek/Lua.h"
#include "support/HostFixture.h"

namespace {
// Builds argument values byte by byte, passes them to a Lua function by name and reads back the
// globals that function set. The same values are then checked in the host's record of script
// calls, so both the Lua side and the decoded side are covered. Missing and failing functions
// follow, with the Lua stack height checked after them.
class StandInLua : public HostFixture {};

// Zeroed at the start, so bytes a builder does not set are 0. The type sits at offset 0 and the
// payload at offset 4.
struct RawValue {
    unsigned char bytes[260] = {};
};

void putU32(unsigned char* p, uint32_t v) { std::memcpy(p, &v, 4); }

RawValue intValue(uint32_t v) {
    RawValue r;
    putU32(r.bytes, 2);
    putU32(r.bytes + 4, v);
    return r;
}

// The low half goes to offset 4 and the high half to offset 8: for 2^40 + 5 these are 5 and 256.
RawValue numberValue(uint64_t v) {
    RawValue r;
    putU32(r.bytes, 3);
    putU32(r.bytes + 4, static_cast<uint32_t>(v));
    putU32(r.bytes + 8, static_cast<uint32_t>(v >> 32));
    return r;
}

// Short texts inline; from 256 bytes on, a pointer to the text.
RawValue stringValue(const std::string& text) {
    RawValue r;
    const auto length = static_cast<uint32_t>(text.size());
    // The type takes the low byte and the length the bits above it: 8 bytes of text give 4 + 8 *
    // 256 = 2052.
    putU32(r.bytes, 4u | (length << 8));
    if (length < 256) {
        // The ending zero is copied too. At 255 characters that makes 256 bytes, which fill
        // offsets 4 to 259 exactly.
        std::memcpy(r.bytes + 4, text.c_str(), text.size() + 1);
    } else {
        // Only the address is stored, so text must outlive the value; a temporary string would
        // leave it dangling.
        const char* p = text.c_str();
        std::memcpy(r.bytes + 4, &p, sizeof p);
    }
    return r;
}

// Answers "<nil>" for an unset global, which keeps it apart from an empty text. The copy is made
// before the pop, while the stack still holds the string.
std::string globalString(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    std::string out = s ? std::string(s, n) : std::string("<nil>");
    lua_pop(L, 1);
    return out;
}

double globalNumber(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
}

TEST_F(StandInLua, CallByNameDecodesIntNumberAndCodePageTexts) {
    lua_State* L = host().luaState();
    ASSERT_EQ(luaL_dostring(L,
                            "function Probe(...)\n"
                            "  gotCount = select('#', ...)\n"
                            "  gotI, gotN, gotS, gotLong = ...\n"
                            "  gotType = type(gotN)\n"
                            "end\n"
                            "function Fails() error('broken script') end\n"),
              0);
    const std::string gbk = "\xB5\xC7\xC2\xBD\xB2\xE2\xCA\xD4";  // 登陆测试
    std::string longText;
    while (longText.size() < 300) longText += gbk;
    // Too large for 32 bits, so a lost high half would show, yet a double holds it exactly.
    const uint64_t big = (uint64_t{1} << 40) + 5;
    // longText has 304 bytes, 38 times the 8 of gbk, and so takes the pointer form; gbk is stored
    // inline.
    const RawValue values[] = {intValue(0xFFFFFFFFu), numberValue(big), stringValue(gbk), stringValue(longText)};
    const int top = lua_gettop(L);

    ILuaEngine* engine = host().getLuaEngine();
    EXPECT_TRUE(engine->callFunction("Probe", reinterpret_cast<const EventValue*>(values), 4, nullptr, nullptr));
    EXPECT_EQ(lua_gettop(L), top);
    // All 32 bits set must arrive as a positive number, not as -1.
    EXPECT_EQ(globalNumber(L, "gotI"), 4294967295.0);
    EXPECT_EQ(globalNumber(L, "gotN"), static_cast<double>(big));
    EXPECT_EQ(globalString(L, "gotType"), "number");
    EXPECT_EQ(globalString(L, "gotS"), gbk);
    EXPECT_EQ(globalString(L, "gotLong"), longText);
    EXPECT_EQ(globalNumber(L, "gotCount"), 4.0);

    ASSERT_EQ(host().scriptCalls().size(), 1u);
    const standin::ScriptCall& call = host().scriptCalls()[0];
    EXPECT_EQ(call.name, "Probe");
    ASSERT_EQ(call.values.size(), 4u);
    EXPECT_EQ(call.values[0].type, 2);
    EXPECT_EQ(call.values[0].number, 0xFFFFFFFFu);
    EXPECT_EQ(call.values[1].number, big);
    EXPECT_EQ(call.values[2].text, gbk);
    EXPECT_EQ(call.values[3].text, longText);

    // A missing function is recorded and answers false; a failing one is a host trace line.
    EXPECT_FALSE(engine->callFunction("NoSuchFunction", nullptr, 0, nullptr, nullptr));
    EXPECT_FALSE(engine->callFunction("Fails", nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(lua_gettop(L), top);
    // Probe and the two calls that answered false: failed calls are recorded as well.
    EXPECT_EQ(host().scriptCalls().size(), 3u);
    EXPECT_TRUE(hasTrace(8, "broken script"));
}
}  // namespace
