// The two assist tables, loaded through the stand-in table engine from CSV
// files in the client folder, and the start-up that needs them.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "AssistData2Manger.h"
#include "AssistDataManger.h"
#include "FormManager.h"
#include "IFormManager.h"
#include "RecordSet.h"
#include "host/morvek/StandIn.h"
#include "host/sim/SchemeEngine.h"
#include "support/HostFixture.h"

namespace {

using qen::XlsValue;

// Column types: I integer, S text, A int array (pairs).
constexpr const char kTypes1[] = "IIISIISAAIIAAAAISSSSSSSSSSS";
// The position of a letter is the column number, so column 0 is the integer id in both tables. The
// letters drive both the CSV lines built here and the type checks in the tests.
constexpr const char kTypes2[] = "ISISISSSSSSSSSS";
// sizeof counts the closing zero of the literal, hence the minus 1. If a table gains or loses a
// column, the build stops here until the type string follows.
static_assert(sizeof(kTypes1) - 1 == AssistDataManger::kColumnCount);
static_assert(sizeof(kTypes2) - 1 == AssistData2Manger::kColumnCount);

// One CSV line: the given cells, every other one a default of its type
// (integer: the column number, text: "s" and the column number, array: empty).
std::string line(const char* types, std::map<int, std::string> cells) {
    // For row1({{0, "7"}}) the line starts "7,1,2,s3,4,5,s6,,,9,10,": columns 7 and 8 are arrays
    // and stay empty.
    std::string out;
    for (int c = 0; types[c]; ++c) {
        if (c) out += ',';
        auto it = cells.find(c);
        // A given cell goes in as it stands, even when empty, which is how a test leaves out the
        // id. No quoting is added, so a cell with a comma or a quote must bring its own CSV
        // quotes.
        if (it != cells.end()) {
            out += it->second;
        } else if (types[c] == 'I') {
            out += std::to_string(c);
        } else if (types[c] == 'S') {
            out += "s" + std::to_string(c);
        }
    }
    return out + "\r\n";
}
std::string row1(std::map<int, std::string> cells) { return line(kTypes1, std::move(cells)); }
std::string row2(std::map<int, std::string> cells) { return line(kTypes2, std::move(cells)); }
const std::string kHeader = "header\r\n";

// Fixture for tests that drive the tables directly. It owns at most one table of each kind, made
// on first use, and checks after each test that the count of live blocks is back where it started.
class AssistDataTest : public HostFixture {
protected:
    // The baseline is taken after the host is up and before a table exists, so the host's own
    // blocks are part of it and only what the test adds can make a difference.
    void SetUp() override {
        HostFixture::SetUp();
        standin::clearAsserts();
        blocksBefore_ = standin::allocCounters().blocksLive;
    }
    // The tables must go before the count, or their rows would be taken for leaks, and the count
    // must come before the host is torn down, since the baseline includes the host's blocks.
    void TearDown() override {
        first_.reset();
        second_.reset();
        EXPECT_EQ(standin::allocCounters().blocksLive, blocksBefore_) << "the tables released everything";
        HostFixture::TearDown();
    }

    // Made on demand because constructing a table registers it as the instance. A test that never
    // calls this sees no registered table.
    AssistDataManger& first() {
        if (!first_) first_.reset(new AssistDataManger);
        return *first_;
    }
    AssistData2Manger& second() {
        if (!second_) second_.reset(new AssistData2Manger);
        return *second_;
    }
    // Overwrites the same fixture file each time and sends it through the scheme engine, so the
    // sink is called as in a real load. The result is false if the engine can't parse the file or
    // the sink refuses its content.
    bool load(const std::string& bytes, qen::ISchemeUpdateSink& sink) {
        writeFile("Scp\\Fixture.csv", bytes);
        return host().getSchemeEngine()->load("Scp\\Fixture.csv", &sink, true);
    }
    bool load1(const std::string& rows) { return load(kHeader + rows, first()); }
    bool load2(const std::string& rows) { return load(kHeader + rows, second()); }

