// A script's number reaches an integer parameter of a bound function as a
// defined value whatever it is: truncated toward zero and taken modulo the
// parameter's width, as a 32-bit host's conversion through a 64-bit integer
// gives; NaN and numbers beyond the 64-bit range read 0. The binding used to
// cast the double straight to the parameter type, undefined for those numbers.
#include <gtest/gtest.h>

#include <string>

#include "morvek/Lua.h"
#include "support/HostFixture.h"
#include "support/LuaTexts.h"

namespace {
class ScriptNumbersTest : public HostFixture {};

struct Case {
    const char* number;  // a Lua expression
    double expected;
};

// GetMatrixCardCoordinate takes row and column as int and, off the matrix
// form, hands them back untouched: what the binding made of the number.
TEST_F(ScriptNumbersTest, AnIntParameterGetsADefinedValue) {
    const Case cases[] = {
        {"7", 7},
        {"2.9", 2},
        {"-2.9", -2},
        {"-1", -1},
        {"2147483647", 2147483647.0},
        {"2147483648", -2147483648.0},
        {"3e9", -1294967296.0},
        {"4294967297", 1},
        {"1e300", 0},
        {"-1e300", 0},
        {"1/0", 0},
        {"-1/0", 0},
        {"0/0", 0},
    };
    lua_State* L = host().luaState();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        luatest::runChunk(
            L, std::string("ok, row, column = GetMatrixCardCoordinate(0, ") + c.number + ", " + c.number + ")");
        lua_getglobal(L, "row");
        EXPECT_EQ(lua_tonumber(L, -1), c.expected);
        lua_getglobal(L, "column");
        EXPECT_EQ(lua_tonumber(L, -1), c.expected);
        lua_pop(L, 2);
    }
}
}  // namespace
