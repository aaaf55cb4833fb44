// The stand-in world as the library sees it through the host's declarations:
// paths, walks on the manual clock, the world's host events, lookups, the
// visitor order, conversions and the scene's views, and world files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CommandClose.h"
#include "CommandFactory.h"
#include "CommandMgr.h"
#include "client/IClientGlobal.h"
#include "client/IItemVisitor.h"
#include "client/MovePathParam.h"
#include "host/sim/ChatClient.h"
#include "host/sim/CsvParser.h"
#include "host/sim/EntityClient.h"
#include "host/sim/GameService.h"
#include "host/sim/MapView.h"
#include "host/sim/StandInWorld.h"
#include "host/sim/WorldMapReader.h"
#include "lumetra/Color.h"
#include "morvek/Lua.h"
#include "support/HostFixture.h"

namespace {
using standin::EntityKind;
using standin::StandInEntity;
using Tiles = std::vector<MapTile>;
using Texts = std::vector<std::string>;

// The id that plain() gives its map. The test that changes scenes uses kMap + 1 for the second
// one.
constexpr uint32_t kMap = 7;

// A test usually calls plain() first and hero() second, so that the hero is made on a map that is
// already current. Both return references into the world, which lets a test add walls or move
// figures after the map is entered.
class StandInWorldTest : public HostFixture {
protected:
    IMapView& map() { return *host().getMapView(); }
    IEntityClient& entities() { return *host().getEntityClient(); }

