// The walk to a goal on stand-in worlds: the hero walks the host's paths on
// the host's clock in batches of at most 32 tiles (64 for a vehicle), the
// next batch near the end of the last, and arrives on or next to the target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandClose.h"
#include "CommandFactory.h"
#include "CommandMgr.h"
#include "Log.h"
#include "host/sim/MapView.h"
#include "host/sim/StandInWorld.h"
#include "support/HostFixture.h"

namespace {

using standin::StandInEntity;
using Tiles = std::vector<MapTile>;

// Cases that need a clean map add this same id again and re-enter it, so that flags set for one
// case do not decide the next.
constexpr uint32_t kMap = 7;

// Both ends are included, so line(5, 36, 10) gives 36 - 5 + 1 = 32 tiles, exactly one batch on
// foot. A toX below fromX gives an empty list.
Tiles line(int32_t fromX, int32_t toX, int32_t y) {
    Tiles t;
    for (int32_t x = fromX; x <= toX; ++x) t.push_back({x, y});
    return t;
}

// One walk action as the hero got it, with where the hero stood and whether
// it moved in the frame it went out.
struct Sent {
    // A copy, so the batch can still be compared after the hero has taken later actions.
    Tiles tiles;
    // The goal sent along with the action, not the end of the batch: a first batch that ends at x
    // = 36 still carries goalX 105.
    int32_t goalX, goalY;
    MapTile heroAt;
    bool heroMoving;
};

class WalkTest : public HostFixture {
protected:
    // The map is 128 x 64, so x runs from 0 to 127 and y from 0 to 63. Walls meant to have no way
    // round must span y = 0 to 63.
    void SetUp() override {
        HostFixture::SetUp();
        world().addMap(kMap, 128, 64);
        world().enterMap(kMap);
    }
    // Commands go first, while the host is still up. Some tests install a map view that lives on
    // their own stack and is gone by now, so the host's pointer to it is dropped before the base
    // tears down.
    void TearDown() override {
        mgr.clear();
        host().setMapView(nullptr);
        HostFixture::TearDown();
    }
    // Looks up the current map on each call, so it follows a map that was added again. A map must
    // have been entered before, since the result is dereferenced unchecked.
    standin::WorldMap& map() { return *world().currentMap(); }
    // The template's tile is set before the hero is made from it. Tests that loop over cases also
    // call setTile() and often clearRecords(), so that a case does not depend on where the
    // previous one left the hero.
    StandInEntity& makeHero(MapTile at) {
        world().heroTemplate().tile = at;
        return world().makeHero();
    }
    // The default maxLen of 4096 is far above the longest path here, about 100 tiles, so only
    // tests that pass their own limit can run into it.
    void walk(int32_t x, int32_t y, int32_t close, int32_t maxLen = 4096) {
        mgr.addCommand(CommandFactory::getInstance().createClose(x, y, close, maxLen));
    }
    // Frames of stepMs until the queue is empty; every walk action the hero
    // got is noted with where it stood. False when the walk did not end.
    bool run(StandInEntity& walker, uint32_t stepMs = 50, int frames = 4000) {
        // With the defaults this allows 4000 frames of 50 ms, or 200 seconds on the host's clock,
        // before the walk counts as stuck.
        for (int i = 0; i < frames; ++i) {
            // The record count, tile and movement are read before update(), because the update
            // itself can send an action and set the hero moving.
            const size_t before = walker.actions().size();
            const MapTile at = walker.tile();
            const bool moving = walker.isMoving();
            mgr.update();
            note(walker, before, at, moving);
            // Checked before the clock advances, so the hero is seen exactly where it stood when
            // the command finished.
            if (mgr.size() == 0) return true;
            host().advance(stepMs);
        }
        return false;
    }
    // Looks only at the actions added since the count in before, so a frame that sent nothing adds
    // nothing to sent. The position and movement passed in apply to all actions of that frame.
    void note(StandInEntity& walker, size_t before, MapTile at, bool moving) {
        for (size_t k = before; k < walker.actions().size(); ++k) {
            const StandInEntity::Action& a = walker.actions()[k];
            if (a.action != kActionWalk) continue;
            sent.push_back(Sent{a.tiles, a.goalX, a.goalY, at, moving});
        }
    }
    // A running total that also counts detour queries. Tests that run several walks compare it
    // with a value taken earlier.
    uint32_t pathRequests() { return host().mapView().pathRequests(); }

