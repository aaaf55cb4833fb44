// Tooltip texts as the GUI scripts ask for them: FindTooltipById through the
// host's script layer, the table "Scp\Tooltip.csc" read by the stand-in table
// engine (a header row, then one row per tooltip: id, text in code page 936).
#include <filesystem>
#include <string>
#include <vector>

#include "support/HostFixture.h"

#include "FormManager.h"
#include "IFormManager.h"
#include "ScriptApi.h"
#include "TooltipMgr.h"
#include "host/sim/CsvParser.h"
#include "morvek/Lua.h"
#include "support/LuaTexts.h"
#include "support/TraceTexts.h"

namespace {

using Texts = std::vector<std::string>;
// The script layer's load records and the error texts are compared with this exact spelling,
// backslash included, so writing it with a forward slash would make the load counts read zero.
constexpr const char* kTable = "Scp\\Tooltip.csc";

// Lookups are asked through a Lua chunk or directly, and judged by three things: the answer, the
// number of times the host was asked for the table, and the trace lines. The table is read lazily,
// so a test may write, remove or refuse the file after SetUp and still affect the first lookup.
class TooltipTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        L = host().luaState();
        ASSERT_NE(L, nullptr);
        // Cleared after the manager is made, so that load counts and trace lines cover only what
        // the test body causes.
        host().clearRecords();
        standin::clearTrace();
    }
    void TearDown() override {
        // A test may have released the manager itself; manager_ then dangles, and only the global
        // tells whether there is still something to release.
        if (gFormManager) manager_->release();
        HostFixture::TearDown();
    }

    // What a script gets back from FindTooltipById(id), in code page 936.
    std::string scriptLookup(uint32_t id) {
        // The id goes into the chunk as unsigned decimal, so 0xFFFFFFFF is asked as 4294967295.
        // The result is parked in a Lua global because the chunk's own values are gone once it has
        // run.
        luatest::runChunk(L, "answer = FindTooltipById(" + std::to_string(id) + ")");
        lua_getglobal(L, "answer");
        std::string text;
        // Lua also counts a number as a string here; nil or a table ends in the marker text, which
        // keeps a missing answer apart from an empty one.
        if (lua_isstring(L, -1)) {
            size_t length = 0;
            const char* p = lua_tolstring(L, -1, &length);
            // Copied by length before the pop: the bytes belong to the Lua value, and a zero byte
            // inside the text must not cut it.
            text.assign(p, length);
        } else {
            text = "<not a string>";
        }
        lua_pop(L, 1);
        return text;
    }

    // The tooltip table of the test, in code page 936.
    void writeTable(const std::string& utf8Rows) { writeFile(kTable, standin::utf8ToGbk("Id,Text\r\n" + utf8Rows)); }

    size_t tableLoads() {
        size_t n = 0;
        // Adds one for each recorded load of this table; loads of other tables add zero.
        for (const std::string& name : host().schemeLoads()) n += name == kTable;
        return n;
    }

    Texts errorLines() const { return tracetest::linesAt(8); }

    IFormManager* manager_ = nullptr;
    lua_State* L = nullptr;
};

TEST_F(TooltipTest, BundledTableLoadsAtTheFirstLookupOnly) {
    EXPECT_EQ(tableLoads(), 0u) << "nothing is read before the first lookup";
    EXPECT_EQ(scriptLookup(1), standin::utf8ToGbk("攻击：对当前目标发起普通攻击"));
    EXPECT_EQ(tableLoads(), 1u);
    // The commas are part of one text cell. Without the quotes in the table, the first of them
    // would end the cell.
    EXPECT_EQ(scriptLookup(3), "\xD7\xE9\xB6\xD3,\xBD\xBB\xD2\xD7,\xCB\xBD\xC1\xC4")
        << "a quoted text keeps its commas";
    EXPECT_EQ(scriptLookup(1001), standin::utf8ToGbk("点击打开世界地图"));
    EXPECT_EQ(scriptLookup(2), standin::utf8ToGbk("拾取：捡起脚下的物品"));
    EXPECT_EQ(tableLoads(), 1u) << "later lookups use the loaded table";
    EXPECT_TRUE(errorLines().empty());
}

TEST_F(TooltipTest, IdsWithoutTextAnswerTheEmptyText) {
    writeTable("7,seven\r\n");
    // The ids surround the single row 7 on both sides and include the smallest and largest 32-bit
    // values.
    for (uint32_t id : {0u, 6u, 8u, 0xFFFFFFFFu}) EXPECT_EQ(scriptLookup(id), "") << id;
    EXPECT_EQ(scriptLookup(7), "seven");
    EXPECT_EQ(FindTooltipById(9), "");
    EXPECT_EQ(FindTooltipById(7), "seven");
}