    // A map of free tiles, made current.
    standin::WorldMap& plain(int32_t w, int32_t h) {
        standin::WorldMap& m = world().addMap(kMap, w, h);
        world().enterMap(kMap);
        return m;
    }
    StandInEntity& hero(MapTile at) {
        // The tile is set in the template and again on the made hero. The second call makes the
        // given tile hold even if makeHero placed the hero elsewhere, such as on the map's start
        // tile.
        world().heroTemplate().tile = at;
        StandInEntity& h = world().makeHero();
        h.setTile(at.x, at.y);
        return h;
    }
    // The host's answer copied out (the host keeps it only until its next path call).
    bool path(MapTile from, MapTile to, Tiles& out, bool inArea = false, bool avoid = true) {
        const MapTile* tiles = nullptr;
        int32_t n = 0;
        // Cleared before the search, so a refused path leaves an empty list and not the tiles of
        // the call before.
        out.clear();
        if (!map().findPath(from.x, from.y, to.x, to.y, &tiles, &n, inArea, avoid)) return false;
        out.assign(tiles, tiles + n);
        return true;
    }
    static bool walk(IPerson& p, const Tiles& tiles) {
        // The goal is the last tile of the batch, so the list must not be empty: back() on an
        // empty vector is undefined. The parameter only points at the caller's tiles, which
        // therefore have to outlive the call. Its size is passed along because the world refuses a
        // parameter of another size.
        MovePathParam param{tiles.back().x, tiles.back().y, static_cast<int32_t>(tiles.size()), tiles.data()};
        return p.sendAction(kActionWalk, 0, &param, sizeof param);
    }
    static MapTile tileOf(IEntity& e) {
        MapTile t;
        e.getTile(t.x, t.y);
        return t;
    }
    static MapTile moveEnd(IEntity& e) {
        MapTile t;
        // The command takes plain integers, so the address of the result travels as an intptr_t
        // and the view writes the tile through it.
        e.getView()->command(kViewCommandMoveEnd, reinterpret_cast<intptr_t>(&t), 0);
        return t;
    }
};

// Every step of a path goes to a neighbouring tile that may be entered.
void expectWalkable(standin::WorldMap& m, const Tiles& p, uint32_t avoid) {
    // Starting at 1 compares each tile with the one before it. The first tile's flags are not
    // checked, because the walker already stands there, and a path of one tile or none passes
    // without a check. A diagonal step also has distance 1.
    for (size_t i = 1; i < p.size(); ++i) {
        EXPECT_EQ(getTileDistance(p[i - 1], p[i]), 1) << "step " << i;
        EXPECT_EQ(m.flags(p[i].x, p[i].y) & (standin::kTileBlocked | avoid), 0u) << "step " << i;
    }
}

// ---------------------------------------------------------------- paths

TEST_F(StandInWorldTest, PathsAreShortestAndGoRoundWalls) {
    standin::WorldMap& m = plain(12, 8);
    Tiles p;
    ASSERT_TRUE(path({2, 2}, {7, 2}, p));
    // Five steps give six tiles, since the start is part of the path. Other routes of six tiles
    // exist, for example by way of 3,3 and back to 4,2, but the test holds the search to the
    // straight one.
    EXPECT_EQ(p, (Tiles{{2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}}));
    ASSERT_TRUE(path({3, 3}, {3, 3}, p));
    EXPECT_EQ(p, (Tiles{{3, 3}})) << "a walk onto its own tile is the tile alone";

    // A wall across x = 5 with one gap at y = 6.
    m.fill(5, 0, 5, 7, standin::kTileBlocked).clearFlags(5, 6, standin::kTileBlocked);
    // It takes 4 steps from 2,2 to 4,6, then 2 through the gap to 6,6, and 4 more up to 8,2. These
    // 10 steps and the start make the 11 tiles expected below.
    ASSERT_TRUE(path({2, 2}, {8, 2}, p));
    EXPECT_EQ(p.front(), (MapTile{2, 2}));
    EXPECT_EQ(p.back(), (MapTile{8, 2}));
    EXPECT_NE(std::find(p.begin(), p.end(), MapTile{5, 6}), p.end()) << "through the gap";
    // Down to the gap's west side, through it (no diagonal past the wall), back up.
    EXPECT_EQ(p.size(), 11u);
    expectWalkable(m, p, 0);
}

TEST_F(StandInWorldTest, BlockedGoalsAndWalledOffGoalsHaveNoPath) {
    standin::WorldMap& m = plain(10, 10);
    m.block(6, 6);
    m.fill(0, 3, 9, 3, standin::kTileBlocked);  // a wall across the whole map
    Tiles p;
    EXPECT_FALSE(path({1, 1}, {6, 6}, p)) << "the goal itself is blocked";
    EXPECT_FALSE(path({1, 1}, {1, 8}, p)) << "walled off";
    EXPECT_FALSE(path({1, 1}, {50, 50}, p)) << "outside the map";
    EXPECT_TRUE(map().isTileBlocked(6, 6));
    // A tile outside the map counts as blocked, so a caller needs no bounds check of its own.
    EXPECT_TRUE(map().isTileBlocked(-1, 0));
    EXPECT_FALSE(map().isTileBlocked(1, 1));
    ASSERT_NE(map().getTileHandles(6, 6), nullptr);
    EXPECT_EQ(map().getTileHandles(6, 6)->flags, standin::kTileBlocked);
    // Columns run from 0 to 9 on a map 10 wide, so column 10 has no tile record and the answer is
    // null.
    EXPECT_EQ(map().getTileHandles(10, 0), nullptr);
}

TEST_F(StandInWorldTest, ADiagonalStepNeverCutsTheCornerOfABlockedTile) {
    standin::WorldMap& m = plain(6, 6);
    m.block(3, 2);
    Tiles p;
    // The direct diagonal from 2,2 to 3,3 would brush the blocked 3,2. The only two-step way round
    // is by 2,3, which makes the answer unambiguous.
    ASSERT_TRUE(path({2, 2}, {3, 3}, p));
    EXPECT_EQ(p, (Tiles{{2, 2}, {2, 3}, {3, 3}}));
}

TEST_F(StandInWorldTest, FlaggedTilesAreAvoidedWhenAskedAndTheAreaSearchWalksThroughFigures) {
    // A corridor y = 1..3; the only way east crosses x = 4.
    standin::WorldMap& m = plain(9, 5);
    m.fill(4, 0, 4, 4, standin::kTileBlocked);
    // The blocked flag has to go before the occupied one can matter: a blocked tile stops every
    // search, whether or not flags are to be avoided.
    m.clearFlags(4, 2, standin::kTileBlocked).addFlags(4, 2, standin::kTileOccupied);
    Tiles p;
    EXPECT_FALSE(path({1, 2}, {7, 2}, p, false, true)) << "the direct search keeps out of occupied tiles";
    ASSERT_TRUE(path({1, 2}, {7, 2}, p, true, true)) << "the area search walks through them";
    // The occupied flag is left out of the mask on purpose, because this path has to cross the
    // occupied tile 4,2.
    expectWalkable(m, p, standin::kTileWater | standin::kTileNoWalk);
    ASSERT_TRUE(path({1, 2}, {7, 2}, p, false, false)) << "flags count only when asked";

    m.setFlags(4, 2, standin::kTileWater);
    EXPECT_FALSE(path({1, 2}, {7, 2}, p, true, true)) << "water is avoided by both searches";
    EXPECT_TRUE(path({1, 2}, {7, 2}, p, false, false));
}

TEST_F(StandInWorldTest, APathStaysValidUntilTheNextPathCall) {
    plain(40, 4);
    hero({1, 1});
    const MapTile* first = nullptr;
    int32_t n = 0;
    // The pointer leads into storage the host keeps, so the tiles are copied below and compared
    // again after the other queries.
    ASSERT_TRUE(map().findPath(1, 1, 9, 1, &first, &n, false, true));
    ASSERT_EQ(n, 9);
    const Tiles copy(first, first + n);

    // Queries of every other kind, and the clock, leave it alone.
    MapPoint w;
    MapTile t;
    map().isTileBlocked(2, 2);
    map().getTileHandles(3, 1);
    map().mapTileToWorld(4, 1, w);
    map().worldToTile(w, t);
    for (EntityView* v = map().firstEntity(); v; v = map().nextEntity()) v->getFlag();
    host().advance(500);
    EXPECT_EQ(Tiles(first, first + n), copy);

    const MapTile* second = nullptr;
    int32_t m = 0;
    // This call ends the life of the first result, so from here on the test reads only the second
    // one.
    ASSERT_TRUE(map().findNextTile(1, 1, 1, 3, &second, &m, true));
    EXPECT_EQ(Tiles(second, second + m), (Tiles{{1, 1}, {1, 2}, {1, 3}}));
    // A failed call sets no outputs.
    const MapTile* untouched = second;
    // The odd value and the old pointer serve as markers. Column 80 is outside the 40-wide map, so
    // the search fails and must leave both alone. Only the pointer is compared, since the tiles
    // behind it may no longer be valid.
    int32_t k = -5;
    EXPECT_FALSE(map().findPath(1, 1, 80, 1, &untouched, &k, false, true));
    EXPECT_EQ(untouched, second);
    EXPECT_EQ(k, -5);
}

TEST_F(StandInWorldTest, NextTileAnswersOnlyNearbyWays) {
    plain(600, 3);
    const MapTile* tiles = nullptr;
    int32_t n = 0;
    EXPECT_TRUE(map().findNextTile(1, 1, 255, 1, &tiles, &n, true));
    EXPECT_EQ(n, 255);
    // The limit counts tiles with the start included: from x = 1 to x = 256 is 255 steps but 256
    // tiles, the longest answer allowed. One tile further is refused here, while findPath still
    // answers for 400.
    EXPECT_TRUE(map().findNextTile(1, 1, 256, 1, &tiles, &n, true));
    EXPECT_EQ(n, 256);
    EXPECT_FALSE(map().findNextTile(1, 1, 257, 1, &tiles, &n, true)) << "257 tiles";
    EXPECT_TRUE(map().findPath(1, 1, 400, 1, &tiles, &n, false, true));
    EXPECT_EQ(n, 400);
}

// No test helper adds a map here, so this is the state before any scene is entered. The queries
// have to answer with false, null or 0 instead of reading a map that is not there.
TEST_F(StandInWorldTest, WithoutACurrentMapNothingIsWalkable) {
    const MapTile* tiles = nullptr;
    int32_t n = 0;
    EXPECT_FALSE(map().findPath(1, 1, 2, 2, &tiles, &n, false, true));
    EXPECT_TRUE(map().isTileBlocked(1, 1));
    EXPECT_EQ(map().getTileHandles(1, 1), nullptr);
    EXPECT_EQ(map().getMiniMap(), nullptr);
    MapPoint w{5, 5};
    EXPECT_FALSE(map().mapTileToWorld(1, 1, w));
    EXPECT_EQ(w, (MapPoint{5, 5})) << "the output is left as it was";
    EXPECT_EQ(entities().getMapId(), 0u);
}

// ---------------------------------------------------------------- motion

TEST_F(StandInWorldTest, AWalkOfNTilesTakesNStepsOfTheStepTime) {
    plain(20, 6);
    StandInEntity& h = hero({2, 2});
    // Five tiles make four steps, because the first is where the hero already stands. The step
    // from 4,2 to 5,3 is diagonal and takes the same time as a straight one.
    const Tiles tiles{{2, 2}, {3, 2}, {4, 2}, {5, 3}, {6, 3}};
    ASSERT_TRUE(walk(h, tiles));
    constexpr uint32_t kStep = StandInEntity::kStepMs;
    EXPECT_TRUE(h.isMoving());
    EXPECT_EQ(tileOf(h), (MapTile{2, 2}));
    // The movement end is the goal from the start of the walk, while the tile itself changes only
    // as steps complete.
    EXPECT_EQ(moveEnd(h), (MapTile{6, 3}));
    for (uint32_t step = 1; step <= 4; ++step) {
        // Splitting the step into 199 ms and 1 ms pins the moment of the change: the tile must not
        // move early and must not come late.
        host().advance(kStep - 1);
        EXPECT_EQ(tileOf(h), tiles[step - 1]) << "just before step " << step;
        EXPECT_TRUE(h.isMoving());
        host().advance(1);
        EXPECT_EQ(tileOf(h), tiles[step]) << "at step " << step;
    }
    EXPECT_FALSE(h.isMoving()) << "4 steps of 200 ms";
    EXPECT_EQ(moveEnd(h), (MapTile{6, 3})) << "standing: the movement end is its tile";
    MapPoint w;
    h.view().getPosition(w);
    // A figure stands at the centre of its 64-unit tile, hence the added 32: tile 6,3 is the point
    // 416,224.
    EXPECT_EQ(w, (MapPoint{6 * 64 + 32, 3 * 64 + 32}));
    ASSERT_EQ(h.actions().size(), 1u);
    EXPECT_TRUE(h.actions()[0].accepted);
    EXPECT_EQ(h.actions()[0].tiles, tiles);
    EXPECT_EQ(h.actions()[0].goalX, 6);
}

TEST_F(StandInWorldTest, ANewWalkStartsFromTheTileReachedAndStopHolds) {
    plain(20, 6);
    StandInEntity& h = hero({2, 2});
    ASSERT_TRUE(walk(h, {{2, 2}, {3, 2}, {4, 2}, {5, 2}}));
    // 250 ms is one whole step of 200 ms and a part of the second, so the hero is still on 3,2 and
    // moving when the next batch arrives.
    host().advance(250);
    EXPECT_EQ(tileOf(h), (MapTile{3, 2}));
    // The next batch starts on the tile reached, while the hero still moves.
    ASSERT_TRUE(walk(h, {{3, 2}, {3, 3}, {3, 4}}));
    // One step further the hero is on 3,3, so the new batch has replaced the old one and 4,2 is
    // never reached.
    host().advance(200);
    EXPECT_EQ(tileOf(h), (MapTile{3, 3}));
    const uint8_t stopByte = 0;
    EXPECT_TRUE(h.sendAction(kActionStop, 0, &stopByte, 1));
    EXPECT_FALSE(h.isMoving());
    // Enough time for five steps. The hero stays on 3,3, so the stop has dropped the last tile 3,4
    // as well.
    host().advance(1000);
    EXPECT_EQ(tileOf(h), (MapTile{3, 3}));
}

TEST_F(StandInWorldTest, WalksThatTheWorldCannotTakeAreRefused) {
    standin::WorldMap& m = plain(20, 6);
    m.block(5, 2);
    StandInEntity& h = hero({2, 2});
    struct Case {
        const char* what;
        Tiles tiles;
    } cases[] = {
        {"a blocked tile", {{2, 2}, {3, 2}, {4, 2}, {5, 2}}},
        {"a jump", {{2, 2}, {4, 2}}},
        {"a first tile away from the walker", {{4, 4}, {5, 4}}},
        {"outside the map", {{2, 2}, {2, 1}, {2, 0}, {2, -1}}},
    };
    // A batch is taken whole or not at all. In the first case only the last tile is bad, yet the
    // hero must not start on the good ones before it.
    for (const Case& c : cases) {
        EXPECT_FALSE(walk(h, c.tiles)) << c.what;
        EXPECT_FALSE(h.isMoving()) << c.what;
    }
    Tiles long65(65, MapTile{2, 2});
    EXPECT_FALSE(walk(h, long65)) << "more than 64 tiles";
    MovePathParam empty{2, 2, 0, nullptr};
    EXPECT_FALSE(h.sendAction(kActionWalk, 0, &empty, sizeof empty));
    const Tiles ok{{2, 2}, {3, 2}};
    MovePathParam param{3, 2, 2, ok.data()};
    EXPECT_FALSE(h.sendAction(kActionWalk, 0, &param, 12)) << "a parameter of another size";
    EXPECT_EQ(tileOf(h), (MapTile{2, 2}));
    // The same tiles with the right size are accepted. This shows that the size alone was refused
    // above, and that the refusals left nothing behind that blocks a later walk.
    EXPECT_TRUE(walk(h, ok));
}

TEST_F(StandInWorldTest, ADriverStandsAndMovesWithItsVehicle) {
    plain(20, 6);
    StandInEntity& h = hero({2, 2});
    StandInEntity& tank = world().addTank({6, 2});
    h.setMoveMode(kMoveModeVehicle);
    // The vehicle is tied to the rider by its uid, not by a pointer, and a uid of 0 unties it
    // again further down.
    h.part(kEntityPartRiding).setVehicle(tank.getUID()).setCanMoveVehicle(true).setCanUseVehicle(true);
    // The hero was put on 2,2, but a driver's tile is read from the vehicle.
    EXPECT_EQ(tileOf(h), (MapTile{6, 2}));
    IEntityPart* riding = h.getPart(kEntityPartRiding);
    ASSERT_NE(riding, nullptr);
    // The cast turns the tank's address into the base pointer that getVehicle returns, so both
    // sides compare as the same type.
    EXPECT_EQ(riding->getVehicle(), static_cast<ICreature*>(&tank));
    const Tiles tiles{{6, 2}, {7, 2}, {8, 2}};
    EXPECT_TRUE(riding->moveVehicle(8, 2, tiles.data(), 3));
    EXPECT_TRUE(h.isMoving());
    // Two steps of 200 ms. The path starts on the tank's tile, not on the hero's own.
    host().advance(400);
    EXPECT_EQ(tileOf(h), (MapTile{8, 2}));
    EXPECT_EQ(tileOf(tank), (MapTile{8, 2}));
    h.part(kEntityPartRiding).setVehicle(0);
    EXPECT_FALSE(riding->moveVehicle(8, 2, tiles.data(), 3)) << "no vehicle";
}

TEST_F(StandInWorldTest, TheLibrarysWalkReachesItsGoalFrameByFrameOnTheClock) {
    // The walk command on the world itself: its path from the map view, its
    // batches walked by the hero, its waits answered by the clock.
    standin::WorldMap& m = plain(60, 12);
    // The map has 12 rows and the wall covers rows 0 to 9, so the way round leads through row 10
    // or 11.
    m.fill(20, 0, 20, 9, standin::kTileBlocked);  // go round the end of a wall
    StandInEntity& h = hero({5, 5});
    CommandMgr queue;
    queue.addCommand(CommandFactory::getInstance().createClose(50, 5, -1, 4096));
    uint32_t frames = 0;
    // The frame limit keeps a stuck walk from looping for ever. The way has about 45 steps: 14 to
    // 19,10, then 2 past the wall, then 29 to 50,5. At 200 ms each that is 9 s or some 563 frames
    // of 16 ms, well inside 1000.
    for (; frames < 1000 && !(tileOf(h) == MapTile{50, 5}); ++frames) {
        // The clock goes first, so that the command sees where the hero got to in this frame
        // before it decides on the next batch.
        host().advance(16);
        queue.update();
    }
    EXPECT_EQ(tileOf(h), (MapTile{50, 5}));
    // 45 steps need 46 tiles, more than the 32 a batch may hold, so one batch can't be enough.
    ASSERT_GE(h.actions().size(), 2u) << "more than one batch";
    for (const StandInEntity::Action& a : h.actions()) {
        EXPECT_TRUE(a.accepted);
        EXPECT_LE(a.tiles.size(), 32u);
        // Each batch names the final goal of the walk, even when its own last tile lies far short
        // of it.
        EXPECT_EQ(a.goalX, 50);
    }
    queue.clear();
}

// ---------------------------------------------------------------- events

struct EventProbe final : qen::IEventExecuteSink {
    // Must be set before the first event, since OnExecute uses it without a check.
    IEntityClient* client = nullptr;
    Texts seen;
    void OnExecute(uint16_t id, uint8_t type, uint32_t source, const void* data, uint32_t length) override {
        std::string line = std::to_string(id) + " " + std::to_string(type) + "/" + std::to_string(source);
        // The hero is looked up while the event runs, so the recorded line tells what a listener
        // would find at that moment and not what holds afterwards.
        IPerson* hero = client->getHero();
        line += hero ? std::string(" hero ") + hero->getName() : " no hero";
        // An 8-byte payload is read as two 32-bit map ids, the new one first, as in "11 1/0 hero
        // Hero map 4 from 3". memcpy reads them without assuming that the data is aligned. Events
        // with another length get only the first part of the line.
        if (length == 8 && data) {
            uint32_t a, b;
            std::memcpy(&a, data, 4);
            std::memcpy(&b, static_cast<const uint8_t*>(data) + 4, 4);
            line += " map " + std::to_string(a) + " from " + std::to_string(b);
        }
        seen.push_back(line);
    }
};

TEST_F(StandInWorldTest, TheHeroComesOnTheFirstFrameAfterEnteringAndGoesOnLeaving) {
    EventProbe probe;
    probe.client = &entities();
    IEventEngine* events = host().getEventEngine();
    for (uint16_t id : {33, 34, 11}) events->subscribe(&probe, id, 1, 0, "probe");
    world().heroTemplate().name = "Lin";

    // Entering only arranges for the hero to come; the hero and event 33 follow with the next
    // advance. Code that needs the hero therefore has to wait a frame.
    host().getLuaEngine()->enterGame();
    EXPECT_TRUE(probe.seen.empty()) << "nothing before the host's next frame";
    EXPECT_EQ(entities().getHero(), nullptr);
    host().advance(16);
    EXPECT_EQ(probe.seen, Texts{"33 1/0 hero Lin"}) << "getHero answers inside the event";
    host().advance(16);
    EXPECT_EQ(probe.seen.size(), 1u) << "once";
    IPerson* hero = entities().getHero();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->getUID(), world().heroTemplate().uid);
    EXPECT_EQ(hero->GetNumProp(CREATURE_PROP_PDBID), 1);

