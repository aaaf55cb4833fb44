#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "SpecialVistData.h"
#include "host/sim/EntityClient.h"
#include "host/sim/StandInEntities.h"
#include "morvek/Text.h"
#include "support/HostFixture.h"

namespace {
// Rows follow this column order. "50,smith,112,0,Forge,hello,3,0" is type 50 with cursor 112, no
// required condition, request "Forge", text "hello", reach 3 and no blocking condition.
const char* kHeader = "Type,Name,Cursor,Required,Request,Text,Reach,Blocking\n";

struct Tip {
    std::string text;
    uint32_t style;
};

// Records what a visit asked of the services it uses.
class FakeSeam : public NpcVisitSeam {
public:
    IEntity* heroEntity = nullptr;
    std::map<IEntity*, std::pair<int32_t, int32_t>> tiles;
    std::map<int32_t, uint8_t> answers;  // condition value -> answer (unset: 0)
    std::vector<Tip> tips;
    std::vector<std::string> links;
    std::vector<int32_t> cursors;

    IEntity* hero() override { return heroEntity; }
    // A value without an entry answers 0, which counts as not passed, so a test has to set 1 for
    // each condition it wants met.
    uint8_t conditionTest(IEntity*, int32_t value) override {
        auto it = answers.find(value);
        return it == answers.end() ? 0 : it->second;
    }
    bool tileOf(IEntity* e, int32_t& x, int32_t& y) override {
        auto it = tiles.find(e);
        // An entity without a tile reports failure and leaves x and y untouched.
        if (it == tiles.end()) return false;
        x = it->second.first;
        y = it->second.second;
        return true;
    }
    void showSystemTip(const char* text, uint32_t style) override { tips.push_back({text, style}); }
    void taskItemClick(const char* link) override { links.push_back(link); }
    void switchCursor(int32_t state) override { cursors.push_back(state); }
};

class SpecialVistDataTest : public HostFixture {
protected:
    void SetUp() override {
        // The base set-up runs first, as the lines below already use the host.
        HostFixture::SetUp();
        standin::StandInEntities& store = host().entityClient().entities();
        hero_ = &store.add(standin::EntityKind::kPerson, 1);
        npc_ = &store.add(standin::EntityKind::kNpc, 0x0000000500000007ull);
        // The id needs more than 32 bits: a link that cut it would carry 7 instead of 21474836487.
        seam_.heroEntity = hero_;
        seam_.tiles[hero_] = {100, 100};
        // Three tiles from the hero on both axes, so a row with reach 3 just lets the click
        // through.
        seam_.tiles[npc_] = {103, 97};
    }
    void TearDown() override {
        // The table goes before the base class takes the host down.
        table_.reset();
        HostFixture::TearDown();
    }
    // Replaces the table with one built from these rows. The file must be written first, since the
    // constructor reads it, and the old table is destroyed before the new one is built, so two
    // never exist at once. References from an earlier call are invalid afterwards.
    SpecialVistData& load(const std::string& rows) {
        writeFile("Scp\\SpecialVist.csv", std::string(kHeader) + rows);
        table_.reset();
        table_.reset(new SpecialVistData);
        table_->setSeam(&seam_);
        return *table_;
    }