    // An empty queue only says that the walk is over, be it by arrival or by giving up, so the
    // tests also check the hero's tile or actions.
    CommandMgr mgr;
    // run() appends and does not clear it, so a test that looks at one particular walk empties it
    // first.
    std::vector<Sent> sent;
};

// The goal is 2 tiles away in x and 1 in y, both within the close distance of 2. The first update
// therefore ends the walk before a path is asked for.
TEST_F(WalkTest, AlreadyInRangeFinishesWithoutAPathQuery) {
    StandInEntity& hero = makeHero({10, 10});
    walk(12, 11, 2);
    mgr.update();
    EXPECT_EQ(mgr.size(), 0u);
    EXPECT_EQ(pathRequests(), 0u);
    EXPECT_TRUE(hero.actions().empty());
}

// The path from x = 5 to 105 has 100 steps. A batch of 32 tiles makes 31 steps, since it starts on
// the tile where the hero stands, so three batches cover at most 93 steps and a fourth is needed.
// With close 1 the second batch leaves from x = 35 while the hero still walks; with -1 it waits
// for the end of the first at x = 36.
TEST_F(WalkTest, HundredTilePathGoesInBatchesOf32WithTheNextOneSentEarly) {
    struct Case {
        int32_t close;
        MapTile secondFrom;  // where the second batch starts
        bool movingThen;     // the hero still moved when it went out
        MapTile arrival;
    } cases[] = {
        {1, {35, 10}, true, {104, 10}},
        {-1, {36, 10}, false, {105, 10}},
    };
    for (const Case& c : cases) {
        sent.clear();
        StandInEntity& hero = makeHero({5, 10});
        hero.setTile(5, 10);
        // The counter runs on across both cases, so each case measures its own difference.
        const uint32_t before = pathRequests();
        walk(105, 10, c.close);
        ASSERT_TRUE(run(hero)) << c.close;
        ASSERT_EQ(sent.size(), 4u) << c.close;
        EXPECT_EQ(sent[0].tiles, line(5, 36, 10)) << c.close;
        EXPECT_EQ(sent[0].goalX, 105);
        EXPECT_EQ(sent[1].tiles.front(), c.secondFrom) << c.close;
        EXPECT_EQ(sent[1].heroAt, c.secondFrom) << c.close;
        EXPECT_EQ(sent[1].heroMoving, c.movingThen) << c.close;
        for (const Sent& s : sent) EXPECT_LE(s.tiles.size(), 32u);
        EXPECT_EQ(sent.back().tiles.back(), c.arrival) << c.close;
        EXPECT_EQ(hero.tile(), c.arrival) << c.close;
        EXPECT_EQ(pathRequests() - before, 1u) << "later batches come from the cached path";
    }
}

// The goal is (30, 20) and the hero comes from (10, 20). A blocked goal is replaced by a free tile
// on the line back to the hero. With close 1 that holds up to 4 tiles away, after which the spiral
// decides; the ground click with -1 takes a tile 12 away.
TEST_F(WalkTest, BlockedGoalTakesTheFreeTileOnTheLineOrTheSpiralsTile) {
    struct Case {
        const char* what;
        // Counted from the goal itself: 4 blocks x = 30, 29, 28 and 27, which leaves (26, 20) as
        // the first free tile, while 20 reaches x = 11, right up to the hero.
        int32_t blockedRun;  // tiles blocked on the line from the goal towards the hero
        bool blockBelow;     // the row below the goal blocked too
        int32_t close;
        MapTile target;   // (0, 0): the walk ends at once
        MapTile arrival;  // where the hero stops
    } cases[] = {
        {"free tile next to the goal", 1, false, 1, {29, 20}, {29, 20}},
        {"free tile 4 tiles away on the line", 4, false, 1, {26, 20}, {26, 20}},
        {"5 tiles away: the spiral's first free tile instead", 5, false, 1, {29, 21}, {29, 21}},
        // The spiral goes on round the ring to (31, 20); the way there ends
        // with a run of tiles next to the goal, so the hero stops on its first.
        {"spiral further round the ring", 5, true, 1, {31, 20}, {29, 19}},
        {"ground click, free tile far on the line", 12, false, -1, {18, 20}, {18, 20}},
        {"ground click, nothing free on the line", 20, false, -1, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        sent.clear();
        world().addMap(kMap, 128, 64);
        world().enterMap(kMap);
        for (int32_t i = 0; i < c.blockedRun; ++i) map().block(30 - i, 20);
        if (c.blockBelow)
            for (int32_t x = 24; x <= 36; ++x) map().block(x, 21);
        StandInEntity& hero = makeHero({10, 20});
        hero.setTile(10, 20);
        // Without this the checks on an empty action list and on the last action would see actions
        // of earlier cases.
        hero.clearRecords();
        walk(30, 20, c.close);
        // Taken before the update so that the replaced target can be read afterwards. The pointer
        // is used only in cases where the walk is still queued after its first frame.
        CommandClose* command = static_cast<CommandClose*>(mgr.front());
        mgr.update();
        // An all-zero target marks the case that ends at once. It leaves the loop here, before the
        // command pointer is read.
        if (c.target == MapTile{}) {
            EXPECT_EQ(mgr.size(), 0u) << c.what;
            EXPECT_TRUE(sent.empty()) << c.what;
            EXPECT_TRUE(hero.actions().empty()) << c.what;
            continue;
        }
        EXPECT_EQ(command->target(), c.target) << c.what;
        ASSERT_TRUE(run(hero)) << c.what;
        EXPECT_EQ(hero.tile(), c.arrival) << c.what;
        ASSERT_FALSE(hero.actions().empty()) << c.what;
        // The action keeps the x that was clicked, even where the walk's own target has moved to
        // another tile such as (26, 20).
        EXPECT_EQ(hero.actions().back().goalX, 30) << c.what;
    }
}

// The square reaches 12 tiles from (30, 20) to each side, so x runs from 18 to 42 and y from 8 to
// 32. With the line closed too, the search fails before any path is requested.
TEST_F(WalkTest, NoFreeTileAroundABlockedGoalEndsTheWalk) {
    // The goal, its whole 25 x 25 square and the line to the hero are blocked.
    map().fill(18, 8, 42, 32, standin::kTileBlocked);
    // Closes the rest of the line from the square's edge to the tile beside the hero, or the line
    // search would find a free tile there.
    map().fill(11, 20, 18, 20, standin::kTileBlocked);
    StandInEntity& hero = makeHero({10, 20});
    walk(30, 20, 1);
    mgr.update();
    EXPECT_EQ(mgr.size(), 0u);
    EXPECT_TRUE(hero.actions().empty());
    EXPECT_EQ(pathRequests(), 0u);
}

// On a straight path from x = 10 to 20 the last tile is 20 - close: close 3 ends at 17 and close 9
// at 11. Both -1 and 0 keep the whole path. Its 11 tiles fit into one batch, so a single action
// shows the trimmed end.
TEST_F(WalkTest, TrimEndsThePathAtTheFirstTileOfItsTrailingRunNearTheGoal) {
    struct Case {
        int32_t close;
        MapTile last;
    } cases[] = {{-1, {20, 10}}, {0, {20, 10}}, {1, {19, 10}}, {3, {17, 10}}, {9, {11, 10}}};
    for (const Case& c : cases) {
        StandInEntity& hero = makeHero({10, 10});
        hero.setTile(10, 10);
        hero.clearRecords();
        walk(20, 10, c.close);
        mgr.update();
        ASSERT_EQ(hero.actions().size(), 1u) << c.close;
        EXPECT_EQ(hero.actions()[0].tiles.front(), (MapTile{10, 10})) << c.close;
        EXPECT_EQ(hero.actions()[0].tiles.back(), c.last) << c.close;
        // The queue is emptied and the hero stopped, because a hero still under way to nearly the
        // same goal would make the next order wait.
        mgr.clear();
        hero.stop();
    }
}

// Putting the hero back after each update keeps it from making progress, so only the batch limit
// can end the walk. The single path request shows that the repeated batches reuse the cached path.
TEST_F(WalkTest, At257BatchesTheWalkEnds) {
    StandInEntity& hero = makeHero({5, 10});
    walk(100, 10, -1);
    int frames = 0;
    // The bound of 2000 frames makes a walk that never ends fail the checks below instead of
    // hanging the test.
    while (mgr.size() > 0 && frames++ < 2000) {
        mgr.update();
        hero.setTile(5, 10);  // never gets anywhere
    }
    EXPECT_EQ(mgr.size(), 0u);
    EXPECT_EQ(hero.actions().size(), 257u);
    EXPECT_EQ(pathRequests(), 1u);
}

// The comparison is with the goal the hero is walking to, not with the previous command, which is
// already out of the queue. An ignored click is not lost: its command stays queued, sends nothing
// while the hero moves, and walks to its own target afterwards.
TEST_F(WalkTest, ASecondClickOnNearlyTheSameSpotIsIgnoredWhileWalking) {
    StandInEntity& hero = makeHero({10, 10});
    walk(40, 10, -1);
    mgr.update();
    host().advance(1000);
    ASSERT_TRUE(hero.isMoving());
    const uint32_t requests = pathRequests();
    const size_t actions = hero.actions().size();

    // Emptying the queue does not stop the hero, so the walk to (40, 10) is still under way when
    // the new order arrives.
    mgr.clear();
    walk(41, 11, -1);  // the walk under way ends at (40, 10): within 2 on both axes
    standin::clearRecords();
    mgr.update();
    EXPECT_EQ(pathRequests(), requests) << "no new path while the hero walks there";
    EXPECT_EQ(hero.actions().size(), actions);
    EXPECT_TRUE(hasTrace(kLogInfo, "点击频繁忽略"));
    // The hero stops at (40, 10), then the new target is walked to.
    ASSERT_TRUE(run(hero));
    EXPECT_EQ(hero.tile(), (MapTile{41, 11}));

    // A click farther away is a new order at once.
    walk(60, 10, -1);
    mgr.update();
    // Long enough to have the hero under way to (60, 10). The next goal is 10 tiles further in x,
    // well outside the range of 2, so it gets its action in the same frame.
    host().advance(400);
    mgr.clear();
    walk(70, 10, -1);
    const size_t before = hero.actions().size();
    standin::clearRecords();
    mgr.update();
    EXPECT_EQ(hero.actions().size(), before + 1);
    EXPECT_FALSE(hasTrace(0, "点击频繁忽略"));
}

// The first batch covers x = 5 to 36, so the tile flagged afterwards, x = 37, is the next one on
// the cached path. The detour goes from 36 around it to 38, where the cached path is taken up
// again for the remaining 23 tiles.
TEST_F(WalkTest, AFlaggedTileOfTheCachedPathIsWalkedAround) {
    StandInEntity& hero = makeHero({5, 10});
    walk(60, 10, -1);
    mgr.update();
    while (hero.isMoving()) host().advance(200);
    ASSERT_EQ(hero.tile(), (MapTile{36, 10}));
    // Must come after the first update. Flagged earlier, the tile would already be there when the
    // path is first queried, and no detour would be needed.
    map().addFlags(37, 10, standin::kTileWater);
    sent.clear();
    mgr.update();  // notices the stop
    ASSERT_TRUE(run(hero));
    ASSERT_GE(sent.size(), 2u);
    const Tiles& detour = sent[0].tiles;
    EXPECT_EQ(detour.front(), (MapTile{36, 10}));
    EXPECT_EQ(detour.back(), (MapTile{38, 10})) << "to the first usable cached tile";
    for (const MapTile& t : detour) EXPECT_FALSE(t == (MapTile{37, 10}));
    EXPECT_EQ(sent[1].tiles.front(), (MapTile{38, 10})) << "then on along the cached path";
    EXPECT_EQ(sent[1].tiles.back(), (MapTile{60, 10}));
    EXPECT_EQ(pathRequests(), 2u) << "one path, one detour: the cached path stays";
    EXPECT_EQ(hero.tile(), (MapTile{60, 10}));
}

// The clock runs without updates, so the hero finishes its first batch at x = 36 and gets no
// second one. The wall then stands right in front of it.
TEST_F(WalkTest, AFlaggedTileWithoutAnyWayAroundEndsTheWalk) {
    StandInEntity& hero = makeHero({5, 10});
    walk(60, 10, -1);
    mgr.update();
    while (hero.isMoving()) host().advance(200);
    // Water across the whole map at x = 37: no detour finds a way.
    map().fill(37, 0, 37, 63, standin::kTileWater);
    // Two frames are needed: the first notices that the hero has stopped, the second looks for the
    // detour and ends the walk when there is none.
    mgr.update();
    mgr.update();
    EXPECT_EQ(mgr.size(), 0u);
    EXPECT_EQ(hero.actions().size(), 1u);
}

// The wall at x = 20 has one gap at (20, 10), and a figure stands in it. A walk is therefore only
// possible if occupied tiles may be crossed, which kinds 1, 2 and 20 allow while kind 3 and no
// area at all do not.
TEST_F(WalkTest, ThePathThroughFiguresIsTakenOnlyInTheAreaKindsThatAllowIt) {
    struct Case {
        uint32_t area;  // 0: none
        bool walks;
    } cases[] = {{1, true}, {2, true}, {20, true}, {3, false}, {0, false}};
    for (const Case& c : cases) {
        world().addMap(kMap, 64, 32);
        world().enterMap(kMap);
        map().fill(20, 0, 20, 31, standin::kTileBlocked);
        map().clearFlags(20, 10, standin::kTileBlocked).addFlags(20, 10, standin::kTileOccupied);
        // The area covers the whole 64 x 32 map, so the hero, the gap and the goal all lie inside
        // it.
        if (c.area) map().addArea(standin::WorldArea{c.area, "Market", 0, 0, 63, 31});
        StandInEntity& hero = makeHero({10, 10});
        hero.setTile(10, 10);
        hero.clearRecords();
        walk(30, 10, -1);
        mgr.update();
        EXPECT_EQ(hero.actions().size(), c.walks ? 1u : 0u) << c.area;
        if (c.walks) {
            // The path starts at x = 10, so index 10 is the gap at x = 20. The length is asserted
            // first to keep that index in range.
            ASSERT_GT(hero.actions()[0].tiles.size(), 10u) << c.area;
            EXPECT_EQ(hero.actions()[0].tiles[10], (MapTile{20, 10})) << c.area;
        }
        mgr.clear();
    }
}

// The goal is handed over only when the selection is active and its mode is 2. The walk then ends
// without an action; in the other two cases the hero walks as usual.
TEST_F(WalkTest, APositionTheTeamAsksForTakesTheGoal) {
    struct Case {
        bool active;
        int32_t mode;
        bool handedOver;
    } cases[] = {{true, 2, true}, {true, 1, false}, {false, 2, false}};
    world().entities().setTeamClient(true);
    for (const Case& c : cases) {
        StandInEntity& hero = makeHero({10, 10});
        hero.setTile(10, 10);
        hero.clearRecords();
        standin::StandInTeamSelection& selection = world().entities().team().selection();
        selection.set(c.active, c.mode);
        // The choices pile up over the cases, so the count before the walk is the base for the
        // comparison.
        const size_t choices = selection.choices().size();
        walk(20, 12, -1);
        mgr.update();
        if (c.handedOver) {
            EXPECT_EQ(mgr.size(), 0u);
            ASSERT_EQ(selection.choices().size(), choices + 1);
            EXPECT_EQ(selection.choices().back().uid, 0u);
            EXPECT_EQ(selection.choices().back().x, 20);
            EXPECT_EQ(selection.choices().back().y, 12);
            EXPECT_TRUE(hero.actions().empty());
        } else {
            EXPECT_EQ(selection.choices().size(), choices);
            EXPECT_EQ(hero.actions().size(), 1u);
        }
        mgr.clear();
    }
}

class VehicleWalkTest : public WalkTest {
protected:
    // The hero drives a vehicle on (5, 10).
    StandInEntity& drive() {
        StandInEntity& tank = world().addTank({5, 10});
        // Called for its effect: the tank needs its vehicle part to be driven, as the case "no
        // vehicle part" shows by removing it.
        tank.part(kEntityPartVehicle);
        StandInEntity& hero = makeHero({5, 10});
        hero.setMoveMode(kMoveModeVehicle);
        // The riding part refers to the vehicle by its id. It must also allow steering, or the
        // walk ends at once.
        hero.part(kEntityPartRiding).setCanMoveVehicle(true).setVehicle(tank.getUID());
        tank_ = &tank;
        return hero;
    }
    // Null until drive() has run, and replaced by each further call.
    StandInEntity* tank_ = nullptr;
};

// The trimmed path has 100 tiles, more than the limit of 64 passed here, and is driven all the
// same. The first batch is x = 5 to 68, which is 64 tiles; the second starts again on 68 and holds
// the remaining 37 up to 104.
TEST_F(VehicleWalkTest, TheVehicleGoesInBatchesOf64AndIgnoresTheLengthLimit) {
    StandInEntity& hero = drive();
    walk(105, 10, 1, 64);
    standin::clearRecords();
    int frames = 0;
    while (mgr.size() > 0 && frames++ < 4000) {
        mgr.update();
        host().advance(50);
    }
    const auto& moves = hero.part(kEntityPartRiding).vehicleMoves();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].path, line(5, 68, 10));
    EXPECT_EQ(moves[0].goalX, 105);
    EXPECT_EQ(moves[1].path, line(68, 104, 10));
    EXPECT_EQ(tank_->tile(), (MapTile{104, 10}));
    EXPECT_EQ(hero.tile(), (MapTile{104, 10}));
    EXPECT_TRUE(hero.actions().empty()) << "the hero itself is not walked";
    EXPECT_TRUE(hasTrace(kLogInfo, "移动=>>"));
}