    probe.seen.clear();
    // Event 34 fires inside this call, before the hero is taken away. A listener can still read
    // the hero one last time, but the caller can't once the call returns.
    entities().leaveGame();
    EXPECT_EQ(probe.seen, Texts{"34 1/0 hero Lin"}) << "the hero still answers during 34";
    EXPECT_EQ(entities().getHero(), nullptr);
    EXPECT_EQ(world().leaveGameCalls(), 1u);
    entities().leaveGame();
    EXPECT_EQ(probe.seen.size(), 1u) << "no hero, no 34";

    // Leaving before the first frame: no hero ever comes.
    host().getLuaEngine()->enterGame();
    // Leaving also cancels the arrival still pending, so the next frame brings neither event 33
    // nor a hero, and no 34 is due either.
    entities().leaveGame();
    host().advance(16);
    EXPECT_EQ(probe.seen.size(), 1u);
    EXPECT_EQ(entities().getHero(), nullptr);
    // The probe is a local object that the engine reaches by address, so it has to be taken off
    // before the test ends.
    for (uint16_t id : {33, 34, 11}) events->unsubscribe(&probe, id, 1, 0);
}

TEST_F(StandInWorldTest, EnteringAMapFiresMapChangedWithTheNewAndOldIds) {
    EventProbe probe;
    probe.client = &entities();
    host().getEventEngine()->subscribe(&probe, 11, 1, 0, "probe");
    world().addMap(3, 10, 10).setStart(4, 5);
    world().addMap(4, 10, 10).setStart(2, 2);
    world().enterMap(3);
    // The hero is made after the first map is entered, which is why the first event line says "no
    // hero". Without a tile of its own the hero stands on the map's start tile, 4,5.
    StandInEntity& h = world().makeHero();
    EXPECT_EQ(tileOf(h), (MapTile{4, 5}));
    world().enterMap(3);
    // The tile given here wins over the start tile 2,2 of map 4.
    world().enterMap(4, {7, 7});
    EXPECT_EQ(probe.seen, (Texts{"11 1/0 no hero map 3 from 0", "11 1/0 hero Hero map 4 from 3"}))
        << "entering the same map again fires nothing";
    EXPECT_EQ(tileOf(h), (MapTile{7, 7})) << "the tile given";
    EXPECT_EQ(entities().getMapId(), 4u);
    host().getEventEngine()->unsubscribe(&probe, 11, 1, 0);
}

