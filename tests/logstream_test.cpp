// Log lines, assertions and the text builder behind them.
#define CTRL_SOURCE "..\\Src\\LogStreamTest"
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include "Log.h"
#include "LogStream.h"
#include "host/morvek/StandIn.h"
#include "support/HostFixture.h"

namespace {

class LogStreamTest : public HostFixture {
protected:
    // Meaningful only against an earlier sample: a return to that value once the stream's scope
    // has ended shows that its heap area was released.
    int64_t blocksNow() const { return standin::allocCounters().blocksLive; }
    uint64_t allocationsNow() const { return standin::allocCounters().allocations; }
};

TEST_F(LogStreamTest, NullPartAppendsNothingAndTheChainGoesOn) {
    LogStream s;
    const char* missing = nullptr;
    // The null part must still hand back the stream, or the parts after it would be lost. The line
    // end counts as one character, hence a length of 4 for three letters.
    s << "a" << missing << "b" << std::string("c") << LogStream::endl;
    EXPECT_STREQ(s.c_str(), "abc\n");
    EXPECT_EQ(s.length(), 4u);
}

TEST_F(LogStreamTest, AreaGrowsInStepsOf256FromTheInlineArea) {
    struct Case {
        uint32_t chars;
        uint32_t capacity;
        uint64_t heapAreas;
    };
    // The capacity is the next multiple of 256 strictly above the text, because the terminating
    // NUL needs a place too: 255 characters plus NUL fill 256 exactly, 256 characters need 512.
    // The 1000-character row still expects one heap area, since a single append grows straight to
    // 1024 instead of passing through 512 and 768.
    const Case cases[] = {{0, 256, 0}, {255, 256, 0}, {256, 512, 1}, {511, 512, 1}, {512, 768, 1}, {1000, 1024, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chars);
        const int64_t blocksBefore = blocksNow();
        // Sampled before the stream exists, so an allocation by its constructor would count as
        // well. The std::string below does not disturb the figure: the 255-character row expects 0
        // although a string of that size normally takes heap memory itself.
        const uint64_t allocationsBefore = allocationsNow();
        {
            LogStream s;
            const std::string text(c.chars, 'x');
            s << text;
            EXPECT_EQ(s.length(), c.chars);
            EXPECT_EQ(s.capacity(), c.capacity);
            EXPECT_EQ(std::string(s.c_str()), text);
            EXPECT_EQ(allocationsNow() - allocationsBefore, c.heapAreas);
        }
        EXPECT_EQ(blocksNow(), blocksBefore) << "the heap area is freed with the stream";
    }
}

TEST_F(LogStreamTest, GrowthKeepsTheTextAlreadyWritten) {
    LogStream s;
    std::string expected;
    // The hundred rounds write 690 characters (10 of 6 and 90 of 7), so the text passes both 256
    // and 512 and has to survive more than one move.
    for (int i = 0; i < 100; ++i) {
        s << "part" << i << ";";
        expected += "part" + std::to_string(i) + ";";
    }
    EXPECT_EQ(std::string(s.c_str()), expected);
    EXPECT_EQ(s.length(), expected.size());
    EXPECT_EQ(s.capacity() % 256, 0u);
    // Strictly greater, not equal: the NUL occupies a place that the length leaves out.
    EXPECT_GT(s.capacity(), s.length());
}

TEST_F(LogStreamTest, AppendWithExplicitLengthAndAllBitsForTheNul) {
    LogStream s;
    s.append("abcdef", 3);
    // A length with all bits set means "measure up to the NUL", so three characters are added
    // here, while the explicit 3 above cuts the text after "abc".
    s.append("XYZ", 0xFFFFFFFFu);
    s.append("ignored", 0);
    // Null with a nonzero length is accepted and adds nothing, so the length stays at 6.
    s.append(nullptr, 5);
    EXPECT_STREQ(s.c_str(), "abcXYZ");
    EXPECT_EQ(s.length(), 6u);
}

TEST_F(LogStreamTest, PutOfNulTerminatesWithoutCounting) {
    LogStream s;
    s << "ab";
    // The NUL is stored at the end but the length does not move, so the next put overwrites it and
    // "c" lands directly behind "ab".
    s.put('\0');
    EXPECT_EQ(s.length(), 2u);
    EXPECT_STREQ(s.c_str(), "ab");
    s.put('c');
    EXPECT_EQ(s.length(), 3u);
    EXPECT_STREQ(s.c_str(), "abc");
}

TEST_F(LogStreamTest, NumbersAppendAsDecimalDigits) {
    struct Case {
        std::string expected;
        // Lambdas without captures convert to this plain function pointer. Each row thereby fixes
        // the operand's type, and with it the overload under test, which a shared numeric field
        // would lose.
        void (*write)(LogStream&);
    };
    const Case cases[] = {
        {"0", [](LogStream& s) { s << 0u; }},
        {"4294967295", [](LogStream& s) { s << 4294967295u; }},
        {"-1", [](LogStream& s) { s << -1; }},
        {"-2147483648", [](LogStream& s) { s << std::numeric_limits<int32_t>::min(); }},
        {"-1", [](LogStream& s) { s << -1L; }},
        {"18446744073709551615", [](LogStream& s) { s << std::numeric_limits<uint64_t>::max(); }},
        {"-9223372036854775808", [](LogStream& s) { s << std::numeric_limits<int64_t>::min(); }},
        {"9223372036854775807", [](LogStream& s) { s << std::numeric_limits<long long>::max(); }},
        {"18446744073709551615", [](LogStream& s) { s << std::numeric_limits<unsigned long long>::max(); }},
        {"1234567890123", [](LogStream& s) { s << 1234567890123LL; }},
    };
    for (const Case& c : cases) {
        LogStream s;
        // The brackets expose a stray or missing character on either side of the digits.
        s << "[";
        c.write(s);
        s << "]";
        EXPECT_EQ(std::string(s.c_str()), "[" + c.expected + "]");
    }
}

// A number reserves the room of its form before it is written: 15 characters
// for the 32-bit forms, 23 for the 64-bit ones. So a line of 240 characters
// takes a 32-bit number inline (240 + 15 < 256), one of 241 does not, and a
// 64-bit number moves already a line of 233 to the heap, whatever its digits.
TEST_F(LogStreamTest, EachNumberFormReservesItsOwnRoom) {
    // The first line length at which the reservation no longer fits: 241 + 15 and 233 + 23 both
    // give 256, which is not below the inline capacity.
    constexpr uint32_t kLongFirstHeapLine = sizeof(long) == 4 ? 241 : 233;
    struct Case {
        const char* form;
        uint32_t lineLength;
        uint64_t heapAreas;
        void (*write)(LogStream&);
        const char* digits;
    };
    const Case cases[] = {
        {"u32", 240, 0, [](LogStream& s) { s << uint32_t{7}; }, "7"},
        {"u32", 241, 1, [](LogStream& s) { s << uint32_t{7}; }, "7"},
        {"i32", 240, 0, [](LogStream& s) { s << int32_t{-7}; }, "-7"},
        {"i32", 241, 1, [](LogStream& s) { s << int32_t{-7}; }, "-7"},
        {"u64", 232, 0, [](LogStream& s) { s << uint64_t{7}; }, "7"},
        {"u64", 233, 1, [](LogStream& s) { s << uint64_t{7}; }, "7"},
        {"u64", 240, 1, [](LogStream& s) { s << uint64_t{7}; }, "7"},
        {"u64", 241, 1, [](LogStream& s) { s << uint64_t{7}; }, "7"},
        {"i64", 232, 0, [](LogStream& s) { s << int64_t{-7}; }, "-7"},
        {"i64", 240, 1, [](LogStream& s) { s << int64_t{-7}; }, "-7"},
        {"i64", 241, 1, [](LogStream& s) { s << int64_t{-7}; }, "-7"},
        {"unsigned long long", 233, 1, [](LogStream& s) { s << 7ull; }, "7"},
        {"long long", 233, 1, [](LogStream& s) { s << -7ll; }, "-7"},
        // long is 32-bit on i386 and Windows, 64-bit on 64-bit Linux: it
        // reserves the room of its own width, moving at 241 or at 233.
        {"unsigned long", kLongFirstHeapLine - 1, 0, [](LogStream& s) { s << 7ul; }, "7"},
        {"unsigned long", kLongFirstHeapLine, 1, [](LogStream& s) { s << 7ul; }, "7"},
        {"long", kLongFirstHeapLine - 1, 0, [](LogStream& s) { s << -7l; }, "-7"},
        {"long", kLongFirstHeapLine, 1, [](LogStream& s) { s << -7l; }, "-7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " after " + std::to_string(c.lineLength));
        const uint64_t allocationsBefore = allocationsNow();
        LogStream s;
        // At most 241 characters, so the filler stays inline and a counted allocation can only
        // come from the number written next.
        s << std::string(c.lineLength, 'x');
        c.write(s);
        EXPECT_EQ(allocationsNow() - allocationsBefore, c.heapAreas);
        EXPECT_EQ(s.capacity(), c.heapAreas ? 512u : 256u);
        EXPECT_EQ(std::string(s.c_str()), std::string(c.lineLength, 'x') + c.digits);
    }
}

TEST_F(LogStreamTest, NumbersAtTheEndOfTheInlineAreaMoveToTheHeapWhole) {
    LogStream s;
    s << std::string(250, 'x');
    // The maximum has 20 digits and 250 + 20 exceeds the inline area. Growth comes before the
    // digits are written, so none of them are lost or split.
    s << std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(std::string(s.c_str()), std::string(250, 'x') + "18446744073709551615");
    EXPECT_EQ(s.capacity(), 512u);
}

TEST_F(LogStreamTest, WhenTheAreaCannotGrowTheTextKeepsWhatFits) {
    const int64_t blocksBefore = blocksNow();
    {
        LogStream s;
        s << std::string(200, 'a');
        // Makes the next allocation fail. The 300 characters need a larger area, so after the
        // refusal only 55 of the new ones fit: 200 + 55 = 255, with the last place kept for the
        // NUL.
        standin::failAllocationAfter(1);
        s << std::string(100, 'b');
        EXPECT_EQ(s.capacity(), 256u);
        EXPECT_EQ(s.length(), 255u);
        EXPECT_EQ(std::string(s.c_str()), std::string(200, 'a') + std::string(55, 'b'));
        // A number that does not fit is dropped whole, and so is a character.
        standin::failAllocationAfter(1);
        s << 12345u;
        standin::failAllocationAfter(1);
        s << LogStream::endl;
        // Zero disarms the failure; without this the growth expected below could be refused too.
        standin::failAllocationAfter(0);
        EXPECT_EQ(s.length(), 255u);
        EXPECT_EQ(std::string(s.c_str()), std::string(200, 'a') + std::string(55, 'b'));
        // Once memory is there again the stream grows as usual.
        s << "more" << 7;
        // 255 + 5 characters make 260, which needs the next step of 256. The earlier failures left
        // the stream usable and its text intact.
        EXPECT_EQ(s.capacity(), 512u);
        EXPECT_EQ(std::string(s.c_str()), std::string(200, 'a') + std::string(55, 'b') + "more7");
    }
    EXPECT_EQ(blocksNow(), blocksBefore);
}

TEST_F(LogStreamTest, NumberThatFitsIsWrittenEvenWhenTheAreaCannotGrow) {
    LogStream s;
    s << std::string(240, 'a');
    standin::failAllocationAfter(1);
    s << 123456789u;  // needs 9 of the 15 free characters, not the 23 it reserves
    standin::failAllocationAfter(0);
    EXPECT_EQ(s.capacity(), 256u);
    EXPECT_EQ(std::string(s.c_str()), std::string(240, 'a') + "123456789");
}

TEST_F(LogStreamTest, LineAtAnEnabledLevelCarriesPrefixSourceAndLineEnd) {
    // The mask holds a bit for each level that may pass. Info is left out, so the third call below
    // must add no line.
    standin::setTraceLevel(kLogWarning | kLogError);
    standin::clearTrace();
    CTRL_LOG(kLogWarning, "count=" << 3 << " name=" << std::string("x"));
    CTRL_LOG(kLogError, "bad " << 7u);
    CTRL_LOG(kLogInfo, "not written");
    const auto& lines = standin::traceLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, kLogWarning);
    EXPECT_EQ(lines[0].text, "WARNING: count=3 name=x\n");
    // The source is the CTRL_SOURCE text defined at the top of the file, so changing that define
    // means changing this expectation.
    EXPECT_EQ(lines[0].source, "..\\Src\\LogStreamTest");
    EXPECT_GT(lines[0].line, 0u);
    EXPECT_EQ(lines[1].level, kLogError);
    EXPECT_EQ(lines[1].text, "ERROR: bad 7\n");
}

TEST_F(LogStreamTest, DisabledLevelBuildsNothing) {
    standin::setTraceLevel(0);
    standin::clearTrace();
    int evaluated = 0;
    // Counts its own calls, to show that the macro tests the mask before it evaluates the message.
    // Side effects in a log argument therefore happen only when the level is enabled.
    auto part = [&evaluated]() {
        ++evaluated;
        return "x";
    };
    CTRL_LOG(kLogError, part());
    EXPECT_TRUE(standin::traceLines().empty());
    EXPECT_EQ(evaluated, 0);
}

// Returns -1 on the failed check, as a caller's neutral result.
int checkedHalf(int value) {
    // The second argument is the statement run on failure. The condition's source text appears
    // unchanged in both the trace line and the report, so rewording it here breaks the
    // expectations below.
    CTRL_ASSERT(value % 2 == 0, return -1);
    return value / 2;
}

TEST_F(LogStreamTest, AssertionLineIsWrittenWhateverTheMaskThenReported) {
    standin::setTraceLevel(0);
    standin::clearTrace();
    standin::clearAsserts();
    // A condition that holds must leave neither a line nor a report.
    EXPECT_EQ(checkedHalf(4), 2);
    EXPECT_TRUE(standin::traceLines().empty());
    EXPECT_TRUE(standin::assertRecords().empty());

    // The mask is still 0, yet the line appears: assertions bypass the level check that silences
    // CTRL_LOG.
    EXPECT_EQ(checkedHalf(3), -1);
    const auto& lines = standin::traceLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, kLogError);
    EXPECT_EQ(lines[0].text, "ASSERT: value % 2 == 0\n");
    EXPECT_EQ(lines[0].source, "..\\Src\\LogStreamTest");
    const auto& reports = standin::assertRecords();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].hasExpression);
    EXPECT_EQ(reports[0].expression, "value % 2 == 0");
    EXPECT_EQ(reports[0].source, "..\\Src\\LogStreamTest");
    // Both records carry the line number of the same macro use, which lets a report be matched to
    // its log line.
    EXPECT_EQ(reports[0].line, lines[0].line);
}

