// UTF-16 to code page 936 through iconv, and the allocator's counters.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/morvek/StandIn.h"
#include "morvek/Application.h"
#include "morvek/Memory.h"
#include "morvek/Text.h"

namespace {
TEST(StandInText, ChineseUnmappableAndBrokenSurrogatesConvert) {
    struct Case {
        const char16_t* wide;
        std::string gbk;
    };
    // The expected bytes are written as hex escapes so that they don't depend on this source
    // file's encoding. U+1F600 takes two UTF-16 units yet gives a single '?', so the converter has
    // to join the pair before it looks the character up.
    const Case cases[] = {
        {u"登陆测试", "\xB5\xC7\xC2\xBD\xB2\xE2\xCA\xD4"},
        {u"ok 登", "ok \xB5\xC7"},
        {u"a\u0E01b", "a?b"},      // Thai: not in the code page
        {u"x\U0001F600y", "x?y"},  // a surrogate pair is one character
        {u"\xD800z", "?z"},        // lone high surrogate
        {u"z\xDC00", "z?"},        // lone low surrogate
        {u"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(qen::wideToNarrow(c.wide)), c.gbk);
        EXPECT_EQ(std::string(qen::WideToMultiByte(c.wide).c_str()), c.gbk);
    }
    // Null input gives an empty string, not a null pointer.
    EXPECT_STREQ(qen::wideToNarrow(nullptr), "");
    // With 65001 the same character comes back as the literal's own UTF-8 bytes instead of B5 C7.
    EXPECT_EQ(std::string(qen::WideToMultiByte(u"登", 65001).c_str()), "登");

    EXPECT_EQ(standin::gbkToUtf8("\xB5\xC7\xC2\xBD"), "登陆");
    EXPECT_EQ(standin::utf8ToGbk("登陆"), "\xB5\xC7\xC2\xBD");
    EXPECT_EQ(standin::utf8ToGbk("aก"), "a?");
    EXPECT_EQ(standin::gbkToUtf8("a\xB5"), "a?");  // cut short
}

TEST(StandInMemory, CountsBlocksAndFailsOnRequest) {
    // Other code may already hold blocks, so the test compares differences from this snapshot, not
    // absolute counts.
    const standin::AllocCounters before = standin::allocCounters();
    void* a = qen::allocate(24);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    standin::AllocCounters mid = standin::allocCounters();
    EXPECT_EQ(mid.allocations - before.allocations, 1u);
    // The counter holds the 24 bytes asked for, without rounding or bookkeeping.
    EXPECT_EQ(mid.bytesLive - before.bytesLive, 24);
    EXPECT_EQ(mid.blocksLive - before.blocksLive, 1);

    // The count starts with the next call: b is the first, c the second and fails, and d succeeds
    // because the request is used up.
    standin::failAllocationAfter(2);
    void* b = qen::allocate(8);
    void* c = qen::allocate(8);  // the second from now fails
    void* d = qen::allocate(8);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(d, nullptr);
    EXPECT_EQ(qen::allocate(SIZE_MAX), nullptr);

    qen::deallocate(a);
    qen::deallocate(b);
    qen::deallocate(d);
    // Freeing null is accepted but not counted: four calls, three frees.
    qen::deallocate(nullptr);
    const standin::AllocCounters after = standin::allocCounters();
    EXPECT_EQ(after.bytesLive, before.bytesLive);
    EXPECT_EQ(after.blocksLive, before.blocksLive);
    EXPECT_EQ(after.frees - before.frees, 3u);
}
}  // namespace

namespace {
TEST(StandInRandom, DeterministicFromTheSeedAndInsideInclusiveBounds) {
    auto draw = [](uint32_t seed) {
        standin::setRandomSeed(seed);
        std::vector<int32_t> v;
        for (int i = 0; i < 200; ++i) v.push_back(qen::randomRange(-3, 3));
        return v;
    };
    const std::vector<int32_t> first = draw(7);
    EXPECT_EQ(draw(7), first);
    EXPECT_NE(draw(8), first);
    bool sawLow = false, sawHigh = false;
    for (int32_t x : first) {
        EXPECT_GE(x, -3);
        EXPECT_LE(x, 3);
        sawLow |= x == -3;
        sawHigh |= x == 3;
    }
    EXPECT_TRUE(sawLow && sawHigh) << "both bounds are reachable";
    EXPECT_EQ(qen::randomRange(5, 5), 5);
    // Reversed bounds give the first argument back.
    EXPECT_EQ(qen::randomRange(9, 2), 9);
    // The full range has 2^32 values, one more than a uint32_t can hold. Any result is valid, so
    // only the call itself matters.
    const int32_t wide = qen::randomRange(INT32_MIN, INT32_MAX);  // no overflow in the span
    (void)wide;
    // Equal third arguments give equal draws without a reseed in between.
    EXPECT_EQ(qen::randomRange(0, 1000, 42), qen::randomRange(0, 1000, 42));
}
}  // namespace
