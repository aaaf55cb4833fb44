// Table cells, rows and keyed row sets.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "RecordSet.h"
#include "XlsValue.h"
#include "host/morvek/StandIn.h"
#include "morvek/XlsShared.h"
#include "support/HostFixture.h"

namespace {

using qen::XlsRecord;
using qen::XlsValue;

class XlsValueTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        standin::clearAsserts();
    }
    // Expressions of the assertions reported so far; each also wrote its
    // "ASSERT: " line at level 8 (checked here) and names the table header.
    std::vector<std::string> asserts() const {
        std::vector<std::string> out;
        // Works on all records since the last clearing, so a test that calls this twice sees the
        // earlier assertions again.
        for (const standin::AssertRecord& a : standin::assertRecords()) {
            EXPECT_EQ(a.source, "..\\include\\XlsValue");
            out.push_back(a.expression);
        }
        std::vector<std::string> lines;
        for (const standin::TraceLine& l : standin::traceLines()) {
            // rfind with position 0 matches only at the very start of the text, so a line that
            // merely contains the word further on is skipped.
            if (l.text.rfind("ASSERT: ", 0) != 0) continue;
            EXPECT_EQ(l.level, 8u);
            EXPECT_EQ(l.source, "..\\include\\XlsValue");
            // Cuts off the 8 characters of "ASSERT: " and the one closing character. A line around
            // "type == _int" is 8 + 12 + 1 = 21 long, and 21 - 9 leaves the 12 of the expression.
            lines.push_back(l.text.substr(8, l.text.size() - 9));
        }
        // Same expressions in the same order: an assertion that was recorded but not traced, or
        // traced twice, fails here.
        EXPECT_EQ(lines, out);
        return out;
    }
    void forgetAsserts() {
        standin::clearAsserts();
        standin::clearTrace();
    }
    // Meant for comparison with an earlier reading, since blocks from outside the test may be live
    // as well.
    int64_t blocksLive() const { return standin::allocCounters().blocksLive; }
};

// One cell goes through all types in turn, so each setter also has to replace the type and payload
// of the one before it.
TEST_F(XlsValueTest, EachTypeReadsItsValueWithoutAssertions) {
    XlsValue v;
    EXPECT_EQ(v.type(), XlsValue::_empty);

    v.setInt(-42);
    EXPECT_EQ(v.type(), XlsValue::_int);
    EXPECT_EQ(v.getInt(), -42);

    // Written as byte escapes, so the test does not depend on the encoding of the source. The
    // bytes must come back unchanged.
    v.setString("\xBD\xA3\xC6\xF8");
    EXPECT_EQ(v.type(), XlsValue::_string);
    EXPECT_EQ(v.getString(), "\xBD\xA3\xC6\xF8");

    const int32_t values[] = {1, -2, 3, 4};
    v.setIntArray(values, 4);
    EXPECT_EQ(v.type(), XlsValue::_int_array);
    const qen::XlsIntArray& array = v.getIntArray();
    ASSERT_EQ(array.count, 4u);
    EXPECT_EQ(std::vector<int32_t>(array.values, array.values + 4), std::vector<int32_t>({1, -2, 3, 4}));
    EXPECT_NE(array.values, values) << "the cell keeps its own copy";

    EXPECT_TRUE(asserts().empty());
}

// Compares addresses, not contents: a cell with an empty payload has to answer with the shared
// object itself. The type is still set, so reading it is no type error.
TEST_F(XlsValueTest, EmptyPayloadsReadAsTheSharedEmptyValues) {
    XlsValue text;
    text.setString("");
    EXPECT_EQ(text.type(), XlsValue::_string);
    EXPECT_EQ(&text.getString(), &qen::xlsEmptyString);
    XlsValue absent;
    absent.setString(nullptr);
    EXPECT_EQ(&absent.getString(), &XlsValue::s_emptyString);

    const int32_t one = 7;
    XlsValue none;
    // A count of 0 makes the array empty although the pointer is valid. Further down a null
    // pointer does the same although the count is 3.
    none.setIntArray(&one, 0);
    EXPECT_EQ(none.type(), XlsValue::_int_array);
    EXPECT_EQ(&none.getIntArray(), &qen::xlsEmptyIntArray);
    EXPECT_EQ(none.getIntArray().count, 0u);
    XlsValue nullValues;
    nullValues.setIntArray(nullptr, 3);
    EXPECT_EQ(&nullValues.getIntArray(), &XlsValue::s_emptyIntArray);

    EXPECT_TRUE(asserts().empty()) << "an empty payload of the right type is no fault";
}

// A wrong read reports once and still returns something usable: 0 or a shared empty object. The
// expected list follows the order of the four reads and names the type each getter wanted. A cell
// that was never set fails the integer read in the same way.
TEST_F(XlsValueTest, ReadingAnotherTypeAssertsAndGivesTheNeutralValue) {
    XlsValue i;
    i.setInt(5);
    XlsValue s;
    s.setString("x");
    XlsValue empty;

    EXPECT_EQ(&i.getString(), &XlsValue::s_emptyString);
    EXPECT_EQ(&s.getIntArray(), &XlsValue::s_emptyIntArray);
    EXPECT_EQ(s.getInt(), 0);
    EXPECT_EQ(empty.getInt(), 0);
    EXPECT_EQ(asserts(),
              (std::vector<std::string>{"type == _string", "type == _int_array", "type == _int", "type == _int"}));
}

