// The stand-in table engine: its CSV format, the reader it hands to sinks, and
// loads from the client folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "client/ISchemeEngine.h"
#include "host/sim/CsvParser.h"
#include "host/sim/SchemeEngine.h"
#include "hostcommon/AtomicFileWriter.h"
#include "support/HostFixture.h"

namespace {

using Rows = std::vector<standin::CsvRecord>;

// One input and the table it must parse into. The name becomes the suffix of the generated test,
// so gtest needs it unique and made of letters, digits and underscores.
struct ParseCase {
    const char* name;
    std::string bytes;
    standin::CsvRecord header;
    Rows rows;
};

class CsvParse : public ::testing::TestWithParam<ParseCase> {};

// Runs once per ParseCase. The parse result is asserted first, because the comparisons below mean
// nothing after a refusal, and the parser's own message then shows why it refused.
TEST_P(CsvParse, GivesHeaderAndRows) {
    const ParseCase& c = GetParam();
    standin::CsvTable table;
    std::string error;
    ASSERT_TRUE(standin::parseCsvTable(c.bytes, table, &error)) << error;
    EXPECT_EQ(table.header, c.header);
    EXPECT_EQ(table.rows, c.rows);
}

// Rows need not match the header's width: "a\n1,2" gives a one-field header and a two-field row. A
// line with no characters gives no row, yet ",," gives three empty fields and a quoted empty field
// gives a row of one. An input of no bytes is accepted with an empty header.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvParse,
    ::testing::Values(
        ParseCase{"Empty", "", {}, {}}, ParseCase{"HeaderOnly", "id,name\n", {"id", "name"}, {}},
        ParseCase{"HeaderWithoutLineEnd", "id", {"id"}, {}},
        ParseCase{"PlainRows", "a,b\n1,2\n3,4\n", {"a", "b"}, {{"1", "2"}, {"3", "4"}}},
        ParseCase{"LastRowWithoutLineEnd", "a\n1,2", {"a"}, {{"1", "2"}}},
        ParseCase{"CrLf", "a,b\r\n1,2\r\n3,4\r\n", {"a", "b"}, {{"1", "2"}, {"3", "4"}}},
        ParseCase{"LoneCr", "a\r1\r2", {"a"}, {{"1"}, {"2"}}},
        ParseCase{"EmptyFieldsKept", "h\n,,\n1,,\n", {"h"}, {{"", "", ""}, {"1", "", ""}}},
        ParseCase{"BlankLinesSkipped", "h\n\n1\r\n\r\n\n2\n\n", {"h"}, {{"1"}, {"2"}}},
        ParseCase{"QuotedEmptyIsARow", "h\n\"\"\n", {"h"}, {{""}}},
        ParseCase{"QuotedComma", "h\n\"a,b\",c\n", {"h"}, {{"a,b", "c"}}},
        ParseCase{"EscapedQuotes", "h\n\"say \"\"hi\"\"\",\"\"\"\"\n", {"h"}, {{"say \"hi\"", "\""}}},
        ParseCase{"LineBreaksInside", "h\n\"one\ntwo\",\"x\r\ny\",z\n", {"h"}, {{"one\ntwo", "x\r\ny", "z"}}},
        ParseCase{"QuotedLastFieldAtEnd", "h\n1,\"end\"", {"h"}, {{"1", "end"}}},
        ParseCase{"QuoteInsideUnquotedFieldIsText", "h\nab\"c,d\n", {"h"}, {{"ab\"c", "d"}}},
        ParseCase{"BlanksKept", "h\n a , b \n", {"h"}, {{" a ", " b "}}},
        // Text bytes pass through unchanged (code page 936: "剑气").
        ParseCase{"Gbk", "h\n\xBD\xA3\xC6\xF8,\"\xBD\xA3,\"\n", {"h"}, {{"\xBD\xA3\xC6\xF8", "\xBD\xA3,"}}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Pins the exact message as well as the refusal, so rewording an error in the parser means
// changing this table too.
TEST(CsvParseRefused, MalformedFilesGiveAnErrorAndNoRows) {
    struct Case {
        std::string bytes;
        const char* error;
    };
    const Case cases[] = {
        {"h\n\"open", "unterminated quoted field at line 2"},
        {"h\n1\n\"a\nb\nc", "unterminated quoted field at line 3"},
        {"h\n\"a\"\"", "unterminated quoted field at line 2"},
        {"h\n\"a\"b,c\n", "text after a closing quote at line 2"},
        {"h\n\"a\" ,c\n", "text after a closing quote at line 2"},
        {std::string("h\n1,\0,2\n", 8), "NUL byte at line 2"},
        {std::string("h\n\"a\0\"\n", 7), "NUL byte at line 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        standin::CsvTable table;
        // The table starts with a row in it, so a refusal has to clear what the caller passed in
        // and not merely add nothing.
        table.rows.push_back({"stale"});
        std::string error;
        EXPECT_FALSE(standin::parseCsvTable(c.bytes, table, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(table.rows.empty());
        EXPECT_TRUE(table.header.empty());
    }
}

// ---------------------------------------------------------------- reader

class CsvReaderTest : public ::testing::Test {
protected:
    // Row 0 has 13 fields that try the limits of integer parsing, and row 1 has 3 texts: a plain
    // one, a quoted empty one and one of two non-ASCII bytes. The column numbers in the tests
    // below follow this order, so a field inserted here shifts them.
    void SetUp() override {
        ASSERT_TRUE(
            standin::parseCsvTable("h\n"
                                   "12, -7 ,+3,,abc,2147483647,2147483648,-2147483648,-2147483649,1x,0x10, ,-\n"
                                   "hello,\"\",\xBD\xA3\n",
                                   table_));
    }
    standin::CsvTable table_;
};

// The header is not counted, so row 0 is the first line after it. A row number outside the table
// has 0 columns, which lets a loop over the columns end at once.
TEST_F(CsvReaderTest, CountsRowsAfterTheHeaderAndColumnsPerRow) {
    standin::CsvTableReader reader(table_);
    EXPECT_EQ(reader.getRowCount(), 2);
    EXPECT_EQ(reader.getColCount(0), 13);
    EXPECT_EQ(reader.getColCount(1), 3);
    EXPECT_EQ(reader.getColCount(2), 0);
    EXPECT_EQ(reader.getColCount(-1), 0);
}

TEST_F(CsvReaderTest, IntegersInRangeOrTheDefault) {
    standin::CsvTableReader reader(table_);
    // One entry per field of row 0, with 99 marking the default. Blanks around a number and a
    // leading plus are accepted, so " -7 " gives -7 and "+3" gives 3. Both ends of the 32-bit
    // range are read, while one step past either end gives the default and is not clamped.
    // Trailing letters, hex, a lone blank and a lone minus also give the default.
    const int32_t expected[] = {12, -7, 3, 99, 99, 2147483647, 99, INT32_MIN, 99, 99, 99, 99, 99};
    for (int32_t column = 0; column < 13; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(reader.getInt(0, column, 99), expected[column]);
    }
    EXPECT_EQ(reader.getInt(0, 13, 5), 5) << "column past the row";
    EXPECT_EQ(reader.getInt(2, 0, 5), 5) << "row past the table";
    EXPECT_EQ(reader.getInt(-1, 0, 5), 5);
    EXPECT_EQ(reader.getInt(0, -1, 5), 5);
}

// The size goes in as the buffer's capacity in bytes and comes out as the bytes written,
// terminator included.
TEST_F(CsvReaderTest, StringSizeCountsTheTerminatorAndALongTextIsRefused) {
    standin::CsvTableReader reader(table_);
    char buffer[8];

    // The filler makes a missing terminator or a stray copy visible, since a zeroed buffer would
    // hide both.
    std::memset(buffer, 'x', sizeof buffer);
    int32_t size = 6;  // exactly "hello" and its terminator
    ASSERT_TRUE(reader.getString(1, 0, buffer, &size));
    EXPECT_STREQ(buffer, "hello");
    EXPECT_EQ(size, 6);

    std::memset(buffer, 'x', sizeof buffer);
    size = 5;  // one short: refused, nothing copied, size unchanged
    EXPECT_FALSE(reader.getString(1, 0, buffer, &size));
    EXPECT_EQ(size, 5);
    EXPECT_EQ(buffer[0], 'x');

    size = sizeof buffer;
    ASSERT_TRUE(reader.getString(1, 1, buffer, &size));
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(size, 1);

    size = sizeof buffer;
    // Sizes are bytes, not characters: the two bytes of this one character and the terminator make
    // 3.
    ASSERT_TRUE(reader.getString(1, 2, buffer, &size));
    EXPECT_STREQ(buffer, "\xBD\xA3");
    EXPECT_EQ(size, 3);

    // Missing cells and unusable buffers.
    size = sizeof buffer;
    EXPECT_FALSE(reader.getString(1, 3, buffer, &size));
    EXPECT_FALSE(reader.getString(2, 0, buffer, &size));
    EXPECT_FALSE(reader.getString(-1, 0, buffer, &size));
    EXPECT_FALSE(reader.getString(1, 0, nullptr, &size));
    EXPECT_FALSE(reader.getString(1, 0, buffer, nullptr));
    // Even the empty text needs one byte for its terminator, so a capacity of 0 is refused and
    // left at 0.
    size = 0;
    EXPECT_FALSE(reader.getString(1, 1, buffer, &size));
    EXPECT_EQ(size, 0);
}

// ---------------------------------------------------------------- loads

// A sink that keeps what the reader showed during the load.
class RecordingSink : public qen::ISchemeUpdateSink {
public:
    // What the CSV load returns to the engine, so a test can play a sink that rejects a table.
    bool answer = true;
    int csvLoads = 0;
    std::string name;
    // One inner list per data row, copied into strings so the checks can run after the load has
    // ended.
    std::vector<std::vector<std::string>> seen;

    // The XML overload and both update calls answer false and record nothing, so a load that took
    // one of those routes would leave csvLoads at 0.
    bool OnSchemeLoad(TiXmlDocument*, const char*) override { return false; }
    bool OnSchemeLoad(qen::ICSVReader* reader, const char* fileName) override {
        ++csvLoads;
        name = fileName;
        for (int32_t row = 0; row < reader->getRowCount(); ++row) {
            std::vector<std::string> cells;
            for (int32_t column = 0; column < reader->getColCount(row); ++column) {
                char buffer[64];
                // Set again for each cell, because getString() overwrites it with the length of
                // the last text. Cells of up to 63 bytes fit, and a longer one is recorded as
                // "<refused>".
                int32_t size = sizeof buffer;
                cells.push_back(reader->getString(row, column, buffer, &size) ? buffer : "<refused>");
            }
            seen.push_back(cells);
        }
        return answer;
    }
    bool OnSchemeUpdate(TiXmlDocument*, const char*) override { return false; }
    bool OnSchemeUpdate(qen::ICSVReader*, const char*) override { return false; }
};

class SchemeEngineTest : public HostFixture {
protected:
    // The cast is unchecked and holds as long as the host's engine really is a
    // standin::SchemeEngine.
    standin::SchemeEngine& engine() { return *static_cast<standin::SchemeEngine*>(host().getSchemeEngine()); }
};

// The file is written with a forward slash and loaded with a backslash, yet the sink and the
// host's record get the name exactly as it was passed in.
TEST_F(SchemeEngineTest, ReadsTheFileUnderTheClientRootAndAnswersWhatTheSinkAnswered) {
    writeFile("Scp/Sample.csv", "id,text\r\n1,\"a,b\"\r\n2,\"line\nbreak\"\r\n");
    RecordingSink sink;
    EXPECT_TRUE(engine().load("Scp\\Sample.csv", &sink, true));
    EXPECT_EQ(sink.csvLoads, 1);
    EXPECT_EQ(sink.name, "Scp\\Sample.csv");
    EXPECT_EQ(sink.seen, (std::vector<std::vector<std::string>>{{"1", "a,b"}, {"2", "line\nbreak"}}));

    // The file is still read and shown to the sink, so the false here comes from the sink's answer
    // alone.
    sink.answer = false;
    EXPECT_FALSE(engine().load("Scp\\Sample.csv", &sink, true));
    EXPECT_EQ(sink.csvLoads, 2);
    EXPECT_EQ(host().schemeLoads(), (std::vector<std::string>{"Scp\\Sample.csv", "Scp\\Sample.csv"}));
    EXPECT_TRUE(host().leftoverRegistrations().empty()) << "no sink is kept after a load";
}

TEST_F(SchemeEngineTest, MissingMalformedOrRefusedFilesAnswerFalseWithoutCallingTheSink) {
    writeFile("Scp/Open.csv", "id\n\"1\n");
    writeFile("Scp/Fine.csv", "id\n1\n");
    // Files that are there but cannot be read: a folder, a link to itself, one too large.
    const auto path = [](const char* libraryPath) { return std::filesystem::path(standin::mapPath(libraryPath)); };
    std::filesystem::create_directories(path("Scp\\Folder.csv"));
    std::filesystem::create_symlink(path("Scp\\Loop.csv"), path("Scp\\Loop.csv"));
    // Four bytes over the read limit: "id", two line ends and as many digits as the limit allows.
    writeFile("Scp/Huge.csv", "id\n" + std::string(hostcommon::AtomicFileWriter::kDefaultReadLimit, '1') + "\n");
    struct Case {
        const char* file;
        const char* why;
    };
    // Fine.csv parses, so its failure below can come only from this request.
    host().failSchemeLoad("Scp\\Fine.csv");
    // A path that climbs above the client root gets the same answer as a missing file. A file that
    // is found but cannot be read as a whole has a message of its own.
    const Case cases[] = {
        {"Scp\\Missing.csv", "cannot open the file"},
        {"Scp\\Open.csv", "unterminated quoted field at line 2"},
        {"Scp\\..\\..\\etc\\passwd", "cannot open the file"},
        {"Scp\\Fine.csv", "load made to fail"},
        {"Scp\\Folder.csv", "cannot read the file"},
        {"Scp\\Loop.csv", "cannot read the file"},
        {"Scp\\Huge.csv", "cannot read the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RecordingSink sink;
        EXPECT_FALSE(engine().load(c.file, &sink, true));
        EXPECT_EQ(sink.csvLoads, 0);
        EXPECT_EQ(engine().lastError(), c.why);
    }
    RecordingSink sink;
    EXPECT_FALSE(engine().load(nullptr, &sink, true));
    EXPECT_FALSE(engine().load("Scp\\Fine.csv", nullptr, true));
}

TEST_F(SchemeEngineTest, TheBundledTablesParse) {
    // The start-up tables of the client folder: a header and some rows each.
    for (const char* file : {"Scp\\AssistData.csv", "Scp\\AssistData2.csv"}) {
        SCOPED_TRACE(file);
        RecordingSink sink;
        EXPECT_TRUE(engine().load(file, &sink, true)) << engine().lastError();
        // The header is not in seen, so this asks for two data rows and still lets the tables
        // grow.
        EXPECT_GE(sink.seen.size(), 2u);
    }
}

}  // namespace