TEST_F(TooltipTest, RowsAreReadAsTheTableEngineHandsThem) {
    // One byte of the buffer goes to the closing zero, so kTextBufferSize - 1 characters is the
    // longest text that fits and one more is already too long.
    const std::string longest(TooltipMgr::kTextBufferSize - 1, 'x');
    const std::string tooLong(TooltipMgr::kTextBufferSize, 'y');
    writeTable(
        "5,first\r\n"
        "6,kept\r\n"
        "5,second\r\n"  // a later row with the same id replaces the text
        ",no id\r\n"    // an empty id cell stands for 0
        "9\r\n"         // no text cell: skipped
        "10," +
        tooLong +
        "\r\n"  // does not fit the text buffer: skipped, never cut
        "11," +
        longest +
        "\r\n"
        "-1,all bits\r\n"
        "12,\r\n");  // an empty text is a text
    EXPECT_EQ(scriptLookup(5), "second");
    EXPECT_EQ(scriptLookup(6), "kept");
    EXPECT_EQ(scriptLookup(0), "no id");
    EXPECT_EQ(scriptLookup(9), "");
    EXPECT_EQ(scriptLookup(10), "");
    EXPECT_EQ(scriptLookup(11), longest);
    // The cell "-1" becomes an id with all 32 bits set, the same number that the script asks for
    // as 4294967295.
    EXPECT_EQ(scriptLookup(0xFFFFFFFFu), "all bits");
    EXPECT_EQ(scriptLookup(12), "");
    // Ids 9, 10 and 12 all answer the empty text, so the lookups cannot tell a skipped row from an
    // empty one. The two lines match the two skipped rows, 9 and 10; row 12 adds none.
    EXPECT_EQ(tracetest::linesAt(1), (Texts{"Read string error!", "Read string error!"}));
    EXPECT_EQ(tableLoads(), 1u);
}

TEST_F(TooltipTest, ARefusedTableAnswersEmptyAndIsTriedAgainOnEveryLookup) {
    struct Case {
        const char* what;
        bool missing;
        std::string bytes;
    };
    const Case cases[] = {
        {"missing file", true, ""},
        {"malformed file", false, "Id,Text\r\n1,\"never closed\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.missing) {
            // A table is there without the test writing one, so the missing case has to delete it.
            std::filesystem::remove(standin::mapPath(kTable));
        } else {
            writeFile(kTable, c.bytes);
        }
        // Starts the counts afresh for each case; the figures below are per case.
        host().clearRecords();
        standin::clearTrace();
        EXPECT_EQ(scriptLookup(1), "");
        EXPECT_EQ(scriptLookup(1), "");
        EXPECT_EQ(tableLoads(), 2u) << "each lookup tries the file again";
        const Texts errors = errorLines();
        ASSERT_EQ(errors.size(), 2u);
        // rfind from position 0 can match only at the start, so this checks the prefix.
        EXPECT_EQ(errors[0].rfind("ERROR: ", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(kTable), std::string::npos) << errors[0];

        // Once the file can be read, the next lookup loads it and stops retrying.
        writeTable("1,back\r\n");
        EXPECT_EQ(scriptLookup(1), "back");
        EXPECT_EQ(scriptLookup(1), "back");
        // Two failed tries and one success; the second "back" comes from the loaded table.
        EXPECT_EQ(tableLoads(), 3u);

        // A fresh manager for the next case.
        manager_->release();
        // The old manager's table is loaded and would go on answering "back" without touching the
        // next case's file.
        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
    }
}

TEST_F(TooltipTest, TheHostRefusingTheLoadLeavesTheTableEmpty) {
    // The file itself is left intact, and both ids below have a text in it, so the empty answers
    // can come only from the refusal.
    host().failSchemeLoad(kTable);
    EXPECT_EQ(scriptLookup(1), "");
    EXPECT_EQ(scriptLookup(1001), "");
    EXPECT_EQ(tableLoads(), 2u);
    EXPECT_EQ(errorLines().size(), 2u);
}

TEST_F(TooltipTest, ExhaustedMemoryWhileLoadingKeepsNothingAndRetries) {
    standin::failAllocationAfter(1);
    // Called directly instead of through a script, so no chunk runs between arming the failure and
    // the load it is meant to hit.
    EXPECT_EQ(FindTooltipById(1), "");
    standin::failAllocationAfter(0);
    EXPECT_FALSE(errorLines().empty());
    EXPECT_EQ(FindTooltipById(2), standin::utf8ToGbk("拾取：捡起脚下的物品"));
    // The failed load and the successful retry. Had the first one left a partial table marked as
    // loaded, the count would stay at 1.
    EXPECT_EQ(tableLoads(), 2u);
}

TEST_F(TooltipTest, ReloadByTheHostRebuildsTheTable) {
    writeTable("1,old\r\n2,gone\r\n");
    EXPECT_EQ(scriptLookup(2), "gone");
    // The host hands the changed file to the same receiver.
    writeTable("1,new\r\n");
    TooltipMgr* tooltips = TooltipMgr::getInstancePtr();
    ASSERT_NE(tooltips, nullptr);
    standin::CsvTable table;
    ASSERT_TRUE(standin::parseCsvTable(readFile(kTable), table));
    standin::CsvTableReader reader(table);
    // The receiver is called without going through the host's loader, which is why the load count
    // below stays at the 1 of the first lookup.
    EXPECT_TRUE(tooltips->OnSchemeUpdate(static_cast<qen::ICSVReader*>(&reader), kTable));
    EXPECT_EQ(scriptLookup(1), "new");
    // Row 2 was only in the old file. An update that merged rows instead of rebuilding would still
    // answer "gone".
    EXPECT_EQ(scriptLookup(2), "");
    EXPECT_EQ(tableLoads(), 1u);
}

TEST_F(TooltipTest, WithoutAFormManagerEveryLookupIsEmpty) {
    // The tooltip manager goes with the form manager. With no receiver left, a lookup must not
    // even ask the host for the table.
    manager_->release();
    ASSERT_EQ(TooltipMgr::getInstancePtr(), nullptr);
    EXPECT_EQ(scriptLookup(1), "");
    EXPECT_EQ(FindTooltipById(1), "");
    EXPECT_EQ(tableLoads(), 0u);
}

}  // namespace
