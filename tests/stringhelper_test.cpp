// Text helpers and the enum display names.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "EnumText.h"
#include "ModuleAlloc.h"
#include "ProcessState.h"
#include "StringHelper.h"
#include "host/morvek/StandIn.h"
#include "morvek/Text.h"

namespace {

using Pieces = std::vector<std::string>;

TEST(StringHelperTest, Split) {
    struct Case {
        const char* text;
        char delimiter;
        const char* trimChars;
        Pieces expected;
    };
    // A delimiter closes the piece before it, so leading and doubled delimiters give empty pieces,
    // while one at the very end opens no further piece: "a;;b;" gives a, an empty piece and b, and
    // ";" gives a single empty piece. Trimming applies to each piece after the cut, and a piece
    // trimmed to nothing is still kept, as in "a, ,b". Empty and null text give no pieces at all.
    const Case cases[] = {
        {"a;;b;", ';', nullptr, {"a", "", "b"}},
        {";a", ';', nullptr, {"", "a"}},
        {";", ';', nullptr, {""}},
        {"abc", ';', nullptr, {"abc"}},
        {" a , b ", ',', " ", {"a", "b"}},
        {"a, ,b", ',', " ", {"a", "", "b"}},
        {"1.2.3.4 ;5.6.7.8", ';', " \t", {"1.2.3.4", "5.6.7.8"}},
        {"a b", ',', nullptr, {"a b"}},
        {"", ';', nullptr, {}},
        {nullptr, ';', " ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        Pieces out;
        StringHelper::split(out, c.text, c.delimiter, c.trimChars);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(StringHelperTest, SplitAppendsAfterWhatTheVectorHolds) {
    // The allocator is part of the vector's type, so split has to accept vectors other than
    // Pieces. The result is copied into a Pieces below because vectors with different allocators
    // can't be compared directly.
    std::vector<std::string, ModuleAllocator<std::string>> out{"kept"};
    StringHelper::split(out, "x,y", ',');
    EXPECT_EQ((Pieces(out.begin(), out.end())), (Pieces{"kept", "x", "y"}));
}

TEST(StringHelperTest, Trims) {
    struct Case {
        const char* text;
        const char* set;
        const char* left;
        const char* right;
        const char* both;
    };
    // Only the ends are cut: "xxaxbxx" keeps its inner x. Text made up wholly of set characters
    // becomes empty, and an empty or null set leaves the text as it was.
    const Case cases[] = {
        {"  ab  ", " ", "ab  ", "  ab", "ab"},
        {"xxaxbxx", "x", "axbxx", "xxaxb", "axb"},
        {"\t a \r\n", " \t\r\n", "a \r\n", "\t a", "a"},
        {"    ", " ", "", "", ""},
        {"", " ", "", "", ""},
        {"ab", "", "ab", "ab", "ab"},
        {" ab ", nullptr, " ab ", " ab ", " ab "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("[") + c.text + "]");
        // The trims change their argument in place, so each one gets its own copy.
        std::string left = c.text, right = c.text, both = c.text;
        StringHelper::trimLeft(left, c.set);
        StringHelper::trimRight(right, c.set);
        StringHelper::trim(both, c.set);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
        EXPECT_EQ(both, c.both);
    }
}

TEST(StringHelperTest, ToIntReadsLikeAtoiAndSaturates) {
    struct Case {
        const char* text;
        int expected;
    };
    // Leading whitespace and one sign are accepted, then digits up to the first other character.
    // The sign must touch the digits, so "- 5" and "+-5" give 0. The twenty-digit rows exceed even
    // 64 bits, so a wider accumulator with a single range check at the end would not be enough.
    const Case cases[] = {
        {"123", 123},
        {"42abc", 42},
        {"abc", 0},
        {"", 0},
        {"  -17", -17},
        {"\t\n+8", 8},
        {"- 5", 0},
        {"+-5", 0},
        {"007", 7},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", INT_MAX},
        {"-2147483649", INT_MIN},
        {"99999999999999999999", INT_MAX},
        {"-99999999999999999999x", INT_MIN},
        {"3.9", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StringHelper::toInt(c.text), c.expected);
    }
}

TEST(StringHelperTest, FromULong) {
    struct Case {
        uint32_t value;
        int radix;
        const char* expected;
    };
    // Radixes 2 to 36 are valid, with lowercase letters as digits above 9: 35 in radix 36 is "z"
    // and 36 is "10". A radix outside that range gives an empty string.
    const Case cases[] = {
        {255, 16, "ff"},
        {0, 10, "0"},
        {4294967295u, 10, "4294967295"},
        {4294967295u, 2, "11111111111111111111111111111111"},
        {35, 36, "z"},
        {36, 36, "10"},
        {8, 8, "10"},
        {5, 1, ""},
        {5, 0, ""},
        {5, 37, ""},
        {5, -10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " radix " + std::to_string(c.radix));
        // The old content shows that a bad radix clears the string instead of leaving it
        // untouched.
        std::string out = "previous";
        std::string& result = StringHelper::fromULong(out, c.value, c.radix);
        EXPECT_EQ(&result, &out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(StringHelperTest, Cp936PrefixNeverSplitsACharacter) {
    struct Case {
        std::string text;
        std::size_t maxBytes;
        std::size_t expected;
    };
    // The result is the longest prefix within maxBytes that ends between characters. With
    // "ab\xCA\xAF" and a limit of 3, a and b take two bytes and the pair would need four, so the
    // answer is 2.
    const std::vector<Case> cases = {
        {"abc", 10, 3},       {"abc", 2, 2},
        {"abc\x81", 10, 3},                              // a lone lead byte at the end is dropped
        {"abc\x81", 4, 3},    {"ab\xCA\xAF", 3, 2},      // the cut would fall inside the character
        {"ab\xCA\xAF", 4, 4}, {"\xFE\x40\x80x", 10, 4},  // 0xFE leads, 0x80 stands alone
        {"", 5, 0},           {"abc", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + std::to_string(c.maxBytes));
        EXPECT_EQ(StringHelper::cp936Prefix(c.text.data(), c.text.size(), c.maxBytes), c.expected);
    }
    EXPECT_EQ(StringHelper::cp936Prefix(nullptr, 4, 4), 0u);
}

TEST(EnumTextTest, ProfessionAndNationNames) {
    struct Case {
        const char* (*lookup)(int);
        int value;
        const char* utf8;
    };
    // The fallbacks differ: an unknown profession gives empty text, an unknown nation the same
    // text as value 0.
    const Case cases[] = {
        {getProfessionName, 0, "武圣"}, {getProfessionName, 1, "天师"}, {getProfessionName, 2, "幽冥"},
        {getProfessionName, 3, "剑仙"}, {getProfessionName, 4, ""},     {getProfessionName, -1, ""},
        {getNationName, 0, "未知"},     {getNationName, 1, "幽州"},     {getNationName, 2, "雷州"},
        {getNationName, 3, "云州"},     {getNationName, 7, "未知"},     {getNationName, -1, "未知"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The lookups return GBK bytes, so they are converted before being compared with the UTF-8
        // literals.
        EXPECT_EQ(standin::gbkToUtf8(c.lookup(c.value)), c.utf8);
    }
}

TEST(EnumTextTest, TextsSurviveLaterConversions) {
    const char* profession = getProfessionName(1);
    const char* nation = getNationName(2);
    // Other texts pass through the conversion buffer in between.
    for (int i = 0; i < 8; ++i) {
        getProfessionName(i % 4);
        getNationName(i % 4);
        qen::wideToNarrow(u"其他文字");
    }
    EXPECT_EQ(standin::gbkToUtf8(profession), "天师");
    EXPECT_EQ(standin::gbkToUtf8(nation), "雷州");
    // Both sides are char pointers, so this compares addresses and not text.
    EXPECT_EQ(getProfessionName(1), profession) << "converted once and kept";
}

TEST(EnumTextTest, ResetOfProcessStateConvertsAnew) {
    EXPECT_EQ(standin::gbkToUtf8(getNationName(3)), "云州");
    // Pointers obtained before the reset are not used after it; each name is looked up again and
    // only its text is compared.
    resetProcessState();
    EXPECT_EQ(standin::gbkToUtf8(getNationName(3)), "云州");
    EXPECT_EQ(standin::gbkToUtf8(getProfessionName(0)), "武圣");
}

}  // namespace