TEST_F(StandInWorldTest, DeathsLeavesAndRelationsFireOnTheEntity) {
    plain(10, 10);
    StandInEntity& h = hero({2, 2});
    StandInEntity& wolf = world().addMonster(2001, 5, {5, 5});
    EventProbe probe;
    probe.client = &entities();
    IEventEngine* events = host().getEventEngine();
    // Events carry a 32-bit source id, so a subscription uses the low half of the 64-bit uid.
    const uint32_t wolfId = static_cast<uint32_t>(wolf.getUID());
    events->subscribe(&probe, 3, wolf.getEventSourceType(), wolfId, "probe");
    events->subscribe(&probe, 12, wolf.getEventSourceType(), wolfId, "probe");
    events->subscribe(&probe, 16, h.getEventSourceType(), static_cast<uint32_t>(h.getUID()), "probe");

    // A kill fires event 3 and changes the move mode, but the wolf stays in the scene. It leaves
    // with event 12 only when it is despawned.
    world().killEntity(wolf.getUID());
    EXPECT_EQ(wolf.getMoveMode(), kMoveModeGone);
    world().changeHeroRelations();
    // Copied first, so that nothing after the despawn has to go through the wolf reference.
    const uint64_t uid = wolf.getUID();
    world().despawn(uid);
    EXPECT_EQ(findEntityByUid(&entities(), uid), nullptr);
    EXPECT_EQ(probe.seen, (Texts{"3 3/" + std::to_string(wolfId) + " hero Hero", "16 2/1 hero Hero",
                                 "12 3/" + std::to_string(wolfId) + " hero Hero"}));
    // The source type is written as 3 here, the value the expected lines show for the wolf,
    // because the wolf can't be asked any more.
    events->unsubscribe(&probe, 3, 3, wolfId);
    events->unsubscribe(&probe, 12, 3, wolfId);
    events->unsubscribe(&probe, 16, 2, 1);
}

// Inside each event: whether the entity it names still answers, and the map
// then current; a listener may despawn another entity meanwhile.
struct LeaveProbe final : qen::IEventExecuteSink {
    IEntityClient* client = nullptr;
    standin::StandInWorld* world = nullptr;
    // The uid to despawn during the first event, or 0 for none.
    uint64_t despawnOnFirst = 0;
    std::map<uint32_t, uint64_t> uids;  // by the events' low 32 bits
    Texts seen;
    void OnExecute(uint16_t id, uint8_t type, uint32_t source, const void*, uint32_t) override {
        std::string line = std::to_string(id) + " " + std::to_string(type) + "/" + std::to_string(source);
        // The event brings only the low half of the uid, so the map gives the full one for the
        // lookup. A test has to fill the map before the events come; a source that is not in it
        // would be looked up as uid 0.
        if (id == 12) line += findEntityByUid(client, uids[source]) ? " still there" : " gone";
        line += " on map " + std::to_string(client->getMapId());
        seen.push_back(line);
        // The field is zeroed before despawn runs, because despawn fires event 12 and comes back
        // into this method. With the old value still in place the inner call would try to despawn
        // the same entity again. The line is stored before this, so the outer event stays ahead of
        // the nested one.
        if (despawnOnFirst) world->despawn(std::exchange(despawnOnFirst, 0));
    }
};

TEST_F(StandInWorldTest, EnteringAMapFiresLeaveOnEveryEntityOfTheOldSceneButTheHero) {
    plain(10, 10);
    world().addMap(kMap + 1, 10, 10);
    StandInEntity& h = hero({2, 2});
    StandInEntity& wolf = world().addMonster(2001, 5, {5, 5});
    StandInEntity& smith = world().addNpc(3001, {6, 6});
    StandInEntity& crate = world().addBox({7, 7});
    // Taken while the entities exist, because all three are gone once the new map is entered.
    const uint64_t wolfId = wolf.getUID(), smithId = smith.getUID(), crateId = crate.getUID();
    LeaveProbe probe;
    probe.client = &entities();
    probe.world = &world();
    probe.despawnOnFirst = crateId;
    IEventEngine* events = host().getEventEngine();
    const auto on = [](StandInEntity& e) {
        return std::pair<uint8_t, uint32_t>(e.getEventSourceType(), static_cast<uint32_t>(e.getUID()));
    };
    // The type and id pairs are kept by value, so the test can unsubscribe after the entities
    // behind them have left.
    const std::pair<uint8_t, uint32_t> sources[] = {on(h), on(wolf), on(smith), on(crate)};
    for (StandInEntity* e : {&h, &wolf, &smith, &crate}) probe.uids[static_cast<uint32_t>(e->getUID())] = e->getUID();
    for (const auto& [type, id] : sources) events->subscribe(&probe, 12, type, id, "probe");
    events->subscribe(&probe, 11, 1, 0, "probe");
    const auto line = [](const std::pair<uint8_t, uint32_t>& s, const std::string& rest) {
        return "12 " + std::to_string(s.first) + "/" + std::to_string(s.second) + rest;
    };

    world().enterMap(kMap + 1);
    const std::string from = " on map " + std::to_string(kMap);
    // The leaves are fired while the old map is still current, so they read "on map 7", and only
    // the last line reads "on map 8". The crate, sources[3], comes before the smith, sources[2],
    // because its leave is nested in the wolf's event, and it must not get a second one when the
    // loop reaches it.
    EXPECT_EQ(probe.seen, (Texts{line(sources[1], " still there" + from), line(sources[3], " still there" + from),
                                 line(sources[2], " still there" + from), "11 1/0 on map " + std::to_string(kMap + 1)}))
        << "the wolf's listener despawned the crate (its one leave), then the smith left; never the hero";
    for (uint64_t uid : {wolfId, smithId, crateId}) EXPECT_EQ(findEntityByUid(&entities(), uid), nullptr);
    EXPECT_EQ(entities().getHero(), &h);
    for (const auto& [type, id] : sources) events->unsubscribe(&probe, 12, type, id);
    events->unsubscribe(&probe, 11, 1, 0);
}