TEST_F(XlsValueTest, ReleaseFreesThePayloadAndIsHarmlessTwice) {
    const int64_t before = blocksLive();
    {
        // The inner scope lets the destructors run before the last comparison of block counts.
        XlsValue s;
        s.setString("some text");
        XlsValue a;
        const int32_t values[] = {1, 2};
        a.setIntArray(values, 2);
        EXPECT_GT(blocksLive(), before);
        s.release();
        a.release();
        EXPECT_EQ(blocksLive(), before);
        EXPECT_EQ(s.type(), XlsValue::_string) << "the type stays";
        EXPECT_EQ(&s.getString(), &XlsValue::s_emptyString);
        // The payloads are already gone, so a second release must not free them again.
        s.release();
        a.release();
        // Setting a cell again frees what it held.
        s.setString("first");
        s.setString("second");
        // The chain goes from string to string to array to integer. An integer needs no block of
        // its own, so the count is back at its start only if all three earlier payloads were
        // freed.
        s.setIntArray(values, 2);
        s.setInt(3);
        EXPECT_EQ(blocksLive(), before);
        s.setString("kept until destruction");
    }
    EXPECT_EQ(blocksLive(), before);
    EXPECT_TRUE(asserts().empty());
}

TEST_F(XlsValueTest, TheSharedEmptyCellIsEmpty) {
    // Both names must refer to one object, because callers recognise the empty cell by its
    // address. The casts compare plain addresses whatever the declared types.
    EXPECT_EQ(static_cast<const void*>(&XlsRecord::s_emptyValue), static_cast<const void*>(&qen::xlsEmptyValue));
    EXPECT_EQ(XlsRecord::s_emptyValue.type(), XlsValue::_empty);
    EXPECT_TRUE(qen::xlsEmptyString.empty());
    EXPECT_EQ(qen::xlsEmptyIntArray.count, 0u);
    EXPECT_EQ(qen::xlsEmptyIntArray.values, nullptr);
}

// ---------------------------------------------------------------- parseIntArray

struct ParseCase {
    // Not owned: the strings behind the two c_str() cases are declared before the table so that
    // they outlive it.
    const char* text;
    int32_t maxCount;
    std::vector<int32_t> values;
};

