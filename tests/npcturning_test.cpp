#include <gtest/gtest.h>

#include <map>
#include <set>

#include "NPCExtern.h"
#include "NPCTurningManager.h"
#include "host/sim/EntityClient.h"
#include "host/sim/StandInEntities.h"
#include "support/HostFixture.h"

namespace {
struct Figure {
    bool live = true;
    bool moving = false;
    int32_t type = 0;
    int32_t direction = 0;
    int32_t x = 0, y = 0;
};

class FakeTurningSeam : public NPCTurningSeam {
public:
    IEntity* heroEntity = nullptr;
    std::map<uint64_t, Figure> figures;

    IEntity* hero() override { return heroEntity; }
    bool isLive(uint64_t id) override { return figures.count(id) && figures[id].live; }
    int32_t npcType(uint64_t id) override { return figures[id].type; }
    bool isMovingCreature(uint64_t id) override { return figures[id].moving; }
    bool direction(uint64_t id, int32_t& d) override {
        if (!figures.count(id)) return false;
        d = figures[id].direction;
        return true;
    }
    void setDirection(uint64_t id, int32_t d) override { figures[id].direction = d; }
    bool tileOf(uint64_t id, int32_t& x, int32_t& y) override {
        if (!figures.count(id)) return false;
        x = figures[id].x;
        y = figures[id].y;
        return true;
    }
};

constexpr uint64_t kHero = 1;
constexpr uint64_t kNpc = 0x0000000200000010ull;

class NPCTurningTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        writeFile("Scp\\NPCExtern.csv",
                  "Name,Type,Note,Turn,U4,Foreign,Closed,U7,Cursor,Tip,Range\nStatue,77,x,0\nGuard,78,x,1\n");
        qen::Singleton<NPCExtern, 1>::releaseInstance();
        hero_ = &host().entityClient().entities().add(standin::EntityKind::kPerson, kHero);
        seam_.heroEntity = hero_;
        seam_.figures[kHero] = Figure{};
        seam_.figures[kNpc] = Figure{};
        manager_.reset(new NPCTurningManager);
        manager_->setSeam(&seam_);
    }
    void TearDown() override {
        manager_.reset();
        HostFixture::TearDown();
    }
    bool timerArmed() {
        const NPCTurning* t = manager_->find(kHero);
        return t && host().hasTimer(NPCTurning::kTimerId, t);
    }

    FakeTurningSeam seam_;
    standin::StandInEntity* hero_ = nullptr;
    std::unique_ptr<NPCTurningManager> manager_;
};

TEST_F(NPCTurningTest, DirectionBetweenTiles) {
    struct Case {
        int32_t dx, dy, degrees;
    } cases[] = {{1, 0, 0},     {0, 1, 90}, {-1, 0, 180}, {0, -1, 270}, {0, 0, 270},
                 {-3, -3, 225}, {3, 3, 45}, {3, -3, 315}, {-3, 3, 135}, {2, 1, 26}};
    for (const Case& c : cases)
        EXPECT_EQ(NPCTurning::directionBetween(10, 10, 10 + c.dx, 10 + c.dy), c.degrees) << c.dx << "," << c.dy;
}

TEST_F(NPCTurningTest, AddArmsTheNamedTimerAndReplaces) {
    manager_->turnHeroTo(kNpc);
    ASSERT_TRUE(timerArmed());
    const NPCTurning* first = manager_->find(kHero);
    bool found = false;
    for (const standin::TimerEntry& e : host().timers()) {
        if (e.handler != first) continue;
        found = true;
        EXPECT_EQ(e.intervalMs, 100u);
        EXPECT_EQ(e.remaining, qen::kTimerEndless);
        EXPECT_EQ(e.description, "Turn head to target");
    }
    EXPECT_TRUE(found);
    manager_->add(kHero, kHero);
    EXPECT_EQ(manager_->count(), 1u);
    EXPECT_EQ(manager_->find(kHero)->target(), kHero);
    EXPECT_EQ(host().timers().size(), 1u);  // the replaced turning's timer is gone
    manager_->removeHero();
    EXPECT_EQ(manager_->count(), 0u);
    EXPECT_TRUE(host().timers().empty());
}