TEST_F(StandInWorldTest, AGameEnteredAndNotLeftIsLeftOverAtTeardown) {
    host().getLuaEngine()->enterGame();
    const Texts left = host().leftoverRegistrations();
    EXPECT_NE(std::find(left.begin(), left.end(), "world: the game was entered and not left"), left.end());
    // Leaving must empty the whole list, not just remove this one entry.
    entities().leaveGame();
    EXPECT_TRUE(host().leftoverRegistrations().empty());
}

// ---------------------------------------------------------------- lookups

TEST_F(StandInWorldTest, EntitiesAreFoundByIdHalvesSerialAndDatabaseId) {
    plain(10, 10);
    StandInEntity& li = world().addPerson({3, 3}, "Li", 77);
    li.setSerial(4242);
    // The low half is 1 and the high half is 5, and getEntity takes them in that order.
    const uint64_t uid = 0x0000000500000001ull;
    StandInEntity& other = world().entities().add(EntityKind::kPerson, uid);
    EXPECT_EQ(entities().getEntity(1, 5), &other);
    EXPECT_EQ(entities().getEntity(1, 6), nullptr) << "both halves count";
    EXPECT_EQ(findEntityByUid(&entities(), uid), &other);
    EXPECT_EQ(findEntityByUid(nullptr, uid), nullptr);
    EXPECT_EQ(entities().getBySNO(4242), &li);
    // The second person was given neither a serial nor a database id. A search for 0 must not find
    // it, or any other entity without one.
    EXPECT_EQ(entities().getBySNO(0), nullptr);
    EXPECT_EQ(entities().getByDbId(77), &li);
    EXPECT_EQ(entities().getByDbId(0), nullptr);
    EXPECT_STREQ(li.getName(), "Li");

    entities().setEquipSkepId(31);
    EXPECT_EQ(entities().getEquipSkepId(), 31u);
}

// The host's script function answers for an id and for the entity objects
// the library's functions hand the scripts, and never reads an object whose
// entity has left the scene.
TEST_F(StandInWorldTest, HostEntityInfoTakesAnIdOrAnEntityObjectOfTheScene) {
    plain(10, 10);
    hero({2, 3});
    StandInEntity& li = world().addPerson({4, 5}, "Li", 77);
    lua_State* L = host().luaState();
    ASSERT_NE(L, nullptr);
    lua_pushnumber(L, static_cast<lua_Number>(li.getUID()));
    lua_setglobal(L, "liId");
    // Runs a chunk and reads its result from the global "answer". That global outlives the call,
    // so each chunk has to set it, or the answer of an earlier one is read. The error text is
    // copied before the pop, because Lua may free the string afterwards, and both ways leave the
    // stack as they found it.
    const auto run = [L](const char* chunk) -> std::string {
        if (luaL_dostring(L, chunk) != 0) {
            std::string error = lua_tostring(L, -1);
            lua_pop(L, 1);
            return "error: " + error;
        }
        lua_getglobal(L, "answer");
        std::string out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(no answer)";
        lua_pop(L, 1);
        return out;
    };
    // Gives name, kind and tile as one string, such as "Li person 4 5", or 'nil' when the function
    // finds no entity. The %s is replaced by a Lua expression, so an id, a variable and a call can
    // all be tried.
    const char* info =
        "local n, k, x, y = HostEntityInfo(%s) answer = n and (n .. ' ' .. k .. ' ' .. x .. ' ' .. y) or 'nil'";
    const auto ask = [&](const char* argument) {
        char chunk[256];
        std::snprintf(chunk, sizeof chunk, info, argument);
        return run(chunk);
    };
    EXPECT_EQ(ask("GetHero()"), "Hero hero 2 3");
    EXPECT_EQ(ask("liId"), "Li person 4 5");
    // The object is kept in a Lua global, so that the script still holds it after the entity has
    // been despawned.
    EXPECT_EQ(run("li = GetEntity(liId) answer = 'kept'"), "kept");
    EXPECT_EQ(ask("li"), "Li person 4 5");
    // An unknown id is an ordinary miss and gives nil. Only an argument of the wrong type, as in
    // the last two checks, raises an error.
    EXPECT_EQ(ask("liId + 1000"), "nil");

    world().despawn(li.getUID());
    EXPECT_EQ(ask("li"), "nil") << "an object of an entity that left the scene";
    EXPECT_EQ(ask("liId"), "nil");
    EXPECT_NE(ask("GetEntityScreenPosition(GetHero())").find("error: "), std::string::npos)
        << "an object that is no entity is refused";
    EXPECT_NE(ask("'Li'").find("error: "), std::string::npos);
}

TEST_F(StandInWorldTest, MapRecordsCarryZoneRegionAndOriginsFromTheTable) {
    // Map 5 fills all ten columns, map 6 stops before the four optional ones, and the last row has
    // no number as its id.
    writeFile("Scp\\MapScheme.csv",
              "id,name,flag,nation,file,second,zone,region,originX,originY\n"
              "5,Vale,1,2,vale,vale.ter,12,3,-640,128\n"
              "6,Old,0,0,old,old.ter\n"
              "x,Bad,0,0,bad,bad.ter\n");
    ISchemeCenter* schemes = entities().getSchemeCenter();
    const SMapScheme* vale = schemes->getMapScheme(5);
    ASSERT_NE(vale, nullptr);
    EXPECT_STREQ(vale->name, "Vale");
    EXPECT_EQ(vale->zoneId, 12u);
    EXPECT_EQ(vale->region, 3u);
    EXPECT_EQ(vale->originX, -640);
    EXPECT_EQ(vale->originY, 128);
    const SMapScheme* old = schemes->getMapScheme(6);
    ASSERT_NE(old, nullptr) << "the four columns may be left out";
    EXPECT_EQ(old->zoneId, 0u);
    EXPECT_EQ(schemes->getMapScheme(0), nullptr) << "a row without a number id is not read";

    // Map 5 was never added to the world by the test; its row in the table is enough to enter it.
    world().enterMap(5);
    EXPECT_EQ(entities().getZoneId(), 12u);
    MapPoint w;
    ASSERT_TRUE(map().mapTileToWorld(2, 3, w));
    // The table's origin is added to the tile's centre: -640 + 128 + 32 = -480 and 128 + 192 + 32
    // = 352.
    EXPECT_EQ(w, (MapPoint{-640 + 2 * 64 + 32, 128 + 3 * 64 + 32}));
}

