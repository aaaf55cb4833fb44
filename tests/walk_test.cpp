// The walk to a goal: batches of at most 32 tiles, the next batch near the end
// of the last, arrival at a free tile at or next to the target.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "CommandClose.h"
#include "CommandFactory.h"
#include "CommandMgr.h"
#include "Log.h"
#include "host/sim/StandInPaths.h"
#include "support/HostFixture.h"

namespace {

using Tiles = std::vector<std::pair<int32_t, int32_t>>;

Tiles line(int32_t fromX, int32_t toX, int32_t y) {
    Tiles t;
    for (int32_t x = fromX; x <= toX; ++x) t.emplace_back(x, y);
    return t;
}

class WalkTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        CommandClose::setStandIns(&hero, &map);
    }
    void TearDown() override {
        mgr.clear();
        CommandClose::setStandIns(nullptr, nullptr);
        HostFixture::TearDown();
    }
    void walk(int32_t x, int32_t y, int32_t close, int32_t maxLen = 4096) {
        mgr.addCommand(CommandFactory::getInstance().createClose(x, y, close, maxLen));
    }
    standin::StandInWalker hero;
    standin::StandInPathMap map;
    CommandMgr mgr;
};

TEST_F(WalkTest, LongPathGoesInBatchesOf32FromTheCachedPath) {
    hero.setTile(10, 10);
    map.setPath(110, 10, line(10, 110, 10));
    walk(110, 10, -1);
    hero.setMoving(true);
    mgr.update();
    ASSERT_EQ(hero.orders().size(), 1u);
    EXPECT_EQ(hero.orders()[0].tiles, line(10, 41, 10));
    EXPECT_EQ(hero.orders()[0].goalX, 110);

    // Close distance -1: nothing more while the hero still moves.
    hero.setTile(41, 10);
    mgr.update();
    EXPECT_EQ(hero.orders().size(), 1u);
    hero.setMoving(false);
    mgr.update();  // notices the stop
    mgr.update();
    ASSERT_EQ(hero.orders().size(), 2u);
    EXPECT_EQ(hero.orders()[1].tiles, line(41, 72, 10));
    EXPECT_EQ(map.requests(), 1);  // the second batch came from the cached path

    hero.setTile(110, 10);
    mgr.update();
    EXPECT_EQ(mgr.size(), 0u);
    EXPECT_EQ(hero.orders().size(), 2u);
}

TEST_F(WalkTest, NextBatchIsSentWhileMovingOnceNearTheLastSentTile) {
    hero.setTile(0, 5);
    map.setPath(100, 5, line(0, 100, 5));
    walk(100, 5, 1);
    hero.setMoving(true);
    mgr.update();
    ASSERT_EQ(hero.orders().size(), 1u);
    hero.setTile(20, 5);
    mgr.update();
    EXPECT_EQ(hero.orders().size(), 1u);  // still far from tile 31
    hero.setTile(30, 5);                  // within 1 of the last sent tile, still moving
    mgr.update();
    ASSERT_EQ(hero.orders().size(), 2u);
    EXPECT_EQ(hero.orders()[1].tiles.front(), std::make_pair(30, 5));
    EXPECT_EQ(hero.orders()[1].tiles.size(), 32u);
}

TEST_F(WalkTest, BlockedGoalEndsOnTheFreeTileNextToIt) {
    hero.setTile(40, 10);
    map.block(50, 10);
    map.setPath(49, 10, line(40, 49, 10));
    walk(50, 10, 1);
    mgr.update();
    EXPECT_EQ(map.lastRequestTo(), std::make_pair(49, 10));
    ASSERT_EQ(hero.orders().size(), 1u);
    EXPECT_EQ(hero.orders()[0].tiles, line(40, 49, 10));
    EXPECT_EQ(hero.orders()[0].goalX, 50);
    hero.setTile(49, 10);
    mgr.update();
    EXPECT_EQ(mgr.size(), 0u);
}

TEST_F(WalkTest, FinishesWithoutWalkingWhenNothingToDo) {
    struct Case {
        const char* name;
        int32_t heroX;
        int32_t goalX;
        int32_t close;
        bool blockLine;
        bool refuse;
        bool knownPath;
        size_t orders;
    } cases[] = {
        {"already within the close distance", 10, 12, 2, false, false, true, 0},
        {"ground click on a blocked line", 40, 45, -1, true, false, true, 0},
        {"no path known", 40, 60, -1, false, false, false, 0},
        {"too long a path", 0, 100, -1, false, false, true, 0},
        {"refused walk action", 40, 45, -1, false, true, true, 0},
        {"no position", 0, 5, -1, false, false, true, 0},
    };
    for (const Case& c : cases) {
        standin::StandInWalker h;
        standin::StandInPathMap m;
        CommandClose::setStandIns(&h, &m);
        h.setTile(c.heroX, c.heroX == 0 && c.goalX == 5 ? 0 : 10);
        h.setRefuse(c.refuse);
        if (c.blockLine)
            for (int32_t x = c.heroX + 1; x <= c.goalX; ++x) m.block(x, 10);
        if (c.knownPath) m.setPath(c.goalX, 10, line(c.heroX, c.goalX, 10));
        mgr.addCommand(CommandFactory::getInstance().createClose(c.goalX, 10, c.close, c.goalX == 100 ? 64 : 4096));
        mgr.update();
        EXPECT_EQ(mgr.size(), 0u) << c.name;
        EXPECT_EQ(h.orders().size(), c.orders) << c.name;
        mgr.clear();
    }
}

TEST_F(WalkTest, NoHeroLogsAndFinishes) {
    CommandClose::setStandIns(nullptr, &map);
    walk(5, 5, -1);
    mgr.update();
    EXPECT_EQ(mgr.size(), 0u);
    const std::string text = CTRL_W("角色还没有创建，自动寻路失败！！");
    bool found = false;
    for (const auto& l : standin::traceLines())
        if (l.level == kLogError && l.text.find(text) != std::string::npos && l.source == "..\\Src\\CommandClose")
            found = true;
    EXPECT_TRUE(found);
}

}  // namespace
