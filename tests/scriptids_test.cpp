// A 64-bit id from a script keeps its width on every ABI, and numbers that no
// id can be (NaN, the infinities, beyond the range) find no entity.
#include <gtest/gtest.h>

#include "support/HostFixture.h"
#include "support/LuaTexts.h"

namespace {

class ScriptIdTest : public HostFixture {};

// Under the sanitizers a plain cast of these would be reported.
TEST_F(ScriptIdTest, NumbersNoIdCanBeFindNoEntity) {
    lua_State* L = host().luaState();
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