TEST_F(StandInWorldTest, GoodsAndCreatureRecordsAnswerByTheirIds) {
    writeFile("Scp\\GoodsScheme.csv", "id,name\n1001,Salve\n0,None\n");
    ISchemeCenter* schemes = entities().getSchemeCenter();
    ASSERT_NE(schemes->getGoodsScheme(1001), nullptr);
    EXPECT_STREQ(schemes->getGoodsScheme(1001)->name, "Salve");
    // The table has a row with id 0, yet 0 still means no record.
    EXPECT_EQ(schemes->getGoodsScheme(0), nullptr);
    EXPECT_EQ(schemes->getGoodsScheme(5), nullptr);

    // Both npc lines share record 1001. The second gives no name, and that must not wipe the name
    // "Guard" the first one set.
    ASSERT_TRUE(world().addMapFromText(kMap,
                                       "map 10 10\n"
                                       "npc 1001 2 2 name=Guard\n"
                                       "npc 1001 3 3\n"
                                       "monster 2001 12 5 5 name=Wolf type=1\n"));
    world().enterMap(kMap);
    const SCreatureRecord* guard = schemes->getCreatureRecord(1001);
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->creatureType, 3);
    EXPECT_EQ(guard->interactionType, 1);
    EXPECT_STREQ(guard->name, "Guard");
    const SCreatureRecord* wolf = schemes->getCreatureRecord(2001);
    ASSERT_NE(wolf, nullptr);
    EXPECT_EQ(wolf->creatureType, 1);
    EXPECT_EQ(wolf->interactionType, 0);
    // The monster's own record has its own level.
    IEntity* w = nullptr;
    // nextEntity takes no argument, so the view itself remembers the position. A second walk
    // started inside this loop would disturb it.
    for (EntityView* v = map().firstEntity(); v; v = map().nextEntity())
        if (v->getEntity()->GetNumProp(CREATURE_PROP_NPC_ID) == 2001) w = v->getEntity();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->getCreatureRecord(), nullptr);
    EXPECT_EQ(w->getCreatureRecord()->level, 12);
    EXPECT_EQ(w->GetNumProp(CREATURE_PROP_LEVEL), 12);
}

// ---------------------------------------------------------------- visitors

struct RecordingVisitor final : IItemVisitor {
    // Holds one word for each call, in order, so a double or a wrong call shows as well as a
    // missing one.
    Texts calls;
    void visitBox(IEntity*) override { calls.push_back("box"); }
    void visitHero(IEntity*) override { calls.push_back("hero"); }
    void visitMast(IEntity*) override { calls.push_back("mast"); }
    void visitMonster(IEntity*) override { calls.push_back("monster"); }
    void visitPerson(IEntity*) override { calls.push_back("person"); }
    void visitTile(int32_t, int32_t) override { calls.push_back("tile"); }
    void visitTank(IEntity*) override { calls.push_back("tank"); }
};

TEST_F(StandInWorldTest, AnEntityCallsTheVisitorForItsKindInTheFixedOrder) {
    plain(10, 10);
    struct Case {
        EntityKind kind;
        bool hero;
        const char* expected;  // "" for no call
        bool creature;
    } cases[] = {
        {EntityKind::kPerson, true, "hero", true},  {EntityKind::kPerson, false, "person", true},
        {EntityKind::kNpc, false, "monster", true}, {EntityKind::kBox, false, "box", false},
        {EntityKind::kMast, false, "mast", false},  {EntityKind::kTank, false, "tank", true},
        {EntityKind::kOther, false, "", false},
    };
    // Counted up before each use, so the first case has uid 101 and the third, the npc, has 103.
    // The lookups after the loop rely on this.
    uint64_t uid = 100;
    for (const Case& c : cases) {
        StandInEntity& e = world().entities().add(c.kind, ++uid);
        // Two cases have the same kind. Being the store's hero is what turns visitPerson into
        // visitHero, so it is undone at the end of the round.
        if (c.hero) world().entities().setHero(&e);
        RecordingVisitor v;
        e.accept(&v);
        // The test on the first character is needed because a list holding one empty text is not
        // an empty list.
        EXPECT_EQ(v.calls, c.expected[0] ? Texts{c.expected} : Texts{}) << c.expected;
        EXPECT_EQ(e.getClass()->isCreature(), c.creature) << c.expected;
        if (c.hero) world().entities().setHero(nullptr);
        e.accept(nullptr);
    }
    EXPECT_TRUE(world().entities().find(101)->getClass()->isPerson());
    EXPECT_FALSE(world().entities().find(103)->getClass()->isPerson());
    EXPECT_TRUE(world().entities().find(103)->getClass()->isNpc());
}

// ---------------------------------------------------------------- conversions and views

TEST_F(StandInWorldTest, TheCameraIsOnTheHeroAndConversionsGoBothWays) {
    plain(100, 100);
    host().setWindowSize(800, 600);
    hero({10, 20});
    const MapPoint heroWorld{10 * 64 + 32, 20 * 64 + 32};
    const int32_t* rect = map().getViewRect();
    ASSERT_NE(rect, nullptr);
    // Half the window lies on each side of the hero at 672,1312, so the rectangle is 272,1012 to
    // 1072,1612.
    EXPECT_EQ(rect[0], heroWorld.x - 400);
    EXPECT_EQ(rect[1], heroWorld.y - 300);
    EXPECT_EQ(rect[2], heroWorld.x + 400);
    EXPECT_EQ(rect[3], heroWorld.y + 300);

    MapPoint screen;
    ASSERT_TRUE(map().tileToScreen(10, 20, screen));
    EXPECT_EQ(screen, (MapPoint{400, 300})) << "the hero at the window's centre";
    ASSERT_TRUE(map().tileToScreen(11, 19, screen));
    // One tile east adds 64 and one tile north takes 64 away, from the centre 400,300.
    EXPECT_EQ(screen, (MapPoint{464, 236}));
    MapTile t;
    // Tile 11,19 has its centre at 464,236 and covers x from 432 to 495 and y from 204 to 267.
    // This point is its last column and first row, and one unit further east is already tile 12.
    ASSERT_TRUE(map().screenToTile(MapPoint{464 + 31, 236 - 32}, t));
    EXPECT_EQ(t, (MapTile{11, 19}));
    ASSERT_TRUE(map().screenToTile(MapPoint{464 + 32, 236}, t));
    EXPECT_EQ(t, (MapTile{12, 19}));
    MapPoint scene;
    ASSERT_TRUE(map().screenToScene(MapPoint{400, 300}, scene));
    EXPECT_EQ(scene, heroWorld);
    // West of the origin: floor division, not truncation.
    ASSERT_TRUE(map().worldToTile(MapPoint{-1, -65}, t));
    EXPECT_EQ(t, (MapTile{-1, -2}));
    ASSERT_TRUE(map().tileToWorld(1000, -1000, 2, 3, screen));
    EXPECT_EQ(screen, (MapPoint{1000 + 160, -1000 + 224}));
    MapPoint untouched{9, 9};
    // Column 1 adds 96 to the largest int32_t. The call has to notice this and fail without
    // writing a wrapped value.
    EXPECT_FALSE(map().tileToWorld(INT32_MAX, 0, 1, 1, untouched)) << "past the i32 range";
    EXPECT_EQ(untouched, (MapPoint{9, 9}));
}

TEST_F(StandInWorldTest, PickingListsTheViewsUnderAPointTheHerosLast) {
    plain(100, 100);
    host().setWindowSize(800, 600);
    StandInEntity& h = hero({10, 10});
    StandInEntity& npc = world().addNpc(1001, {10, 10});
    world().addBox({20, 10});
    EntityView* views[20];
    // Goes in as the room in the array and comes back as the number of views written, so it has to
    // be set again before each call.
    int32_t count = 20;
    // (400, 300) is the hero's feet: the figure's rectangle is above them.
    ASSERT_TRUE(map().pickViews(MapPoint{400, 290}, views, &count, h.getView()));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(views[0], npc.getView());
    EXPECT_EQ(views[1], h.getView());
    // With room for one, the list is cut short and the call still succeeds.
    count = 1;
    ASSERT_TRUE(map().pickViews(MapPoint{400, 290}, views, &count, h.getView()));
    EXPECT_EQ(count, 1);
    count = 20;
    EXPECT_FALSE(map().pickViews(MapPoint{400, 310}, views, &count, h.getView())) << "below the feet";
    // A miss sets the count to 0, so a caller that ignores the result still loops over nothing.
    EXPECT_EQ(count, 0);
}

