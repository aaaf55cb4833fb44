// A script's number reaches the library through a range-checked conversion:
// NaN, infinities and values beyond a parameter's type never reach a cast.
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "support/HostFixture.h"
#include "support/LuaTexts.h"

#include "host/bindings/ScriptNumbers.h"

namespace {

// The conversion clamps and does not wrap: a fraction is cut toward zero, and a number past either
// end of the range gives that end. NaN has no nearest value, so it gives 0 for an integer type and
// stays NaN for float.
TEST(ScriptNumbers, EachTypeTakesTheNearestValueOfItsRange) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ctrl_script_number<int32_t>(nan), 0);
    EXPECT_EQ(ctrl_script_number<int32_t>(3.7), 3);
    EXPECT_EQ(ctrl_script_number<int32_t>(-3.7), -3);
    // One past INT32_MAX and exact as a double, so this is the first whole number that must be
    // clamped; the line below checks the last that fits.
    EXPECT_EQ(ctrl_script_number<int32_t>(2147483648.0), INT32_MAX);
    EXPECT_EQ(ctrl_script_number<int32_t>(2147483647.0), INT32_MAX);
    EXPECT_EQ(ctrl_script_number<int32_t>(-2147483649.0), INT32_MIN);
    EXPECT_EQ(ctrl_script_number<uint32_t>(-1.0), 0u);
    EXPECT_EQ(ctrl_script_number<uint32_t>(4294967296.0), UINT32_MAX);
    EXPECT_EQ(ctrl_script_number<uint16_t>(70000.0), UINT16_MAX);
    // This is 2^63. INT64_MAX has no exact double and rounds up to it, so a check for "greater
    // than the maximum" made in doubles would let it reach the cast.
    EXPECT_EQ(ctrl_script_number<int64_t>(9223372036854775808.0), INT64_MAX);
    EXPECT_EQ(ctrl_script_number<int64_t>(-inf), INT64_MIN);
    EXPECT_EQ(ctrl_script_number<int64_t>(8589934692.0), 8589934692);
    EXPECT_EQ(ctrl_script_number<uint64_t>(inf), UINT64_MAX);
    EXPECT_EQ(ctrl_script_number<float>(1e300), std::numeric_limits<float>::max());
    EXPECT_EQ(ctrl_script_number<float>(-1e300), -std::numeric_limits<float>::max());
    EXPECT_TRUE(std::isnan(ctrl_script_number<float>(nan)));
    EXPECT_EQ(ctrl_script_number<float>(0.5), 0.5f);
}

class ScriptNumbersTest : public HostFixture {};

// Under the sanitizers a plain cast of these would be reported.
TEST_F(ScriptNumbersTest, OutOfRangeNumbersFromAScriptAreSafe) {
    lua_State* L = host().luaState();
    // NaN is a value and not nil, so ipairs walks all eight. The last is 2 * 2^32 + 100: cut to 32
    // bits it would ask for entity 100.
    luatest::runChunk(L, R"(
        out = {}
        for _, n in ipairs({0/0, 1/0, -1/0, 1e300, -1e300, 2^63, -2^63 - 1e6, 8589934692}) do
            out[#out + 1] = tostring(GetEntity(n) == nil)
        end
    )");
    EXPECT_EQ(luatest::textList(L, "out"),
              (std::vector<std::string>{"true", "true", "true", "true", "true", "true", "true", "true"}));
}

}  // namespace