// The water at x = 8 lies between the start at x = 5 and the goal at x = 12 over the full height
// of the map. Without the flag the walk ends in its first frame; with it one move goes out and the
// command stays queued.
TEST_F(VehicleWalkTest, TheVehicleFlagDecidesWhetherWaterIsCrossed) {
    for (bool crosses : {false, true}) {
        world().addMap(kMap, 128, 64);
        world().enterMap(kMap);
        map().fill(8, 0, 8, 63, standin::kTileWater);
        StandInEntity& hero = drive();
        if (crosses) tank_->part(kEntityPartVehicle).setFlags(CommandClose::kVehicleCrossesFlagged);
        walk(12, 10, -1);
        mgr.update();
        EXPECT_EQ(hero.part(kEntityPartRiding).vehicleMoves().size(), crosses ? 1u : 0u) << crosses;
        EXPECT_EQ(mgr.size(), crosses ? 1u : 0u) << crosses;
        mgr.clear();
        // Removes this round's tank, so that the next drive() does not leave two on the same tile.
        world().despawn(tank_->getUID());
    }
}

// Each case breaks one link from the hero to a drivable vehicle. The walk ends in the first frame,
// before a path is requested.
TEST_F(VehicleWalkTest, AVehicleWithoutItsPartsEndsTheWalk) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing and get both figures passed in.
        void (*spoil)(StandInEntity& hero, StandInEntity& tank);
    } cases[] = {
        {"no riding part", [](StandInEntity& h, StandInEntity&) { h.removePart(kEntityPartRiding); }},
        {"may not steer", [](StandInEntity& h, StandInEntity&) { h.part(kEntityPartRiding).setCanMoveVehicle(false); }},
        {"no vehicle", [](StandInEntity& h, StandInEntity&) { h.part(kEntityPartRiding).setVehicle(0); }},
        {"no vehicle part", [](StandInEntity&, StandInEntity& t) { t.removePart(kEntityPartVehicle); }},
    };
    for (const Case& c : cases) {
        StandInEntity& hero = drive();
        c.spoil(hero, *tank_);
        walk(30, 10, -1);
        mgr.update();
        EXPECT_EQ(mgr.size(), 0u) << c.what;
        EXPECT_EQ(pathRequests(), 0u) << c.what;
        world().despawn(tank_->getUID());
        // The hero goes too, since a case may have taken its riding part or changed its settings.
        world().entities().remove(hero.getUID());
    }
}

