/*
 * Exercises the table that decides whether clicking or hovering over an NPC is a special visit.
 * Rows come from a CSV file read by the table's constructor, and visit then goes through the row,
 * its conditions, the time since the last click and the distance to the hero. The tests see the
 * outcome in two ways: the return value says whether the click was handled, and the chat client's
 * tips show whether the player was told to come closer. Tests that count clicks set the tick clock
 * themselves, because a second click soon after the first is swallowed.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "SpecialVistData.h"
#include "host/morvek/StandIn.h"
#include "host/sim/ChatClient.h"
#include "host/sim/StandInWorld.h"
#include "morvek/Text.h"
#include "support/HostFixture.h"

namespace {
const char* kHeader = "Type,Name,Cursor,Required,Request,Text,Reach,Blocking\n";

constexpr uint32_t kMap = 4;

class SpecialVistDataTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        world().addMap(kMap, 200, 200);
        world().enterMap(kMap);
        world().heroTemplate().tile = {100, 100};
        hero_ = &world().makeHero();
        // Three tiles from the hero on both axes, so this NPC stands exactly at the edge of a
        // reach of 3.
        npc_ = &world().addNpc(50, {103, 97});
    }
    void TearDown() override {
        table_.reset();
        HostFixture::TearDown();
    }
    // Writes the file first, because the constructor reads it. The old table is deleted before the
    // new one is built, so there are never two instances of it. References from an earlier call
    // are dead afterwards.
    SpecialVistData& load(const std::string& rows) {
        writeFile("Scp\\SpecialVist.csv", std::string(kHeader) + rows);
        table_.reset();
        table_.reset(new SpecialVistData);
        return *table_;
    }
    // The too-far tips the player read (UTF-8).
    std::vector<std::string> tips() {
        // Also checks the channel and style of every tip it collects, so a test that only compares
        // texts covers them too. The chat client holds GBK text, which is converted for comparison
        // with the UTF-8 literals.
        std::vector<std::string> out;
        for (const standin::SystemTip& t : host().chatClient().tips()) {
            EXPECT_EQ(t.channel, 2u);
            EXPECT_EQ(t.style, 0x20u);
            out.push_back(standin::gbkToUtf8(t.text));
        }
        return out;
    }

    standin::StandInEntity* hero_ = nullptr;
    standin::StandInEntity* npc_ = nullptr;
    std::unique_ptr<SpecialVistData> table_;
};

const std::string kTooFar = "距离目标过远,请走近一些";

TEST_F(SpecialVistDataTest, ConstructionLoadsTheTable) {
    // Forgets loads made during set-up, so that the count below belongs to the construction alone.
    host().clearRecords();
    SpecialVistData& t = load("50,smith,112,0,Forge,hello,3,0\n");
    ASSERT_EQ(host().schemeLoads().size(), 1u);
    EXPECT_EQ(host().schemeLoads()[0], "Scp\\SpecialVist.csv");
    EXPECT_TRUE(t.isSpecial(50));
    EXPECT_FALSE(t.isSpecial(51));
    EXPECT_EQ(SpecialVistData::getInstancePtr(), &t);
    EXPECT_STREQ(t.find(50)->request, "Forge");
    EXPECT_STREQ(t.find(50)->text, "hello");
}

TEST_F(SpecialVistDataTest, ClickWithinReachIsHandledWithoutATip) {
    SpecialVistData& t = load("50,smith,112,0,Forge,hello,3,0\n");
    EXPECT_TRUE(t.visit(npc_, 50));
    EXPECT_TRUE(tips().empty());
}

TEST_F(SpecialVistDataTest, SecondClickWithinHalfASecondIsSwallowed) {
    // Too far away, so each click that is not swallowed shows the tip.
    npc_->setTile(150, 150);
    SpecialVistData& t = load("50,smith,112,0,Forge,,3,0\n");
    standin::setTickMs(10000);
    EXPECT_TRUE(t.visit(npc_, 50));
    standin::setTickMs(10300);
    // A swallowed click still counts as handled; only the missing second tip tells it from a full
    // one.
    EXPECT_TRUE(t.visit(npc_, 50));
    EXPECT_EQ(tips().size(), 1u);
    // 800 ms after the first click and 500 ms after the swallowed one, so the click counts again.
    standin::setTickMs(10800);
    EXPECT_TRUE(t.visit(npc_, 50));
    EXPECT_EQ(tips().size(), 2u);
}

TEST_F(SpecialVistDataTest, FirstClickRightAtClockStartIsNotSwallowed) {
    npc_->setTile(150, 150);
    SpecialVistData& t = load("50,smith,112,0,Forge,,3,0\n");
    // With the clock at 0, a last-click time that starts at 0 would look like a click made just
    // now. The tip shows that the first click is not taken for a second one.
    standin::setTickMs(0);
    EXPECT_TRUE(t.visit(npc_, 50));
    EXPECT_EQ(tips(), std::vector<std::string>{kTooFar});
}

TEST_F(SpecialVistDataTest, ReachIsPerAxisAndInclusive) {
    struct Case {
        // The hero is at (100, 100) and the reach is 3. (103, 103) is near although the straight
        // distance is about 4.2, because each axis is compared by itself; (103, 104) is too far on
        // y alone.
        int32_t x, y;
        bool near;
    } cases[] = {{103, 103, true}, {97, 97, true}, {104, 100, false}, {100, 96, false}, {103, 104, false}};
    SpecialVistData& t = load("50,smith,112,0,Forge,,3,0\n");
    uint32_t now = 1000;
    for (const Case& c : cases) {
        host().chatClient().clearRecords();
        npc_->setTile(c.x, c.y);
        // A full second between clicks keeps the cases apart. A swallowed click shows no tip and
        // would pass for a near one.
        now += 1000;
        standin::setTickMs(now);
        EXPECT_TRUE(t.visit(npc_, 50));
        EXPECT_EQ(tips(), c.near ? std::vector<std::string>{} : std::vector<std::string>{kTooFar}) << c.x << "," << c.y;
    }
}

TEST_F(SpecialVistDataTest, NotSpecialCasesFallThrough) {
    npc_->setTile(150, 150);
    SpecialVistData& t = load("50,smith,112,0,Forge,,3,0\n");
    EXPECT_FALSE(t.visit(npc_, 49));
    // No entity and, below, no hero both give false, which leaves the click to the ordinary
    // handling even though type 50 is listed.
    EXPECT_FALSE(t.visit(nullptr, 50));
    world().leaveGame();
    EXPECT_FALSE(t.visit(npc_, 50));
    EXPECT_FALSE(t.updateCursor(npc_, 50));
    EXPECT_TRUE(tips().empty());
}

TEST_F(SpecialVistDataTest, ConditionsDecideThroughTheNpcsPartAndBlockingWins) {
    npc_->setTile(150, 150);  // a special visit shows the too-far tip
    SpecialVistData& t = load("60,gate,0,11,Open,,5,22\n");
    // Without a condition part the NPC passes no condition.
    EXPECT_FALSE(t.visit(npc_, 60));
    // Asking for the part gives the NPC one, which it lacked in the visit above. Nothing is
    // answered yet, so condition 11 is still not passed.
    standin::StandInPart& conditions = npc_->part(kEntityPartCondition);
    EXPECT_FALSE(t.visit(npc_, 60)) << "required condition not passed";
    conditions.setConditionAnswer(11, 2);
    EXPECT_FALSE(t.visit(npc_, 60)) << "only an answer of 1 passes";
    conditions.setConditionAnswer(11, 1);
    standin::setTickMs(1000);
    EXPECT_TRUE(t.visit(npc_, 60));
    EXPECT_EQ(tips().size(), 1u);
    // Passing both: the blocking condition makes it ordinary.
    conditions.setConditionAnswer(22, 1);
    standin::setTickMs(5000);
    EXPECT_FALSE(t.visit(npc_, 60));
    EXPECT_FALSE(t.updateCursor(npc_, 60));
    EXPECT_EQ(tips().size(), 1u);
    // The blocking condition 22 is asked first and the required 11 only if 22 did not pass. Three
    // visits give three pairs; the blocked visit and the hover stop after 22. The first visit left
    // no entry, as there was no part to ask.
    EXPECT_EQ(conditions.conditionQueries(), (std::vector<int32_t>{22, 11, 22, 11, 22, 11, 22, 22}));
}

TEST_F(SpecialVistDataTest, HoverIsHandledWhenTheRowHasACursor) {
    SpecialVistData& t = load("50,smith,112,0,Forge,,3,0\n70,plain,0,0,X,,3,0\n");
    EXPECT_TRUE(t.updateCursor(npc_, 50));
    // A listed row with cursor 0 is treated like type 80, which has no row: the hover is not
    // handled.
    EXPECT_FALSE(t.updateCursor(npc_, 70));
    EXPECT_FALSE(t.updateCursor(npc_, 80));
}

TEST_F(SpecialVistDataTest, LongTextCellStaysTerminatedAndEmpty) {
    SpecialVistData& t = load("50,smith,112,0," + std::string(300, 'r') + ",ok,3,0\n");
    ASSERT_TRUE(t.isSpecial(50));
    // The oversized cell becomes empty instead of being cut, and the column after it is still read
    // from its own place.
    EXPECT_STREQ(t.find(50)->request, "");
    EXPECT_STREQ(t.find(50)->text, "ok");
    // Exactly 254 characters fit the reader's limit of 255 with the terminator.
    load("50,smith,112,0," + std::string(254, 'r') + ",ok,3,0\n");
    // Goes through table_ because the second load deleted the table that t refers to.
    EXPECT_EQ(std::string(table_->find(50)->request).size(), 254u);
}

TEST_F(SpecialVistDataTest, MissingFileMeansNothingIsSpecial) {
    // Must be set before the construction, which is when the file is read.
    host().failSchemeLoad("Scp\\SpecialVist.csv");
    table_.reset(new SpecialVistData);
    EXPECT_FALSE(table_->isSpecial(50));
    EXPECT_FALSE(table_->visit(npc_, 50));
}
}  // namespace