    std::vector<std::string> errorLines() const {
        std::vector<std::string> out;
        // rfind with start 0 matches only at the very beginning, so a text with "ERROR: " further
        // in is not picked up. The order of the trace is kept, and the tests rely on it.
        for (const std::string& t : traceTexts()) {
            if (t.rfind("ERROR: ", 0) == 0) out.push_back(t);
        }
        return out;
    }
    std::vector<std::string> asserts() const {
        std::vector<std::string> out;
        for (const standin::AssertRecord& a : standin::assertRecords()) out.push_back(a.expression);
        return out;
    }

private:
    std::unique_ptr<AssistDataManger> first_;
    std::unique_ptr<AssistData2Manger> second_;
    int64_t blocksBefore_ = 0;
};

// Copies the counted values into a vector so that a test can compare length and content at once. A
// count of 0 gives an empty vector.
std::vector<int32_t> arrayOf(const XlsValue& v) {
    const qen::XlsIntArray& a = v.getIntArray();
    return std::vector<int32_t>(a.values, a.values + a.count);
}

// ---------------------------------------------------------------- reading

TEST_F(AssistDataTest, EachColumnIsReadByItsType) {
    // The quotes keep the comma inside cell 3 instead of ending it, and the non-ASCII bytes must
    // come back unchanged. Cell 11 checks a sign inside an array, cell 15 a sign in a plain
    // integer.
    ASSERT_TRUE(load1(row1({{0, "7"}, {3, "\"\xBD\xA3,\xC6\xF8\""}, {7, "1;2;3;4"}, {11, "-5;6"}, {15, "-15"}})));
    const qen::XlsRecord* row = first().getRecord(7);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->capacity(), 27u);
    for (uint32_t c = 0; c < 27; ++c) {
        SCOPED_TRACE(c);
        const XlsValue& v = first().getValue(7, c);
        // Addresses are compared, not contents: the table's lookup must hand out the very cell of
        // the record, not a copy.
        EXPECT_EQ(&v, &row->getValue(c));
        switch (kTypes1[c]) {
            case 'I':
                EXPECT_EQ(v.type(), XlsValue::_int);
                break;
            case 'S':
                EXPECT_EQ(v.type(), XlsValue::_string);
                break;
            case 'A':
                EXPECT_EQ(v.type(), XlsValue::_int_array);
                break;
        }
    }
    EXPECT_EQ(first().getValue(7, 0).getInt(), 7);
    EXPECT_EQ(first().getValue(7, 1).getInt(), 1);
    EXPECT_EQ(first().getValue(7, 15).getInt(), -15);
    EXPECT_EQ(first().getValue(7, 3).getString(), "\xBD\xA3,\xC6\xF8");
    EXPECT_EQ(first().getValue(7, 26).getString(), "s26");
    EXPECT_EQ(arrayOf(first().getValue(7, 7)), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(arrayOf(first().getValue(7, 11)), (std::vector<int32_t>{-5, 6}));
    // Column 8 was left empty by the row builder. Such a cell still has the array type but refers
    // to one shared empty array.
    EXPECT_EQ(&first().getValue(7, 8).getIntArray(), &XlsValue::s_emptyIntArray) << "an empty array cell";
    EXPECT_TRUE(asserts().empty());
    EXPECT_TRUE(errorLines().empty());
}

TEST_F(AssistDataTest, SecondTableReadsItsFifteenColumns) {
    // Id 1003 is filed under key 3. The doubled quotes in cell 1 stand for single ones, so the
    // text read is a "b" with its inner quotes.
    ASSERT_TRUE(load2(row2({{0, "1003"}, {1, "\"a \"\"b\"\"\""}, {4, "-4"}, {14, ""}})));
    ASSERT_NE(second().getRecord(3), nullptr);
    for (uint32_t c = 0; c < 15; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(second().getValue(3, c).type(), kTypes2[c] == 'I' ? XlsValue::_int : XlsValue::_string);
    }
    EXPECT_EQ(second().getValue(3, 0).getInt(), 3);
    EXPECT_EQ(second().getValue(3, 1).getString(), "a \"b\"");
    EXPECT_EQ(second().getValue(3, 2).getInt(), 2);
    EXPECT_EQ(second().getValue(3, 4).getInt(), -4);
    // An empty text is legal and refers to the shared empty string. Column 15 is one past the
    // last, so the next check gets the shared empty cell instead.
    EXPECT_EQ(&second().getValue(3, 14).getString(), &XlsValue::s_emptyString);
    EXPECT_EQ(&second().getValue(3, 15), &qen::XlsRecord::s_emptyValue);
    EXPECT_TRUE(asserts().empty());
}

// One load of the first table: the data rows without the header, and the outcome expected.
struct TableCase {
    const char* name;
    std::string rows;
    const char* cellLine;  // the illegal-cell line, or null when the load succeeds
};

// The key is the id modulo 1000 and must not be 0, so 1000, 0 and -2000 all fail at column A.
// Arrays take numbers in pairs: three fail, but seven pass because reading stops after six. Texts
// may hold 511 bytes. In the messages the first data row is 4 and the third is 6; columns are
// lettered from A, so 7 is H and 26 is AA. The row cut short ends at column 16, so 17, R, is the
// first one missing.
TEST_F(AssistDataTest, KeyAndCellRules) {
    const TableCase cases[] = {
        {"id 1000 has key 0", row1({{0, "1000"}}), "ERROR: SkillView script, Cell[4, A]: illegal data"},
        {"id 0", row1({{0, "0"}}), "ERROR: SkillView script, Cell[4, A]: illegal data"},
        {"id -2000", row1({{0, "-2000"}}), "ERROR: SkillView script, Cell[4, A]: illegal data"},
        {"id not a number", row1({{0, "abc"}}), "ERROR: SkillView script, Cell[4, A]: illegal data"},
        {"id missing", row1({{0, ""}}), "ERROR: SkillView script, Cell[4, A]: illegal data"},
        {"third row, three numbers", row1({{0, "1"}}) + row1({{0, "2"}}) + row1({{0, "3"}, {7, "1;2;3"}}),
         "ERROR: SkillView script, Cell[6, H]: illegal data"},
        {"one number in the last array", row1({{0, "1"}, {14, "9"}}),
         "ERROR: SkillView script, Cell[4, O]: illegal data"},
        {"separator alone", row1({{0, "1"}, {12, ";"}}), "ERROR: SkillView script, Cell[4, M]: illegal data"},
        {"text of 512 bytes", row1({{0, "1"}, {26, std::string(512, 't')}}),
         "ERROR: SkillView script, Cell[4, AA]: illegal data"},
        {"array text of 512 bytes", row1({{0, "1"}, {8, std::string(510, ' ') + "12"}}),
         "ERROR: SkillView script, Cell[4, I]: illegal data"},
        {"row cut short", "1,1,2,s3,4,5,s6,,,9,10,,,,,15,s16\r\n", "ERROR: SkillView script, Cell[4, R]: illegal data"},
        {"text of 511 bytes", row1({{0, "1"}, {26, std::string(511, 't')}}), nullptr},
        {"eight numbers", row1({{0, "1"}, {7, "1;2;3;4;5;6;7;8"}}), nullptr},
        {"seven numbers", row1({{0, "1"}, {7, "1;2;3;4;5;6;7"}}), nullptr},
        {"no rows", "", nullptr},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the lines of earlier cases would still be in the trace and the exact
        // comparisons below would fail.
        standin::clearTrace();
        // A new table for each case, so no rows of an earlier case can hide what a failed first
        // load leaves behind.
        AssistDataManger table;
        const bool loaded = load(kHeader + c.rows, table);
        if (c.cellLine) {
            EXPECT_FALSE(loaded);
            // One bad cell ends the read: exactly one cell line, then one line for the read as a
            // whole.
            EXPECT_EQ(errorLines(), (std::vector<std::string>{c.cellLine, "ERROR: AssistDataManger::read failed"}));
            for (const standin::TraceLine& l : standin::traceLines()) {
                EXPECT_EQ(l.level, 8u);
                EXPECT_EQ(l.source, "..\\Src\\AssistDataManger");
            }
            EXPECT_EQ(table.getRecord(1), nullptr) << "nothing of a failed first load is kept";
        } else {
            EXPECT_TRUE(loaded);
            EXPECT_TRUE(standin::traceLines().empty());
        }
    }
    // Bad data is reported through the trace and the return value; assertions are kept for misuse
    // by the calling code.
    EXPECT_TRUE(asserts().empty());
}

TEST_F(AssistDataTest, IdModuloThousandIsTheKeyAndTheLaterRowWins) {
    // Ids 1001, 5, 1005 and 999 give keys 1, 5, 5 and 999. The two rows with key 5 collide, and
    // 999 is the highest key there is.
    ASSERT_TRUE(load1(row1({{0, "1001"}, {3, "first"}}) + row1({{0, "5"}, {3, "early"}}) +
                      row1({{0, "1005"}, {3, "late"}}) + row1({{0, "999"}, {7, "1;2;3;4;5;6;7;8"}})));
    ASSERT_NE(first().getRecord(1), nullptr);
    EXPECT_EQ(first().getValue(1, 0).getInt(), 1) << "the cell keeps the key, not the id";
    EXPECT_EQ(first().getValue(5, 3).getString(), "late");
    EXPECT_EQ(first().getValue(5, 0).getInt(), 5);
    // Eight numbers were given; the first six, three pairs, are kept and the rest dropped without
    // an error.
    EXPECT_EQ(arrayOf(first().getValue(999, 7)), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(first().getRecord(0), nullptr);
    EXPECT_EQ(first().getRecord(2), nullptr);
    EXPECT_TRUE(asserts().empty());
    // The replaced row was released: the fixture's teardown counts every block.
}

TEST_F(AssistDataTest, ANegativeKeyIsRefusedByTheSetAndTheRowReleased) {
    // The remainder keeps the sign in C++, so -5 stays -5. That is not 0 and passes the cell
    // check, but the record set refuses it as an index. The load still succeeds, unlike with id
    // -2000, whose remainder is 0.
    ASSERT_TRUE(load1(row1({{0, "-5"}, {3, "negative"}, {7, "1;2"}}) + row1({{0, "6"}})));
    EXPECT_EQ(asserts(), std::vector<std::string>{"index >= 0 && index < _MaxSubRecordCount"});
    EXPECT_NE(first().getRecord(6), nullptr) << "reading went on";
    // The loop stops at 999 because asking for 1000 would itself raise an assertion.
    for (uint32_t key = 0; key < 1000; ++key) {
        if (key != 6) {
            EXPECT_EQ(first().getRecord(key), nullptr) << key;
        }
    }
}

TEST_F(AssistDataTest, SecondTableTextsHold3071BytesAndNameItsOwnFailure) {
    // The longest text this table takes, against 511 bytes in the first table.
    ASSERT_TRUE(load2(row2({{0, "2"}, {14, std::string(3071, 'x')}})));
    EXPECT_EQ(second().getValue(2, 14).getString().size(), 3071u);

    standin::clearTrace();
    // One byte too many, in the second data row and column 5, hence Cell[5, F]. The expected read
    // line carries the name SceneEffectDataManager, while the trace source is AssistData2Manger;
    // both are compared letter for letter.
    EXPECT_FALSE(load2(row2({{0, "2"}}) + row2({{0, "3"}, {5, std::string(3072, 'x')}})));
    EXPECT_EQ(errorLines(), (std::vector<std::string>{"ERROR: SkillView script, Cell[5, F]: illegal data",
                                                      "ERROR: SceneEffectDataManager::read failed"}));
    for (const standin::TraceLine& l : standin::traceLines()) EXPECT_EQ(l.source, "..\\Src\\AssistData2Manger");

    standin::clearTrace();
    EXPECT_FALSE(load2(row2({{0, "2000"}})));
    EXPECT_EQ(errorLines(), (std::vector<std::string>{"ERROR: SkillView script, Cell[4, A]: illegal data",
                                                      "ERROR: SceneEffectDataManager::read failed"}));
    // Row 2 also stood in the first failed reload, there with the short default "s14". Finding the
    // long text shows that row was not taken over.
    EXPECT_EQ(second().getValue(2, 14).getString().size(), 3071u) << "the failed reloads kept the table";
}

TEST_F(AssistDataTest, AFailedReloadKeepsEveryOldRowAndASuccessfulOneReplacesThem) {
    ASSERT_TRUE(load1(row1({{0, "1"}, {3, "one"}}) + row1({{0, "2"}, {3, "two"}})));
    // The good row comes first on purpose: key 3 has been read by the time id 1000 fails. New rows
    // must therefore not show in the table until the whole file has been read.
    EXPECT_FALSE(load1(row1({{0, "3"}, {3, "three"}}) + row1({{0, "1000"}})));
    EXPECT_EQ(first().getValue(1, 3).getString(), "one");
    EXPECT_EQ(first().getValue(2, 3).getString(), "two");
    EXPECT_EQ(first().getRecord(3), nullptr) << "nothing of the failed load";

    // A missing or malformed file never reaches the table.
    EXPECT_FALSE(load(kHeader + "\"open", first()));
    EXPECT_FALSE(host().getSchemeEngine()->load("Scp\\Missing.csv", &first(), true));
    EXPECT_EQ(first().getValue(2, 3).getString(), "two");

    // A successful load replaces the whole table and does not merge: key 1 is absent from the new
    // file and so is gone.
    ASSERT_TRUE(load1(row1({{0, "3"}, {3, "three"}})));
    EXPECT_EQ(first().getRecord(1), nullptr);
    EXPECT_EQ(first().getValue(3, 3).getString(), "three");
}

TEST_F(AssistDataTest, LookupsOutsideTheTableGiveNullOrTheSharedEmptyCell) {
    // A table that was never loaded answers lookups quietly, without an assertion, as long as the
    // id is in range.
    EXPECT_EQ(first().getRecord(1), nullptr) << "before the first read";
    EXPECT_EQ(&first().getValue(1, 0), &qen::XlsRecord::s_emptyValue);
    EXPECT_TRUE(asserts().empty());

    ASSERT_TRUE(load1(row1({{0, "1"}})));
    EXPECT_EQ(&first().getValue(1, 27), &qen::XlsRecord::s_emptyValue) << "column past the row";
    EXPECT_EQ(&first().getValue(4, 0), &qen::XlsRecord::s_emptyValue) << "no row";
    EXPECT_TRUE(asserts().empty());
    // Fetching the shared empty cell is silent, but reading it as an integer is not: it gives 0
    // and asserts, because the cell has no integer type.
    EXPECT_EQ(first().getValue(1, 27).getInt(), 0);
    EXPECT_EQ(asserts(), std::vector<std::string>{"type == _int"});

    standin::clearAsserts();
    // Id 1000 is the first one out of range. Each of these four lookups asserts once and still
    // returns null or the empty cell, so a caller gets a usable answer either way.
    EXPECT_EQ(first().getRecord(1000), nullptr);
    EXPECT_EQ(&first().getValue(1000, 0), &qen::XlsRecord::s_emptyValue);
    EXPECT_EQ(second().getRecord(1000), nullptr);
    EXPECT_EQ(&second().getValue(4000000000u, 1), &qen::XlsRecord::s_emptyValue);
    EXPECT_EQ(asserts(), (std::vector<std::string>{"id < MAX_SUBASSISTDATA_COUNT", "id < MAX_SUBASSISTDATA_COUNT",
                                                   "id < MAX_SUBASSISTDATA2_COUNT", "id < MAX_SUBASSISTDATA2_COUNT"}));
    for (const standin::AssertRecord& a : standin::assertRecords()) EXPECT_NE(a.line, 0u);
}

TEST_F(AssistDataTest, SinkOperations) {
    qen::ISchemeUpdateSink& sink1 = first();
    qen::ISchemeUpdateSink& sink2 = second();
    // The cast picks the XML overload, as a bare nullptr would fit both. The tables refuse XML
    // with false and no assertion, whatever the call.
    EXPECT_FALSE(sink1.OnSchemeLoad(static_cast<TiXmlDocument*>(nullptr), "x"));
    EXPECT_FALSE(sink1.OnSchemeUpdate(static_cast<TiXmlDocument*>(nullptr), "x"));
    EXPECT_FALSE(sink2.OnSchemeLoad(static_cast<TiXmlDocument*>(nullptr), "x"));
    EXPECT_FALSE(sink2.OnSchemeUpdate(static_cast<TiXmlDocument*>(nullptr), "x"));
    EXPECT_TRUE(asserts().empty());

    // With a null CSV reader the sink call asserts and stops before read, which is why the list
    // below holds only one entry for each call. The direct calls to read then show its own check.
    EXPECT_FALSE(sink1.OnSchemeUpdate(static_cast<qen::ICSVReader*>(nullptr), "x"));
    EXPECT_FALSE(sink2.OnSchemeLoad(static_cast<qen::ICSVReader*>(nullptr), "x"));
    EXPECT_FALSE(first().read(nullptr));
    EXPECT_FALSE(second().read(nullptr));
    EXPECT_EQ(asserts(),
              (std::vector<std::string>{"pCSVReader != NULL", "pCSVReader != NULL", "csv != NULL", "csv != NULL"}));
}

TEST_F(AssistDataTest, TheInstanceRegistersItselfWhileItLives) {
    // Nothing has called first() yet, so no instance exists. The tables register separately:
    // making one leaves the other's pointer null.
    EXPECT_EQ(AssistDataManger::getInstancePtr(), nullptr);
    AssistDataManger& table = first();
    EXPECT_EQ(AssistDataManger::getInstancePtr(), &table);
    EXPECT_EQ(AssistData2Manger::getInstancePtr(), nullptr);
    {
        // The inner scope ends the table's life, and its destructor must clear the pointer again.
        AssistData2Manger other;
        EXPECT_EQ(&AssistData2Manger::getInstance(), &other);
    }
    EXPECT_EQ(AssistData2Manger::getInstancePtr(), nullptr);
}

TEST_F(AssistDataTest, WithoutMemoryTheLoadFailsAndLeaksNothing) {
    // The rows hold texts and an array, so that storage for cells is among the allocations that
    // can fail.
    const std::string rows = row1({{0, "1"}, {3, "text"}, {7, "1;2"}}) + row1({{0, "2"}, {16, "more"}});
    writeFile("Scp\\Fixture.csv", kHeader + rows);
    AssistDataManger& table = first();
    // Fail each allocation of the read in turn; the next attempt must succeed.
    for (uint64_t n = 1; n < 200; ++n) {
        // The n-th allocation from here fails, and 0 switches that off again before any check
        // runs. The loop ends at the first n the load doesn't reach. If none of the 199 tries
        // succeeds, the lookup of key 2 after the loop fails the test. Leaks show in the block
        // count at teardown.
        standin::failAllocationAfter(n);
        const bool loaded = host().getSchemeEngine()->load("Scp\\Fixture.csv", &table, true);
        standin::failAllocationAfter(0);
        if (loaded) break;
        EXPECT_EQ(table.getRecord(1), nullptr) << n;
    }
    EXPECT_NE(table.getRecord(2), nullptr);
}

TEST_F(AssistDataTest, WithoutLevel8TheCellLineIsNotWritten) {
    // The mask has every bit up to 16 except 8, the level at which the table writes its error
    // lines. The load must fail just the same, only silently.
    standin::setTraceLevel(1 | 2 | 4 | 16);
    EXPECT_FALSE(load1(row1({{0, "1000"}})));
    EXPECT_TRUE(standin::traceLines().empty());
}

// ---------------------------------------------------------------- start-up

class AssistStartupTest : public HostFixture {
protected:
    std::vector<std::string> errorLines() const {
        std::vector<std::string> out;
        for (const std::string& t : traceTexts()) {
            if (t.rfind("ERROR: ", 0) == 0) out.push_back(t);
        }
        return out;
    }
    // Runs a start-up that must fail and checks that nothing remains: no blocks, no manager, no
    // registered tables, no registrations with the host. The whole trace is compared, so a test
    // that calls this twice has to clear the trace in between.
    void expectCleanFailure(const std::vector<std::string>& errors) {
        const standin::AllocCounters before = standin::allocCounters();
        EXPECT_EQ(CreateFormManager(), nullptr);
        EXPECT_EQ(standin::allocCounters().blocksLive, before.blocksLive) << "nothing leaked";
        EXPECT_EQ(gFormManager, nullptr);
        EXPECT_EQ(AssistDataManger::getInstancePtr(), nullptr);
        EXPECT_EQ(AssistData2Manger::getInstancePtr(), nullptr);
        EXPECT_TRUE(host().leftoverRegistrations().empty());
        EXPECT_EQ(errorLines(), errors);
    }
};

TEST_F(AssistStartupTest, BundledTablesLoadAtStartUp) {
    IFormManager* manager = CreateFormManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(errorLines().empty());
    AssistDataManger* first = AssistDataManger::getInstancePtr();
    AssistData2Manger* second = AssistData2Manger::getInstancePtr();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Key 2 is the row with id 1002; its name is "火焰".
    EXPECT_EQ(standin::gbkToUtf8(first->getValue(2, 3).getString()), "火焰");
    EXPECT_EQ(first->getValue(2, 0).getInt(), 2);
    EXPECT_NE(first->getRecord(1), nullptr);
    EXPECT_NE(first->getRecord(3), nullptr);
    EXPECT_NE(second->getRecord(5), nullptr);
    // The table keeps the bytes of the file, so the text is converted to the encoding of this
    // source before the comparison.
    EXPECT_EQ(standin::gbkToUtf8(second->getValue(5, 1).getString()), "护盾");
    // Releasing the manager also destroys the first table, so the pointer taken above must not be
    // used after this.
    manager->release();
    EXPECT_EQ(AssistDataManger::getInstancePtr(), nullptr);
}

TEST_F(AssistStartupTest, AnIllegalCellFailsStartUp) {
    // Column 13 is an array and three numbers are not pairs; the second data row gives Cell[5, N].
    // The messages then run outwards, from the cell to the read, the file and the start-up.
    writeFile("Scp\\AssistData.csv", kHeader + row1({{0, "1"}}) + row1({{0, "2"}, {13, "1;2;3"}}));
    expectCleanFailure({"ERROR: SkillView script, Cell[5, N]: illegal data", "ERROR: AssistDataManger::read failed",
                        "ERROR: LoadScheme: 'Scp\\AssistData.csv' failed", "ERROR: CreateFormManager 加载失败!"});
    // The special-visit table loads as its object is made, before the assist tables.
    EXPECT_EQ(host().schemeLoads(), (std::vector<std::string>{"Scp\\SpecialVist.csv", "Scp\\AssistData.csv"}));
}

TEST_F(AssistStartupTest, AnIllegalCellOfTheSecondTableFailsStartUp) {
    // The first table loads from the bundled file, so the failure comes after one table is already
    // filled, and that one must be released too.
    writeFile("Scp\\AssistData2.csv", kHeader + row2({{0, "1000"}}));
    expectCleanFailure({"ERROR: SkillView script, Cell[4, A]: illegal data",
                        "ERROR: SceneEffectDataManager::read failed",
                        "ERROR: LoadScheme: 'Scp\\AssistData2.csv' failed", "ERROR: CreateFormManager 加载失败!"});
}

TEST_F(AssistStartupTest, AMissingOrMalformedTableFailsStartUp) {
    std::filesystem::remove(standin::mapPath("Scp\\AssistData2.csv"));
    // No cell or read line is expected here: without a file the engine never calls the table. The
    // attempt is still recorded among the scheme loads.
    expectCleanFailure({"ERROR: LoadScheme: 'Scp\\AssistData2.csv' failed", "ERROR: CreateFormManager 加载失败!"});
    EXPECT_EQ(host().schemeLoads(),
              (std::vector<std::string>{"Scp\\SpecialVist.csv", "Scp\\AssistData.csv", "Scp\\AssistData2.csv"}));

    // The second start-up in this test needs an empty trace and load record. The file removed
    // above is still missing, but the error names AssistData.csv because that one is loaded first
    // and stops the start-up.
    standin::clearTrace();
    host().clearRecords();
    writeFile("Scp\\AssistData.csv", kHeader + "1,\"unterminated\r\n");
    expectCleanFailure({"ERROR: LoadScheme: 'Scp\\AssistData.csv' failed", "ERROR: CreateFormManager 加载失败!"});
}

TEST_F(AssistStartupTest, TheLoadedLibraryExportsTheTablesAndTheirRegistration) {
    // RTLD_NOW resolves every function at once, so one that is missing fails here and not in a
    // later call. RTLD_LOCAL keeps the library's symbols apart from those linked into the test.
    void* library = dlopen(CTRL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // These are the mangled names, so the class, the namespace and the parameter types are all
    // part of the check: the j at the end is an unsigned int.
    for (const char* symbol : {"_ZN16AssistDataManger4readEPN3qen10ICSVReaderE", "_ZN16AssistDataManger9getRecordEj",
                               "_ZN16AssistDataManger8getValueEjj", "_ZN17AssistData2Manger4readEPN3qen10ICSVReaderE",
                               "_ZN17AssistData2Manger9getRecordEj", "_ZN17AssistData2Manger8getValueEjj"}) {
        EXPECT_NE(dlsym(library, symbol), nullptr) << symbol;
    }
    // dlsym gives the address of the static pointer, not its value, hence the extra level. Reading
    // through it later shows each change the library makes.
    auto** first = static_cast<void**>(dlsym(library, "_ZN3qen11SingletonExI16AssistDataMangerE9_instanceE"));
    auto** second = static_cast<void**>(dlsym(library, "_ZN3qen11SingletonExI17AssistData2MangerE9_instanceE"));
    auto create = reinterpret_cast<IFormManager* (*)()>(dlsym(library, "CreateFormManager"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(*first, nullptr);

    IFormManager* manager = create();
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(*first, nullptr) << "the loaded copy's tables are registered where the host looks";
    EXPECT_NE(*second, nullptr);
    // The test program is linked with its own copy of the classes, whose pointer must stay null
    // while the library's is set.
    EXPECT_EQ(AssistDataManger::getInstancePtr(), nullptr) << "apart from the linked copy";
    // The manager's code lies in the library, and so do the two pointers read next, so the release
    // and both checks must come before dlclose.
    manager->release();
    EXPECT_EQ(*first, nullptr);
    EXPECT_EQ(*second, nullptr);
    dlclose(library);
}

}  // namespace