TEST_F(StandInWorldTest, SceneViewsKeepFlagsFacingAndColour) {
    plain(10, 10);
    StandInEntity& npc = world().addNpc(1001, {4, 4}, 90);
    EntityView* v = npc.getView();
    EXPECT_EQ(v->getEntity(), &npc);
    EXPECT_EQ(v->getDirection(), 90);
    v->setDirection(370);
    EXPECT_EQ(v->getDirection(), 370) << "the host keeps what it is given";
    v->setFlag(3);
    EXPECT_TRUE(v->hasFlags(3));
    // Every bit asked for has to be set: 7 also asks for bit 4, which 3 doesn't have.
    EXPECT_FALSE(v->hasFlags(7));
    v->addFlag(0x10);
    v->removeFlag(1);
    // 3 with 0x10 added is 0x13, and taking 1 away leaves 0x12.
    EXPECT_EQ(v->getFlag(), 0x12u);
    npc.view().setAlpha(0.25f);
    // Starts with an alpha of 1, so the 0.25 read below can only have come from the view.
    qen::Color4 colour{1, 1, 1, 1};
    EXPECT_EQ(v->command(kViewCommandColour, reinterpret_cast<intptr_t>(&colour), 0), 1);
    EXPECT_EQ(colour.a, 0.25f);
    // An unhandled command answers 0 but is recorded all the same, which makes it the second of
    // the two entries.
    EXPECT_EQ(v->command(15, 0, 0), 0);
    ASSERT_EQ(npc.view().commands().size(), 2u);
    EXPECT_EQ(npc.view().commands()[1].cmd, 15);
}

TEST_F(StandInWorldTest, TheMinimapQueriesAnswerFromTheSameWorld) {
    ASSERT_TRUE(world().addMapFromText(kMap,
                                       "map 20 10\n"
                                       "start 2 2\n"
                                       "area 3 0 0 9 9 Town\n"
                                       "npc 1001 4 4\n"));
    world().enterMap(kMap);
    StandInEntity& h = world().makeHero();
    IMapView* view = host().getMapView();
    ASSERT_NE(view->getMiniMap(), nullptr);
    const int32_t* covered = view->getMiniMap()->getWorldRect();
    EXPECT_EQ(std::vector<int32_t>(covered, covered + 4), (std::vector<int32_t>{0, 0, 20 * 64, 10 * 64}));
    // The views come in the order their entities joined the scene: the npc with the map, then the
    // hero made after it.
    EntityView* v = view->firstEntity();
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->getEntity(), nullptr);
    MapPoint p;
    v->getPosition(p);
    EXPECT_EQ(p.x, 4 * 64 + 32);
    v = view->nextEntity();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v, h.getView());
    EXPECT_EQ(view->nextEntity(), nullptr);
    uint32_t area = 0;
    EXPECT_STREQ(host().getAreaClient()->getCurrentArea(&area), "Town");
    EXPECT_EQ(area, 3u);
    // The current area follows the hero's tile. Column 15 lies outside the area's columns 0 to 9,
    // so both the name and the id are reset.
    h.setTile(15, 5);
    EXPECT_STREQ(host().getAreaClient()->getCurrentArea(&area), "");
    EXPECT_EQ(area, 0u);
}

// ---------------------------------------------------------------- other services

TEST_F(StandInWorldTest, TipsLeavesSelectionsAndCsvYesNoCellsAreRecorded) {
    host().getChatClient()->showSystemTip(2, 0x20, "far");
    ASSERT_EQ(host().chatClient().tips().size(), 1u);
    EXPECT_EQ(host().chatClient().tips()[0].style, 0x20u);
    EXPECT_EQ(host().chatClient().tips()[0].text, "far");
    host().getGameService()->leaveGame();
    EXPECT_EQ(host().gameService().leaves(), 1u);

    standin::StandInEntities& store = world().entities();
    // The team client and its selection are each absent until they are switched on, and a caller
    // has to check both for null.
    EXPECT_EQ(host().GetTeamClient(), nullptr);
    store.setTeamClient(true);
    ITeamClient* team = host().GetTeamClient();
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(team->getSelection(), nullptr);
    store.team().selection().set(true, 2);
    ITeamSelection* selection = team->getSelection();
    ASSERT_NE(selection, nullptr);
    EXPECT_TRUE(selection->isActive());
    EXPECT_EQ(selection->getMode(), 2);
    selection->select(0, 5, 6);
    ASSERT_EQ(store.team().selection().choices().size(), 1u);
    EXPECT_EQ(store.team().selection().choices()[0].y, 6);

    standin::CsvTable table;
    ASSERT_TRUE(standin::parseCsvTable("a,b,c,d,e,f\n1,0,yes,FALSE,, x\n", table));
    standin::CsvTableReader reader(table);
    // The header is not counted, so row 0 is the first line of data. The first four checks pass
    // the opposite of the expected answer as the default, so a cell that was not read can't pass
    // by luck. The last three expect the default itself.
    EXPECT_TRUE(reader.getBool(0, 0, false));
    EXPECT_FALSE(reader.getBool(0, 1, true));
    EXPECT_TRUE(reader.getBool(0, 2, false));
    EXPECT_FALSE(reader.getBool(0, 3, true));
    EXPECT_TRUE(reader.getBool(0, 4, true)) << "empty: the default";
    EXPECT_FALSE(reader.getBool(0, 5, false)) << "not a yes/no cell: the default";
    EXPECT_TRUE(reader.getBool(0, 9, true)) << "no such cell: the default";
}

// ---------------------------------------------------------------- world files

TEST_F(StandInWorldTest, TheBundledTownLoadsThroughTheSceneAndItsEntitiesCome) {
    // The scene loader's road: the load reads the world file, the map id installs it.
    const ViewRect window{0, 0, 1024, 768};
    const int32_t entry[2] = {21, 25};
    ASSERT_TRUE(map().loadScene("Maps\\luoxia01.mp", "Maps\\luoxia01.ter", window, host().getVisualManager(), false,
                                entry, nullptr));
    // The loaded scene is not current yet. The hero is made first, and the map installed by
    // takeMapId then moves it to the entry tile.
    StandInEntity& h = world().makeHero();
    entities().takeMapId(1);
    EXPECT_EQ(entities().getMapId(), 1u);
    EXPECT_EQ(tileOf(h), (MapTile{21, 25})) << "the entry bytes' tile";
    EXPECT_TRUE(map().isTileBlocked(0, 0));
    EXPECT_FALSE(map().isTileBlocked(20, 24));

    Texts kinds;
    for (EntityView* v = map().firstEntity(); v; v = map().nextEntity()) {
        // The hero has no kind of its own here and ends up as "person", the answer left when no
        // other test fits.
        IEntityClass* c = v->getEntity()->getClass();
        kinds.push_back(c->isBox()    ? "box"
                        : c->isMast() ? "mast"
                        : c->isTank() ? "tank"
                        : c->isNpc()  ? "npc"
                                      : "person");
    }
    EXPECT_EQ(kinds, (Texts{"person", "npc", "npc", "npc", "npc", "npc", "npc", "npc", "npc", "box", "box", "mast",
                            "person", "person", "tank"}))
        << "the hero first (it was there before), then the file's lines in order";
    uint32_t area = 0;
    // The area's name comes out in GBK bytes and has to be converted before it can match a UTF-8
    // literal.
    EXPECT_EQ(standin::gbkToUtf8(host().getAreaClient()->getCurrentArea(&area)), "落霞镇");
    EXPECT_EQ(area, 1u);
}