// A map view whose path answers can be made empty: a successful answer of
// no tiles.
class EmptyPathMapView : public standin::MapView {
public:
    using MapView::MapView;
    // Covers the query for the whole route of a hero on foot.
    bool emptyFindPath = false;
    // Covers the detour around a flagged tile, and also the route of a vehicle, which is why the
    // vehicle test sets only this one.
    bool emptyNextTile = false;
    bool findPath(int32_t fx, int32_t fy, int32_t tx, int32_t ty, const MapTile** tiles, int32_t* count, bool inArea,
                  bool avoid) override {
        if (!emptyFindPath) return MapView::findPath(fx, fy, tx, ty, tiles, count, inArea, avoid);
        return answerEmpty(tiles, count);
    }
    bool findNextTile(int32_t fx, int32_t fy, int32_t tx, int32_t ty, const MapTile** tiles, int32_t* count,
                      bool avoid) override {
        if (!emptyNextTile) return MapView::findNextTile(fx, fy, tx, ty, tiles, count, avoid);
        return answerEmpty(tiles, count);
    }

private:
    bool answerEmpty(const MapTile** tiles, int32_t* count) {
        // A real array, so that a read before it is one the sanitizer sees.
        room_.assign(1, MapTile{});
        *tiles = room_.data();
        *count = 0;
        // Success with a count of 0 is the point of this class: a caller that checks only the
        // result would go on to use a first or last tile that does not exist.
        return true;
    }
    // A member, because the caller reads through the pointer after the call has returned.
    std::vector<MapTile> room_;
};