TEST_F(NPCTurningTest, WrapsAroundTheShortWay) {
    seam_.figures[kHero].direction = 10;
    seam_.figures[kNpc].x = -3;
    seam_.figures[kNpc].y = -3;
    manager_->turnHeroTo(kNpc);
    host().advance(100);
    EXPECT_EQ(seam_.figures[kHero].direction, 298);
}

TEST_F(NPCTurningTest, HalvesTheRemainderAndFinishesAtOneDegree) {
    seam_.figures[kHero].direction = 100;
    // Goal 104 degrees is not a tile direction; use the step rule directly and
    // a goal reached through the tiles for the timer.
    int32_t next = 0;
    ASSERT_TRUE(NPCTurning::step(100, 104, next));
    EXPECT_EQ(next, 102);
    ASSERT_TRUE(NPCTurning::step(102, 104, next));
    EXPECT_EQ(next, 103);
    EXPECT_FALSE(NPCTurning::step(103, 104, next));

    seam_.figures[kHero].direction = 80;
    seam_.figures[kNpc].y = 5;  // due 90
    manager_->turnHeroTo(kNpc);
    host().advance(100);
    EXPECT_EQ(seam_.figures[kHero].direction, 85);
    host().advance(300);
    EXPECT_EQ(seam_.figures[kHero].direction, 89);
    host().advance(100);
    EXPECT_EQ(seam_.figures[kHero].direction, 89);  // d = 1: finished, unchanged
    EXPECT_EQ(manager_->count(), 0u);
    EXPECT_TRUE(host().timers().empty());
}

TEST_F(NPCTurningTest, TurningToItselfFaces270OrZero) {
    seam_.figures[kHero].direction = 260;
    manager_->add(kHero, kHero);
    host().advance(100);
    EXPECT_EQ(seam_.figures[kHero].direction, 265);
    manager_->clear();
    seam_.figures[kHero].direction = 300;  // 270 or more: toward 0, the short way through 360
    manager_->add(kHero, kHero);
    host().advance(100);
    EXPECT_EQ(seam_.figures[kHero].direction, 330);
}

TEST_F(NPCTurningTest, EndsOnTheFirstTickWhenTheTurnMakesNoSense) {
    struct Case {
        const char* what;
        void (*arrange)(FakeTurningSeam&);
    } cases[] = {
        {"turning disabled", [](FakeTurningSeam& s) { s.figures[kNpc].type = 77; }},
        {"moving", [](FakeTurningSeam& s) { s.figures[kNpc].moving = true; }},
        {"turner gone", [](FakeTurningSeam& s) { s.figures[kNpc].live = false; }},
        {"target gone", [](FakeTurningSeam& s) { s.figures[kHero].live = false; }},
    };
    for (const Case& c : cases) {
        seam_.figures[kNpc] = Figure{};
        seam_.figures[kNpc].direction = 180;
        seam_.figures[kHero] = Figure{};
        seam_.figures[kHero].x = 5;  // due 0 from the NPC
        c.arrange(seam_);
        manager_->add(kNpc, kHero);
        host().advance(100);
        EXPECT_EQ(manager_->count(), 0u) << c.what;
        EXPECT_EQ(seam_.figures[kNpc].direction, 180) << c.what;
        EXPECT_TRUE(host().timers().empty()) << c.what;
    }
    // A listed NPC that turns does turn.
    seam_.figures[kNpc] = Figure{};
    seam_.figures[kNpc].type = 78;
    seam_.figures[kNpc].direction = 180;
    seam_.figures[kHero] = Figure{};
    seam_.figures[kHero].x = 5;
    manager_->add(kNpc, kHero);
    host().advance(100);
    EXPECT_EQ(seam_.figures[kNpc].direction, 90);
}

TEST_F(NPCTurningTest, NoHeroNothingHappens) {
    seam_.heroEntity = nullptr;
    manager_->turnHeroTo(kNpc);
    manager_->removeHero();
    EXPECT_EQ(manager_->count(), 0u);
    EXPECT_TRUE(host().timers().empty());
}

TEST_F(NPCTurningTest, DeletingTheManagerStopsEveryTimer) {
    manager_->add(kHero, kNpc);
    manager_->add(kNpc, kHero);
    EXPECT_EQ(host().timers().size(), 2u);
    manager_.reset();
    EXPECT_TRUE(host().timers().empty());
    EXPECT_EQ(NPCTurningManager::getInstancePtr(), nullptr);
}
}  // namespace
