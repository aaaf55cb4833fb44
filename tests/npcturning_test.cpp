// NPC turning on the stand-in world: the facing of the turner's view moves
// half of the way per 100 ms tick, and the turning ends when the turn is done
// or makes no sense any more (turner or target gone, moving, not a turner).
#include <gtest/gtest.h>

#include <memory>

#include "NPCExtern.h"
#include "NPCTurningManager.h"
#include "host/sim/StandInWorld.h"
#include "support/HostFixture.h"

namespace {

using standin::StandInEntity;

constexpr uint32_t kMap = 3;
constexpr uint32_t kStatue = 77;  // listed: does not turn
constexpr uint32_t kGuard = 78;   // listed: turns
constexpr uint32_t kPlain = 79;   // not listed: turns

// Puts the hero on tile (10, 10) of a 40 by 40 map with a fresh manager and a table that lists one
// type that turns and one that does not. Directions in the tests are worked out from that tile.
class NPCTurningTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        writeFile("Scp\\NPCExtern.csv",
                  "Name,Type,Note,Turn,U4,Foreign,Closed,U7,Cursor,Tip,Range\nStatue,77,x,0\nGuard,78,x,1\n");
        // Drops a table left from an earlier test, so that the next question reads the file just
        // written.
        qen::Singleton<NPCExtern, 1>::releaseInstance();
        world().addMap(kMap, 40, 40);
        world().enterMap(kMap);
        world().heroTemplate().tile = {10, 10};
        hero_ = &world().makeHero();
        manager_ = std::make_unique<NPCTurningManager>();
    }
    void TearDown() override {
        // The manager goes first because its turnings own timers on the host, which must still be
        // there to take them back.
        manager_.reset();
        HostFixture::TearDown();
    }
    // The facing of an entity's view as the host holds it.
    static int32_t facing(StandInEntity& e) { return e.view().getDirection(); }
    // True only if the manager knows the turner and the host runs a timer for that same object.
    // Either half alone would miss a turning without a timer or a timer without its turning.
    bool hasTurning(uint64_t turner) {
        const NPCTurning* t = manager_->find(turner);
        return t && host().hasTimer(NPCTurning::kTimerId, t);
    }

    StandInEntity* hero_ = nullptr;
    std::unique_ptr<NPCTurningManager> manager_;
};

TEST_F(NPCTurningTest, DirectionBetweenTiles) {
    // Degrees start at 0 along +x and grow toward +y. Fractions are cut off: (2, 1) is about 26.57
    // degrees and gives 26. Two equal tiles have no direction and give 270.
    struct Case {
        int32_t dx, dy, degrees;
    } cases[] = {{1, 0, 0},     {0, 1, 90}, {-1, 0, 180}, {0, -1, 270}, {0, 0, 270},
                 {-3, -3, 225}, {3, 3, 45}, {3, -3, 315}, {-3, 3, 135}, {2, 1, 26}};
    for (const Case& c : cases)
        EXPECT_EQ(NPCTurning::directionBetween(10, 10, 10 + c.dx, 10 + c.dy), c.degrees) << c.dx << "," << c.dy;
}

TEST_F(NPCTurningTest, AddArmsTheNamedTimerAndReplaces) {
    StandInEntity& npc = world().addNpc(kPlain, {12, 10});
    manager_->turnHeroTo(npc.getUID());
    ASSERT_TRUE(hasTurning(hero_->getUID()));
    const NPCTurning* first = manager_->find(hero_->getUID());
    ASSERT_EQ(host().timers().size(), 1u);
    const standin::TimerEntry& e = host().timers()[0];
    // The turning itself is the timer's handler, which is why hasTurning can look the timer up by
    // the turning's address.
    EXPECT_EQ(e.handler, first);
    EXPECT_EQ(e.intervalMs, 100u);
    EXPECT_EQ(e.remaining, qen::kTimerEndless);
    EXPECT_EQ(e.description, "Turn head to target");

    // A turner has at most one turning, so the second add replaces the first instead of standing
    // beside it. From here on the pointer in first must not be used.
    manager_->add(hero_->getUID(), hero_->getUID());
    EXPECT_EQ(manager_->count(), 1u);
    EXPECT_EQ(manager_->find(hero_->getUID())->target(), hero_->getUID());
    EXPECT_EQ(host().timers().size(), 1u) << "the replaced turning's timer is gone";
    manager_->removeHero();
    EXPECT_EQ(manager_->count(), 0u);
    EXPECT_TRUE(host().timers().empty());
}

TEST_F(NPCTurningTest, HeroWrapsAroundTheShortWay) {
    // Facing 10, target south-west at (-3, -3): goal 225, the short way
    // through 360, so the first step lands on 370 - 72.
    StandInEntity& npc = world().addNpc(kPlain, {7, 7});
    hero_->setFacing(10);
    manager_->turnHeroTo(npc.getUID());
    host().advance(100);
    // The remainder is 370 - 225 = 145, and half of it is cut to 72.
    EXPECT_EQ(facing(*hero_), 298);
}