    FakeSeam seam_;
    standin::StandInEntity* hero_ = nullptr;
    standin::StandInEntity* npc_ = nullptr;
    std::unique_ptr<SpecialVistData> table_;
};

TEST_F(SpecialVistDataTest, ConstructionLoadsTheTable) {
    // Clears the records of the set-up, so the single load counted below is the constructor's.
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

TEST_F(SpecialVistDataTest, ClickSendsTheRequestLink) {
    SpecialVistData& t = load("50,smith,112,0,Forge,hello,3,0\n");
    EXPECT_TRUE(t.visit(npc_, 50));
    ASSERT_EQ(seam_.links.size(), 1u);
    EXPECT_EQ(seam_.links[0], "HTMLRequestHandler?1=Forge&2=" + std::to_string(0x0000000500000007ll));
    EXPECT_TRUE(seam_.tips.empty());
}

TEST_F(SpecialVistDataTest, SecondClickWithinHalfASecondIsSwallowed) {
    SpecialVistData& t = load("50,smith,112,0,Forge,,3,0\n");
    standin::setTickMs(10000);
    EXPECT_TRUE(t.visit(npc_, 50));
    // 300 ms after the first click: still reported as handled, but no second link goes out. The
    // click at 10800 is 800 ms after the first and is sent again.
    standin::setTickMs(10300);
    EXPECT_TRUE(t.visit(npc_, 50));
    EXPECT_EQ(seam_.links.size(), 1u);
    standin::setTickMs(10800);
    EXPECT_TRUE(t.visit(npc_, 50));
    EXPECT_EQ(seam_.links.size(), 2u);
}

TEST_F(SpecialVistDataTest, FirstClickRightAtClockStartIsSent) {
    SpecialVistData& t = load("50,smith,112,0,Forge,,3,0\n");
    // With the clock at 0, a "last click" time that merely starts at 0 would look like a click
    // just made and swallow this one.
    standin::setTickMs(0);
    EXPECT_TRUE(t.visit(npc_, 50));
    EXPECT_EQ(seam_.links.size(), 1u);
}

TEST_F(SpecialVistDataTest, ReachIsPerAxisAndInclusive) {
    struct Case {
        int32_t x, y;
        // The hero stands at (100, 100) with reach 3. (103, 103) passes although it is over 4
        // tiles away in a straight line, while (104, 100) fails by one tile on x alone.
        bool sent;
    } cases[] = {{103, 103, true}, {97, 97, true}, {104, 100, false}, {100, 96, false}, {103, 104, false}};
    SpecialVistData& t = load("50,smith,112,0,Forge,,3,0\n");
    uint32_t now = 1000;
    for (const Case& c : cases) {
        seam_.links.clear();
        seam_.tips.clear();
        seam_.tiles[npc_] = {c.x, c.y};
        // A full second per case keeps the half-second rule from swallowing a click and hiding the
        // result of the distance check.
        now += 1000;
        standin::setTickMs(now);
        // Too far away still returns true: the click is answered with a tip instead of a link.
        EXPECT_TRUE(t.visit(npc_, 50));
        EXPECT_EQ(seam_.links.size(), c.sent ? 1u : 0u) << c.x << "," << c.y;
        if (!c.sent) {
            ASSERT_EQ(seam_.tips.size(), 1u);
            EXPECT_STREQ(seam_.tips[0].text.c_str(), qen::wideToNarrow(u"距离目标过远,请走近一些"));
            EXPECT_EQ(seam_.tips[0].style, 0x20u);
        }
    }
}

TEST_F(SpecialVistDataTest, NotSpecialCasesFallThrough) {
    SpecialVistData& t = load("50,smith,112,0,Forge,,3,0\n");
    EXPECT_FALSE(t.visit(npc_, 49));
    EXPECT_FALSE(t.visit(nullptr, 50));
    seam_.heroEntity = nullptr;
    EXPECT_FALSE(t.visit(npc_, 50));
    EXPECT_FALSE(t.updateCursor(npc_, 50));
    EXPECT_TRUE(seam_.links.empty());
    EXPECT_TRUE(seam_.cursors.empty());
}

TEST_F(SpecialVistDataTest, ConditionsDecideAndBlockingWins) {
    // Condition 11 is required and condition 22 blocks.
    SpecialVistData& t = load("60,gate,0,11,Open,,5,22\n");
    // Required condition not passed.
    EXPECT_FALSE(t.visit(npc_, 60));
    // Only an answer of 1 passes.
    seam_.answers[11] = 2;
    EXPECT_FALSE(t.visit(npc_, 60));
    seam_.answers[11] = 1;
    standin::setTickMs(1000);
    EXPECT_TRUE(t.visit(npc_, 60));
    EXPECT_EQ(seam_.links.size(), 1u);
    // Passing both: the blocking condition makes it ordinary.
    seam_.answers[22] = 1;
    standin::setTickMs(5000);
    EXPECT_FALSE(t.visit(npc_, 60));
    EXPECT_EQ(seam_.links.size(), 1u);
}

TEST_F(SpecialVistDataTest, HoverSwitchesToTheRowCursor) {
    SpecialVistData& t = load("50,smith,112,0,Forge,,3,0\n70,plain,0,0,X,,3,0\n");
    EXPECT_TRUE(t.updateCursor(npc_, 50));
    // Type 70 has a row, but its cursor is 0, so the hover is left alone just as for type 80,
    // which has no row.
    EXPECT_FALSE(t.updateCursor(npc_, 70));
    EXPECT_FALSE(t.updateCursor(npc_, 80));
    EXPECT_EQ(seam_.cursors, std::vector<int32_t>{112});
}

TEST_F(SpecialVistDataTest, LongTextCellStaysTerminatedAndEmpty) {
    // A cell over the limit is read as empty, not cut short, and the cell after it still arrives
    // intact.
    SpecialVistData& t = load("50,smith,112,0," + std::string(300, 'r') + ",ok,3,0\n");
    ASSERT_TRUE(t.isSpecial(50));
    EXPECT_STREQ(t.find(50)->request, "");
    EXPECT_STREQ(t.find(50)->text, "ok");
    // Exactly 254 characters fit the reader's limit of 255 with the terminator.
    load("50,smith,112,0," + std::string(254, 'r') + ",ok,3,0\n");
    // Goes through table_ because the second load destroyed the object t refers to.
    EXPECT_EQ(std::string(table_->find(50)->request).size(), 254u);
}

TEST_F(SpecialVistDataTest, MissingFileMeansNothingIsSpecial) {
    // The constructor must survive the failed load and leave a table without rows, in which each
    // lookup misses.
    host().failSchemeLoad("Scp\\SpecialVist.csv");
    table_.reset(new SpecialVistData);
    table_->setSeam(&seam_);
    EXPECT_FALSE(table_->isSpecial(50));
    EXPECT_FALSE(table_->visit(npc_, 50));
}
}  // namespace