// Both queries of a walk on foot are tried in turn: first the route itself, then, with a normal
// route and one batch walked, the detour at x = 37. Either empty answer has to end the walk
// without another action.
TEST_F(WalkTest, AnEmptyPathAnswerFinishesTheWalk) {
    EmptyPathMapView view(&world());
    host().setMapView(&view);
    StandInEntity& hero = makeHero({5, 10});

    view.emptyFindPath = true;
    walk(30, 10, -1);
    mgr.update();
    EXPECT_EQ(mgr.size(), 0u) << "from the path query";
    EXPECT_TRUE(hero.actions().empty());

    // The detour around a flagged cached tile answers no tiles.
    view.emptyFindPath = false;
    walk(60, 10, -1);
    mgr.update();
    ASSERT_EQ(hero.actions().size(), 1u);
    while (hero.isMoving()) host().advance(200);
    map().addFlags(37, 10, standin::kTileWater);
    // Set only now, after the first batch has been walked, so that the empty answer meets the
    // detour query.
    view.emptyNextTile = true;
    mgr.update();
    mgr.update();
    EXPECT_EQ(mgr.size(), 0u) << "from the detour";
    EXPECT_EQ(hero.actions().size(), 1u);
}

TEST_F(VehicleWalkTest, AnEmptyPathAnswerFinishesTheVehicleWalk) {
    EmptyPathMapView view(&world());
    host().setMapView(&view);
    StandInEntity& hero = drive();
    view.emptyNextTile = true;
    walk(30, 10, -1);
    mgr.update();
    EXPECT_EQ(mgr.size(), 0u);
    EXPECT_TRUE(hero.part(kEntityPartRiding).vehicleMoves().empty());
}