TEST_F(LogStreamTest, ReportWithoutExpressionWritesNoLine) {
    // With all levels enabled, a missing line cannot be blamed on the mask.
    standin::setTraceLevel(0xFFFFFFFFu);
    standin::clearTrace();
    standin::clearAsserts();
    static bool ignore = false;
    ctrlAssertReportOnly("..\\Src\\LogStreamTest", 42, &ignore);
    EXPECT_TRUE(standin::traceLines().empty());
    const auto& reports = standin::assertRecords();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].hasExpression);
    EXPECT_EQ(reports[0].source, "..\\Src\\LogStreamTest");
    EXPECT_EQ(reports[0].line, 42u);
}

TEST_F(LogStreamTest, WideLiteralReachesTheLineInTheClientCodePage) {
    standin::setTraceLevel(kLogInfo);
    standin::clearTrace();
    CTRL_LOG(kLogInfo, CTRL_W("加载失败"));
    ASSERT_EQ(standin::traceLines().size(), 1u);
    // The recorded bytes are GBK, so they are converted before the comparison with this UTF-8
    // literal. An info line has no level prefix, unlike the warning and error lines tested above.
    EXPECT_EQ(standin::gbkToUtf8(standin::traceLines()[0].text), "加载失败\n");
}

}  // namespace