TEST_F(NPCTurningTest, HalvesTheRemainderAndFinishesAtOneDegree) {
    // A step moves by half the remainder, rounded down. From 102 to 104 that is 1; from 103 it
    // would be 0, so step reports false and the turning can end instead of ticking on without
    // moving.
    int32_t next = 0;
    ASSERT_TRUE(NPCTurning::step(100, 104, next));
    EXPECT_EQ(next, 102);
    ASSERT_TRUE(NPCTurning::step(102, 104, next));
    EXPECT_EQ(next, 103);
    EXPECT_FALSE(NPCTurning::step(103, 104, next));

    StandInEntity& npc = world().addNpc(kGuard, {10, 15});  // due 90 from the hero
    hero_->setFacing(80);
    manager_->turnHeroTo(npc.getUID());
    host().advance(100);
    EXPECT_EQ(facing(*hero_), 85);
    // Three ticks from 85 toward 90: the remainders 5, 3 and 2 give moves of 2, 1 and 1, so 87, 88
    // and 89.
    host().advance(300);
    EXPECT_EQ(facing(*hero_), 89);
    host().advance(100);
    EXPECT_EQ(facing(*hero_), 89) << "d = 1: finished, unchanged";
    EXPECT_EQ(hero_->view().directions(), (std::vector<int32_t>{85, 87, 88, 89}));
    EXPECT_EQ(manager_->count(), 0u);
    EXPECT_TRUE(host().timers().empty());
}

TEST_F(NPCTurningTest, TurningToItselfFaces270OrZero) {
    // Turner and target share a tile, so the goal is 270 and half of the 10 degrees left is 5.
    hero_->setFacing(260);
    manager_->add(hero_->getUID(), hero_->getUID());
    host().advance(100);
    EXPECT_EQ(facing(*hero_), 265);
    manager_->clear();
    hero_->setFacing(300);  // 270 or more: toward 0, the short way through 360
    manager_->add(hero_->getUID(), hero_->getUID());
    host().advance(100);
    // From 300 to 360 there are 60 degrees, and half of them are 30.
    EXPECT_EQ(facing(*hero_), 330);
}

TEST_F(NPCTurningTest, NpcTurnsToTheHeroUnlessTheTableOrTheWorldSaysNo) {
    // Each case arranges one reason for or against turning on an otherwise identical scene. The
    // lambdas capture nothing, so they fit a plain function pointer, and they get the NPC and the
    // hero as arguments.
    struct Case {
        const char* what;
        uint32_t type;
        void (*arrange)(StandInEntity& npc, StandInEntity& hero);
        bool turns;
    } cases[] = {
        {"not listed", kPlain, [](StandInEntity&, StandInEntity&) {}, true},
        {"listed as turning", kGuard, [](StandInEntity&, StandInEntity&) {}, true},
        {"turning disabled", kStatue, [](StandInEntity&, StandInEntity&) {}, false},
        {"moving", kPlain,
         [](StandInEntity& npc, StandInEntity&) {
             const MapTile path[] = {{15, 10}, {16, 10}, {17, 10}};
             ASSERT_TRUE(npc.walk(path, 3));
         },
         false},
        {"turner without a view", kPlain, [](StandInEntity& npc, StandInEntity&) { npc.setHasView(false); }, false},
        {"target gone (move mode 4)", kPlain,
         [](StandInEntity&, StandInEntity& hero) { hero.setMoveMode(kMoveModeGone); }, false},
        {"target without a view", kPlain, [](StandInEntity&, StandInEntity& hero) { hero.setHasView(false); }, false},
    };
    for (const Case& c : cases) {
        // The hero is shared by the cases, so what an earlier case took from it is given back
        // before the next one.
        hero_->setMoveMode(kMoveModeWalk).setHasView(true);
        StandInEntity& npc = world().addNpc(c.type, {15, 10}, 180);  // the hero is due 180: face 0 first
        npc.setFacing(0);
        c.arrange(npc, *hero_);
        manager_->add(npc.getUID(), hero_->getUID());
        host().advance(100);
        if (c.turns) {
            // One tick covers half of the 180 degrees, and the turning stays because 90 are left.
            EXPECT_EQ(facing(npc), 90) << c.what;
            EXPECT_EQ(manager_->count(), 1u) << c.what;
        } else {
            // An empty list is stronger than an unchanged facing: it shows that the view was not
            // written at all. The setFacing call above does not appear in it.
            EXPECT_TRUE(npc.view().directions().empty()) << c.what;
            EXPECT_EQ(manager_->count(), 0u) << c.what;
            EXPECT_TRUE(host().timers().empty()) << c.what;
        }
        // A case that turns still has its turning and timer here. They must go before the next
        // case counts them and before the NPC leaves the world.
        manager_->clear();
        world().despawn(npc.getUID());
    }
}

TEST_F(NPCTurningTest, TurnerThatLeftTheSceneEndsItsTurning) {
    StandInEntity& npc = world().addNpc(kPlain, {15, 10});
    const uint64_t uid = npc.getUID();
    manager_->add(uid, hero_->getUID());
    // The turner goes between the add and the first tick, so the tick itself has to notice that
    // the id no longer leads to an entity. The id was copied beforehand so that npc is not read
    // afterwards.
    world().despawn(uid);
    host().advance(100);
    EXPECT_EQ(manager_->count(), 0u);
    EXPECT_TRUE(host().timers().empty());
}

TEST_F(NPCTurningTest, NoHeroNothingHappens) {
    world().leaveGame();
    ASSERT_EQ(host().getEntityClient()->getHero(), nullptr);
    // Both hero calls must cope with a missing hero: without one there is no turner id to add or
    // remove.
    manager_->turnHeroTo(5);
    manager_->removeHero();
    EXPECT_EQ(manager_->count(), 0u);
    EXPECT_TRUE(host().timers().empty());
}

TEST_F(NPCTurningTest, DeletingTheManagerStopsEveryTimer) {
    StandInEntity& npc = world().addNpc(kPlain, {15, 10});
    // Two different turners, so two turnings run side by side, each with its own timer.
    manager_->add(hero_->getUID(), npc.getUID());
    manager_->add(npc.getUID(), hero_->getUID());
    EXPECT_EQ(host().timers().size(), 2u);
    manager_.reset();
    EXPECT_TRUE(host().timers().empty());
    EXPECT_EQ(NPCTurningManager::getInstancePtr(), nullptr);
}

}  // namespace