// The straight path has 31 tiles, which is over the limit of 20 in the second case. The other
// cases fail on a wall across the whole map, a refused action and a hero on (0, 0), which counts
// as having no position.
TEST_F(WalkTest, FinishesWithoutWalkingWhenThereIsNothingToDo) {
    struct Case {
        const char* what;
        void (*arrange)(standin::WorldMap& map, StandInEntity& hero);
        int32_t maxLen;
    } cases[] = {
        {"no path", [](standin::WorldMap& m, StandInEntity&) { m.fill(20, 0, 20, 63, standin::kTileBlocked); }, 4096},
        {"too long a path", [](standin::WorldMap&, StandInEntity&) {}, 20},
        {"refused walk action", [](standin::WorldMap&, StandInEntity& h) { h.setRefuseActions(true); }, 4096},
        {"no position", [](standin::WorldMap&, StandInEntity& h) { h.setTile(0, 0); }, 4096},
    };
    for (const Case& c : cases) {
        world().addMap(kMap, 128, 64);
        world().enterMap(kMap);
        StandInEntity& hero = makeHero({10, 10});
        // Undoes what an earlier case arranged, such as the refusal of actions, before this case
        // arranges its own fault.
        hero.setTile(10, 10).setRefuseActions(false);
        c.arrange(map(), hero);
        walk(40, 10, -1, c.maxLen);
        mgr.update();
        EXPECT_EQ(mgr.size(), 0u) << c.what;
        EXPECT_TRUE(hero.tile() == (MapTile{10, 10}) || hero.tile() == MapTile{}) << c.what;
        EXPECT_FALSE(hero.isMoving()) << c.what;
        mgr.clear();
    }
}

// No hero is made here. The error must appear with its prefix, line end and source name, and the
// command must still leave the queue rather than wait for a hero.
TEST_F(WalkTest, NoHeroLogsAndFinishes) {
    walk(5, 5, -1);
    mgr.update();
    EXPECT_EQ(mgr.size(), 0u);
    const std::string text = CTRL_W("角色还没有创建，自动寻路失败！！");
    bool found = false;
    for (const auto& l : standin::traceLines())
        if (l.level == kLogError && l.text == "ERROR: " + text + "\n" && l.source == "..\\Src\\CommandClose")
            found = true;
    EXPECT_TRUE(found);
}

}  // namespace