// Each piece between separators gives one number, and a piece without leading digits gives 0. In
// "1;;3" the empty middle piece becomes 0, yet nothing follows the last separator of "1;2;3;4;",
// so no fifth value appears.
TEST_F(XlsValueTest, ParseIntArraySplitsAtTheSeparator) {
    // A piece of 42 characters, to show that leading zeros and length do not cut off the 12 at its
    // end.
    const std::string longPiece = std::string(40, '0') + "12";
    const std::string longJunk = "7" + std::string(100, 'x');
    const ParseCase cases[] = {
        {"", 6, {}},
        {"5", 6, {5}},
        {"1;2;3;4", 6, {1, 2, 3, 4}},
        {"1;2;3;4;", 6, {1, 2, 3, 4}},  // a trailing separator adds nothing
        {"1;;3", 6, {1, 0, 3}},         // two in a row give a 0
        {";4", 6, {0, 4}},              // a leading one gives a first 0
        {";", 6, {0}},
        {"1;2;3;4;5;6;7;8", 6, {1, 2, 3, 4, 5, 6}},  // only the first six
        {"1;2;3", 2, {1, 2}},
        {"  12; -3;+4;abc;9z;-", 6, {12, -3, 4, 0, 9, 0}},  // in the manner of atoi
        {"2147483647;2147483648;-2147483648;-2147483649;99999999999999999999",
         6,
         {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX}},  // saturating
        {longPiece.c_str(), 6, {12}},                               // any piece length
        {longJunk.c_str(), 6, {7}},
        {"\xBD\xA3;3", 6, {0, 3}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t out[8];
        // The marker value occurs in none of the expected lists. With at most 6 values in 8 slots
        // there is always a marked slot right behind the last one.
        for (int32_t& v : out) v = -777;
        const int32_t n = XlsValue::parseIntArray(c.text, out, c.maxCount, ';');
        // Fatal on a mismatch, since n is used as an index below.
        ASSERT_EQ(n, static_cast<int32_t>(c.values.size()));
        EXPECT_EQ(std::vector<int32_t>(out, out + n), c.values);
        EXPECT_EQ(out[n], -777) << "nothing written past the values";
    }
    int32_t out[2];
    EXPECT_EQ(XlsValue::parseIntArray("1,2", out, 2, ','), 2);
    // A missing text is simply an empty list and raises no assertion, unlike a missing output
    // array.
    EXPECT_EQ(XlsValue::parseIntArray(nullptr, out, 2, ';'), 0);
    EXPECT_TRUE(asserts().empty());
}

// A null array, a count of 0 and a negative count break the same condition, so the same expression
// is reported three times. The call returns 0 and leaves the output untouched.
TEST_F(XlsValueTest, ParseIntArrayWithoutRoomAsserts) {
    int32_t out[1] = {-1};
    EXPECT_EQ(XlsValue::parseIntArray("1;2", nullptr, 6, ';'), 0);
    EXPECT_EQ(XlsValue::parseIntArray("1;2", out, 0, ';'), 0);
    EXPECT_EQ(XlsValue::parseIntArray("1;2", out, -1, ';'), 0);
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(asserts(), std::vector<std::string>(3, "arr != NULL && count > 0"));
}

// ---------------------------------------------------------------- rows and sets

TEST_F(XlsValueTest, RowGrowsToEmptyCellsAndAnswersTheEmptyCellPastItsEnd) {
    // Past its end a row answers in two ways: getValue() gives the shared empty cell, while
    // getValuePtr() gives null, so that nobody can write into the shared cell. Growing raises
    // capacity() but leaves count() at 0.
    XlsRecord row;
    EXPECT_EQ(row.capacity(), 0u);
    EXPECT_EQ(&row.getValue(0), &XlsRecord::s_emptyValue);

    ASSERT_TRUE(row.resize(3));
    EXPECT_EQ(row.capacity(), 3u);
    EXPECT_EQ(row.count(), 0u);
    for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(row.getValue(c).type(), XlsValue::_empty);
    row.getValuePtr(2)->setInt(9);
    EXPECT_EQ(row.getInt(2), 9);
    EXPECT_EQ(&row.getValue(3), &XlsRecord::s_emptyValue);
    EXPECT_EQ(row.getValuePtr(3), nullptr);
    EXPECT_TRUE(asserts().empty());

    // The index past the end is not what asserts; it is the integer read on the empty cell that is
    // returned for it.
    EXPECT_EQ(row.getInt(3), 0) << "the empty cell is not an integer";
    EXPECT_EQ(asserts(), std::vector<std::string>{"type == _int"});

    // A smaller or equal size changes nothing.
    ASSERT_TRUE(row.resize(2));
    EXPECT_EQ(row.capacity(), 3u);
    EXPECT_EQ(row.getInt(2), 9);
}

// A growth that fails must leave the row as it was, with its 4 cells and their payloads. When the
// row is destroyed it has to free the string and the array, which the block count confirms.
TEST_F(XlsValueTest, RowReleasesItsCellsAndAFailedGrowthKeepsIt) {
    const int64_t before = blocksLive();
    {
        XlsRecord row;
        ASSERT_TRUE(row.resize(4));
        row.getValuePtr(0)->setString("text");
        const int32_t v[] = {1, 2};
        row.getValuePtr(1)->setIntArray(v, 2);

        // Switched on just before the growth and off right after it, so that no other allocation
        // in the test meets the failure.
        standin::failAllocationAfter(1);
        EXPECT_FALSE(row.resize(10));
        standin::failAllocationAfter(0);
        EXPECT_EQ(row.capacity(), 4u);
        EXPECT_EQ(row.getValue(0).getString(), "text");
    }
    EXPECT_EQ(blocksLive(), before);
}

// Valid indexes run from 0 to 999. An accepted row belongs to the set, which deletes it in clear()
// or in its destructor; a refused row stays with the caller, who must delete it.
TEST_F(XlsValueTest, RecordSetStoresByIndexUpTo999) {
    const int64_t before = blocksLive();
    {
        auto* set = new qen::RecordSet<1000>;
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(qen::RecordSet<1000>::_MaxSubRecordCount, 1000u);
        EXPECT_EQ(set->getRecord(0), nullptr);

        auto* a = new XlsRecord;
        auto* b = new XlsRecord;
        EXPECT_TRUE(set->setRecord(999, a));
        EXPECT_EQ(set->getRecord(999), a);
        EXPECT_TRUE(set->setRecord(0, b));
        EXPECT_EQ(set->getRecord(0), b);
        EXPECT_TRUE(asserts().empty());

        auto* refused = new XlsRecord;
        EXPECT_FALSE(set->setRecord(1000, refused));
        EXPECT_EQ(set->getRecord(1000), nullptr);
        // As an unsigned number -5 is 4294967291, so the upper bound is what refuses it.
        EXPECT_FALSE(set->setRecord(static_cast<uint32_t>(-5), refused));
        // Three reports: storing at 1000, reading at 1000 and storing at the converted -5.
        EXPECT_EQ(asserts(), std::vector<std::string>(3, "index >= 0 && index < _MaxSubRecordCount"));
        delete refused;  // still the caller's

        // Deletes the rows behind a and b, so neither pointer may be used from here on.
        set->clear();
        EXPECT_EQ(set->getRecord(999), nullptr);
        EXPECT_EQ(set->getRecord(0), nullptr);
        set->setRecord(5, new XlsRecord);
        delete set;  // deletes its rows
    }
    EXPECT_EQ(blocksLive(), before);
}

}  // namespace