TEST_F(StandInWorldTest, ABadWorldFileRefusesTheLoadWithItsLineAndFault) {
    writeFile("Maps\\bad.mp", "map 4 2\ngrid\n....\n..x.\nend\n");
    const ViewRect window{0, 0, 1024, 768};
    EXPECT_FALSE(map().loadScene("Maps\\bad.mp", "Maps\\bad.ter", window, nullptr, false, nullptr, nullptr));
    EXPECT_EQ(host().mapView().lastError(), "Maps\\bad.mp line 4: the grid character 'x' is none of . # w n o");
    EXPECT_TRUE(hasTrace(8, "ERROR: world file Maps\\bad.mp line 4"));
    // A scene without a world file of its own loads as a plain.
    EXPECT_TRUE(map().loadScene("Maps\\none.mp", "Maps\\none.ter", window, nullptr, false, nullptr, nullptr));
    entities().takeMapId(42);
    // The plain is 256 tiles on a side: 255,255 is its last tile and column 256 is outside.
    EXPECT_FALSE(map().isTileBlocked(255, 255));
    EXPECT_TRUE(map().isTileBlocked(256, 0));

    std::string error;
    // Unlike loadScene, which falls back to a plain, loading a file directly treats a missing one
    // as an error.
    EXPECT_FALSE(world().loadMapFile(9, "Maps\\missing.mp", &error));
    EXPECT_EQ(error, "cannot read Maps\\missing.mp");
}

TEST_F(StandInWorldTest, AWorldFileThatExistsButCannotBeReadFailsTheLoadInsteadOfGivingAPlain) {
    const auto path = [](const char* libraryPath) { return std::filesystem::path(standin::mapPath(libraryPath)); };
    std::filesystem::create_directories(path("Maps\\folder.mp"));
    // A link that points at itself exists as a name but can never be resolved, so opening it
    // fails.
    std::filesystem::create_symlink(path("Maps\\loop.mp"), path("Maps\\loop.mp"));
    // A valid beginning: only the size is wrong with it.
    std::string huge = "map 3 3\n";
    // One byte past the limit. The filler after the first line is a single long comment, so the
    // content gives no other early reason for a refusal at its start.
    huge.resize(standin::WorldMapReader::kMaxFileBytes + 1, '#');
    writeFile("Maps\\huge.mp", huge);
    const struct {
        const char* file;
        const char* why;
    } cases[] = {
        {"Maps\\folder.mp", "is not a regular file"},
        {"Maps\\loop.mp", "cannot open"},
        {"Maps\\huge.mp", "is larger than 16777216 bytes"},
    };
    const ViewRect window{0, 0, 1024, 768};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Without this, the trace check could pass on a line left by an earlier step.
        standin::clearTrace();
        EXPECT_FALSE(map().loadScene(c.file, "Maps\\none.ter", window, nullptr, false, nullptr, nullptr));
        const std::string& error = host().mapView().lastError();
        // rfind from position 0 can match only at the very start, so this checks how the message
        // begins.
        EXPECT_EQ(error.rfind(std::string(c.file) + " cannot be read: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        EXPECT_TRUE(hasTrace(8, "ERROR: world file " + std::string(c.file) + " cannot be read"));

        std::string loadError;
        EXPECT_FALSE(world().loadMapFile(9, c.file, &loadError));
        EXPECT_EQ(loadError, error);
        // A failed load must not leave an empty or half-read map behind.
        EXPECT_EQ(world().map(9), nullptr);
    }
}

TEST_F(StandInWorldTest, WorldFilesAreCheckedLineByLine) {
    struct Case {
        const char* text;
        const char* error;  // "" for a valid file
    } cases[] = {
        {"map 3 3\n", ""},
        {"# a comment\n\nmap 3 3\r\nstart 1 2\r\n", ""},
        {"", "line 0: no \"map <width> <height>\" line"},
        {"start 1 1\n", "line 1: the first line must be \"map <width> <height>\""},
        {"map 0 3\n", "line 1: \"map\" needs a width and a height of 1 to 2048"},
        {"map 2049 3\n", "line 1: \"map\" needs a width and a height of 1 to 2048"},
        {"map 3 3 3\n", "line 1: \"map\" needs a width and a height of 1 to 2048"},
        {"map 3 3\nmap 3 3\n", "line 2: a second \"map\" line"},
        {"map 3 3\nstart 3 1\n", "line 2: start: the tile 3,1 is outside the map"},
        {"map 3 3\nstart 0 0\n", "line 2: start: the tile 0,0 stands for no tile"},
        {"map 3 3\nstart 1 x\n", "line 2: start: the tile needs two whole numbers"},
        {"map 3 2\ngrid\n...\n.#.\nend\nstart 1 1\n", "line 6: start: the tile is blocked"},
        {"map 3 2\nstart 1 1\ngrid\n...\n.#.\nend\n", "line 6: start: the tile is blocked"},
        {"map 3 2\ngrid\n...\n", "line 3: the grid has fewer rows than the map's height"},
        {"map 3 2\ngrid\n...\n....\nend\n", "line 4: a grid row needs exactly 3 characters"},
        {"map 3 1\ngrid\n...\n...\n", "line 4: the grid has more rows than the map's height (or no \"end\")"},
        {"map 3 1\ngrid\n...\n", "line 3: the grid has no \"end\" line"},
        {"map 3 1\ngrid\n...\nend\ngrid\n", "line 5: a second grid"},
        {"map 3 3\nhouse 1 1\n", "line 2: unknown line \"house\""},
        {"map 3 3\nnpc 0 1 1\n", "line 2: npc: needs a record id of 1 or more and a tile"},
        {"map 3 3\nmonster 5 1 1\n", "line 2: monster: needs a record id of 1 or more, a level and a tile"},
        {"map 3 3\nmonster 5 -1 1 1\n", "line 2: monster: the level must be 0 to 1000000"},
        {"map 3 3\nbox 1\n", "line 2: box: needs a tile"},
        {"map 3 3\nbox 1 9\n", "line 2: box: the tile 1,9 is outside the map"},
        {"map 3 3\nbox 1 1 kind\n", "line 2: box: \"kind\" is not key=value"},
        {"map 3 3\nbox 1 1 kind=1 kind=2\n", "line 2: box: kind given twice"},
        {"map 3 3\nbox 1 1 level=x\n", "line 2: box: bad value for level"},
        {"map 3 3\nbox 1 1 target=2\n", "line 2: box: unknown key \"target\""},
        {"map 3 3\nperson 1 1 uid=5\nperson 2 2 uid=5\n", "line 3: person: uid used twice"},
        {"map 3 3\nperson 1 1 name=0123456789012345678901234567890123\n", "line 2: person: a name has 1 to 31 bytes"},
        {"map 3 3\nnpc 9 1 1 name=A\nnpc 9 2 2 name=B\n",
         "line 3: npc: record 9 was given another name, type or interaction before"},
        {"map 3 3\nnpc 9 1 1 name=A\nnpc 9 2 2 interaction=4\n",
         "line 3: npc: record 9 was given another name, type or interaction before"},
        {"map 3 3\nnpc 9 1 1 name=A\nnpc 9 2 2\n", ""},
        {"map 3 3\narea 1 0 0 2 2\n", "line 2: \"area\" needs an id, left, top, right, bottom and a name"},
        {"map 3 3\narea 1 2 0 0 2 A\n", "line 2: area: the rectangle is empty"},
        {"map 3 3\narea 0 0 0 2 2 A\n", "line 2: area: the id must be 1 or more"},
    };
    for (const Case& c : cases) {
        std::string error;
        const bool ok = world().addMapFromText(kMap, c.text, &error);
        // A row with an empty error text must load, and any other must fail.
        EXPECT_EQ(ok, c.error[0] == 0) << c.text;
        if (!ok) {
            EXPECT_EQ(error, c.error) << c.text;
        }
    }
    // The length limit holds even for a comment, whose content is otherwise ignored.
    std::string longLine = "map 3 3\n# " + std::string(9000, 'x') + "\n";
    std::string error;
    EXPECT_FALSE(world().addMapFromText(kMap, longLine, &error));
    EXPECT_EQ(error, "line 2: the line is too long");
}

}  // namespace
