/*
 * Checks the answers a table of NPC types gives after it is read from a CSV file through the
 * host's scheme engine. A test writes the rows, drops the singleton and asks for it again, so the
 * load runs on that first use. Queries then go by type id and cover listed rows, types without a
 * row, short rows, repeated types and a file that fails to load. The last test feeds new rows to a
 * living instance to show that an update replaces the old content.
 */
#include <gtest/gtest.h>

#include "NPCExtern.h"
#include "support/HostFixture.h"

namespace {
const char* kHeader = "Name,Type,Note,Turn,Unused4,Foreign,Closed,Unused7,Cursor,TaskTip,Range\n";

class NPCExternTest : public HostFixture {
protected:
    // Expects the rows without the header line, which is put in front here. The file must be
    // written and the old instance released before getInstance, since an instance that is already
    // alive would keep its earlier rows.
    NPCExtern& load(const std::string& rows) {
        writeFile("Scp\\NPCExtern.csv", std::string(kHeader) + rows);
        qen::Singleton<NPCExtern, 1>::releaseInstance();
        return qen::Singleton<NPCExtern, 1>::getInstance();
    }
};

TEST_F(NPCExternTest, FirstUseLoadsTheTableOnce) {
    qen::Singleton<NPCExtern, 1>::releaseInstance();
    host().clearRecords();
    qen::Singleton<NPCExtern, 1>::getInstance();
    qen::Singleton<NPCExtern, 1>::getInstance();
    ASSERT_EQ(host().schemeLoads().size(), 1u);
    EXPECT_EQ(host().schemeLoads()[0], "Scp\\NPCExtern.csv");
}

TEST_F(NPCExternTest, AnswersFromTheRow) {
    // Only positive cells count as yes: Foreign 2 on type 100 allows the talk, while -1 on type
    // 300 does not. Turn works the other way round, so 0 is what disables turning.
    NPCExtern& t = load(
        "guard,100,x,1,9,2,1,9,107,1,8\n"
        "statue,200,x,0,0,0,0,0,0,0,0\n"
        "clerk,300,x,5,0,-1,-4,0,0,-2,-3\n");
    EXPECT_FALSE(t.isTurnDisabled(100));
    EXPECT_TRUE(t.isForeignTalkAllowed(100));
    EXPECT_TRUE(t.isSkillBlockedForNatives(100));
    EXPECT_TRUE(t.isTalkBlockedForNatives(100));
    EXPECT_EQ(t.getCursor(100), 107);
    EXPECT_TRUE(t.hasTaskTip(100));
    EXPECT_EQ(t.getTalkRange(100), 8);

    EXPECT_TRUE(t.isTurnDisabled(200));
    EXPECT_FALSE(t.isForeignTalkAllowed(200));
    EXPECT_FALSE(t.hasTaskTip(200));
    EXPECT_EQ(t.getTalkRange(200), NPCExtern::kDefaultTalkRange);  // 0 reads as the default

    EXPECT_FALSE(t.isForeignTalkAllowed(300));
    EXPECT_FALSE(t.isTalkBlockedForNatives(300));
    EXPECT_FALSE(t.hasTaskTip(300));
    EXPECT_EQ(t.getTalkRange(300), NPCExtern::kDefaultTalkRange);  // negative too
}

TEST_F(NPCExternTest, UnlistedTypeTurnsAndHasDefaults) {
    NPCExtern& t = load("guard,100,x,0,0,1,1,0,107,1,8\n");
    EXPECT_FALSE(t.isTurnDisabled(7));
    EXPECT_EQ(t.getTalkRange(7), 15);
    EXPECT_EQ(t.getCursor(7), 0);
    EXPECT_FALSE(t.isForeignTalkAllowed(7));
    EXPECT_FALSE(t.isSkillBlockedForNatives(7));
    EXPECT_FALSE(t.hasTaskTip(7));
}

TEST_F(NPCExternTest, EmptyOrMissingCellsAndLaterRows) {
    // A short row reads its missing cells as 0 (range: default); a later row
    // of the same type replaces the earlier one.
    NPCExtern& t = load(
        "a,100,x,1\n"
        "b,400,x,1,0,0,0,0,0,0,4\n"
        "c,400,x,0,0,0,0,0,5,0,\n");
    EXPECT_FALSE(t.isTurnDisabled(100));
    EXPECT_EQ(t.getTalkRange(100), 15);
    EXPECT_TRUE(t.isTurnDisabled(400));
    EXPECT_EQ(t.getCursor(400), 5);
    EXPECT_EQ(t.getTalkRange(400), 15);
}

TEST_F(NPCExternTest, MissingFileLeavesTheTableEmpty) {
    host().failSchemeLoad("Scp\\NPCExtern.csv");
    qen::Singleton<NPCExtern, 1>::releaseInstance();
    NPCExtern& t = qen::Singleton<NPCExtern, 1>::getInstance();
    EXPECT_EQ(t.find(100), nullptr);
    EXPECT_FALSE(t.isTurnDisabled(100));
    EXPECT_EQ(t.getTalkRange(100), 15);
}

TEST_F(NPCExternTest, UpdateRebuildsAndNullReaderFails) {
    NPCExtern& t = load("guard,100,x,0,0,0,0,0,0,0,0\n");
    ASSERT_TRUE(t.isTurnDisabled(100));
    // The null reader has to be refused before the old rows are dropped, which the unchanged
    // answer for type 100 shows.
    EXPECT_FALSE(t.OnSchemeUpdate(static_cast<qen::ICSVReader*>(nullptr), "Scp\\NPCExtern.csv"));
    EXPECT_TRUE(t.isTurnDisabled(100));
    EXPECT_FALSE(t.OnSchemeLoad(static_cast<TiXmlDocument*>(nullptr), "x"));
    writeFile("Scp\\NPCExtern.csv", std::string(kHeader) + "other,200,x,0\n");
    ASSERT_TRUE(host().getSchemeEngine()->load("Scp\\NPCExtern.csv", &t, false));
    // Type 100 is no longer listed after the rebuild, so it falls back to turning.
    EXPECT_FALSE(t.isTurnDisabled(100));
    EXPECT_TRUE(t.isTurnDisabled(200));
}
}  // namespace
